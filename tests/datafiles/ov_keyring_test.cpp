// Tests of the keyring: it always needs its key, keeps file order, and the
// lookup by company number takes the first match by numeric value.
#include "datafiles/ov_keyring.h"

#include "support/estack.h"
#include "support/py_decrypt.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

// One keyring item: the company number text, its data key and a name.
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
    // Company numbers are texts. "000123" and "123" both have the numeric value 123.
    ring.FIRMA_LIST.push_back(entry("000500", "a", "Fünfhundert"));
    ring.FIRMA_LIST.push_back(entry("000123", "b", "first"));
    ring.FIRMA_LIST.push_back(entry("123", "c", "second"));
    struct Case {
        int fkn;
        const char *name;
    } cases[] = {{123, "first"}, {500, "Fünfhundert"}, {124, nullptr}, {0, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fkn);
        // The cases show a match by numeric value, so "000123" answers 123 and wins as the first
        // of the two entries.
        ov_xml_key_firma *f = ov_xml_keyring_find(&ring, c.fkn);
        if (!c.name) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->NAME, c.name);
    }
    // Removing the "000123" entry leaves "123" as the only match for 123.
    ring.FIRMA_LIST.erase(ring.FIRMA_LIST.begin() + 1);
    ASSERT_NE(ov_xml_keyring_find(&ring, 123), nullptr);
    EXPECT_EQ(ov_xml_keyring_find(&ring, 123)->NAME, "second"); // "123" matches 123 too
    // A null keyring gives null.
    EXPECT_EQ(ov_xml_keyring_find(nullptr, 123), nullptr);
}

TEST(OvKeyring, HasNoPlainForm)
{
    TempDir dir;
    ov_xml_keyring ring;
    ring.FIRMA_LIST.push_back(entry("000123", "00112233445566778899aabbccddeeff", "x"));
    for (const char *key : {static_cast<const char *>(nullptr), ""}) {
        Stack st;
        // With a null or empty key, both the write and the read fail at key conversion, returning
        // 1 and null.
        EXPECT_EQ(ov_xml_keyring_write(&ring, dir.file("keyring.xml"), key, st.st), 1);
        EXPECT_EQ(st.top_message(), "kel_crypt_stream_keygen_ascii2key() fails");
        EXPECT_FALSE(ov_xml_keyring_read(dir.file("keyring.xml"), key, st.st));
        EXPECT_EQ(st.top_message(), "kel_crypt_stream_keygen_ascii2key() fails");
    }
    // Neither failed write leaves a file behind.
    EXPECT_TRUE(dir.entries().empty());
}

const char *const RING_KEY = "2b7e151628aed2a6abf7158809cf4f3c";

TEST(OvKeyring, KeyedRoundTripKeepsFileOrder)
{
    ov_xml_keyring ring;
    ring.FIRMA_LIST.push_back(entry("000500", "00112233445566778899aabbccddeeff", "Fünfhundert"));
    ring.FIRMA_LIST.push_back(entry("000123", "ffeeddccbbaa99887766554433221100", "Hundertdreiundzwanzig"));
    // The same checks run under two file names, each in its own fresh directory.
    for (const char *name : {"keyring.xml", "keyring_imp.xml"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string path = dir.file(name);
        Stack st;
        ASSERT_EQ(ov_xml_keyring_write(&ring, path, RING_KEY, st.st), 0) << st.text();
        EXPECT_EQ(ov_test::file_mode(path), 0600);
        // The element name DATA_KEY must not appear in the written bytes, so the content is not
        // stored in clear.
        EXPECT_EQ(dir.read(name).find("DATA_KEY"), std::string::npos);
        auto back = ov_xml_keyring_read(path, RING_KEY, st.st);
        ASSERT_TRUE(back) << st.text();
        EXPECT_EQ(ov_test::record_diff(&ring, back.get(), ov_xml_keyring_desc), ""); // 500 stays first

        int rc = -1;
        std::string plain = ov_test::py_decrypt(path, RING_KEY, &rc);
        ASSERT_EQ(rc, 0) << plain;
        std::vector<std::string> want = {"KEL_XML2_MAIN", "FIRMA_LIST", "FIRMA", "FKN", "DATA_KEY", "NAME",
                                         "FIRMA",         "FKN",        "DATA_KEY", "NAME"};
        EXPECT_EQ(ov_test::start_tags(plain), want);
    }
}

TEST(OvKeyring, WrongKeyIsCode78)
{
    TempDir dir;
    ov_xml_keyring ring;
    ring.FIRMA_LIST.push_back(entry("000123", "00112233445566778899aabbccddeeff", "x"));
    Stack st;
    ASSERT_EQ(ov_xml_keyring_write(&ring, dir.file("keyring.xml"), RING_KEY, st.st), 0) << st.text();
    // A read with another key must fail with KEL_ERR_KEY on the stack and the parser call as the
    // top message.
    EXPECT_FALSE(ov_xml_keyring_read(dir.file("keyring.xml"), "00112233445566778899aabbccddeeff", st.st));
    EXPECT_TRUE(kel_err_has_code(st.st, KEL_ERR_KEY)) << st.text();
    EXPECT_EQ(st.top_message(), "kel_xml2_parse_crypt() fails");
}

} // namespace
