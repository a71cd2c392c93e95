// Tests of the keyring: it always needs its key, keeps file order, and the
// lookup by company number takes the first match by numeric value.
#include "datafiles/ov_keyring.h"

#include "support/estack.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

std::unique_ptr<ov_xml_key_firma> entry(const char *fkn, const char *key, const char *name)
{
    auto f = ov_xml_key_firma_new();
    f->FKN = fkn;
    f->DATA_KEY = key;
    f->NAME = name;
    return f;
}

TEST(OvKeyring, FindTakesTheFirstEntryOfTheNumber)
{
    ov_xml_keyring ring;
    ring.FIRMA_LIST.push_back(entry("000500", "a", "Fünfhundert"));
    ring.FIRMA_LIST.push_back(entry("000123", "b", "first"));
    ring.FIRMA_LIST.push_back(entry("123", "c", "second"));
    struct Case {
        int fkn;
        const char *name;
    } cases[] = {{123, "first"}, {500, "Fünfhundert"}, {124, nullptr}, {0, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fkn);
        ov_xml_key_firma *f = ov_xml_keyring_find(&ring, c.fkn);
        if (!c.name) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->NAME, c.name);
    }
    ring.FIRMA_LIST.erase(ring.FIRMA_LIST.begin() + 1);
    ASSERT_NE(ov_xml_keyring_find(&ring, 123), nullptr);
    EXPECT_EQ(ov_xml_keyring_find(&ring, 123)->NAME, "second"); // "123" matches 123 too
    EXPECT_EQ(ov_xml_keyring_find(nullptr, 123), nullptr);
}

TEST(OvKeyring, HasNoPlainForm)
{
    TempDir dir;
    ov_xml_keyring ring;
    ring.FIRMA_LIST.push_back(entry("000123", "00112233445566778899aabbccddeeff", "x"));
    for (const char *key : {static_cast<const char *>(nullptr), ""}) {
        Stack st;
        EXPECT_EQ(ov_xml_keyring_write(&ring, dir.file("keyring.xml"), key, st.st), 1);
        EXPECT_EQ(st.top_message(), "kel_crypt_stream_keygen_ascii2key() fails");
        EXPECT_FALSE(ov_xml_keyring_read(dir.file("keyring.xml"), key, st.st));
        EXPECT_EQ(st.top_message(), "kel_crypt_stream_keygen_ascii2key() fails");
    }
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
