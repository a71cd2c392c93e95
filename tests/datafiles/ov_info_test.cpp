// Tests of the period state: round trip in file order (CREATE before
// COMPLETE), an absent history, and the key check of a keyed file whose
// content stays readable text.
#include "datafiles/ov_info.h"

#include "support/estack.h"
#include "support/py_decrypt.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

// with_log adds two LOG items, "create" then "complete", both with the same timestamp.
std::unique_ptr<ov_xml_info> period_state(bool with_log)
{
    auto rec = ov_xml_info_new();
    rec->FKN = "000123";
    rec->ZR_JAHR = "2015";
    rec->ZR_VON = "1";
    rec->ZR_BIS = "3";
    rec->CREATE = "01.04.2015 10:00:00";
    rec->COMPLETE = "02.05.2015 11:30:00";
    rec->IS_FINAL = "1";
    rec->RETURN_MAIL = "buero@example.de";
    rec->KEL_MSG = "Bitte prüfen";
    if (with_log) {
        for (const char *a : {"create", "complete"}) {
            auto l = ov_xml_info_log_new();
            l->ACTION = a;
            l->TIMESTAMP = "01.04.2015 10:00:00";
            rec->LOG_LIST.push_back(std::move(l));
        }
    }
    return rec;
}

TEST(OvInfo, PlainRoundTripInFileOrder)
{
    TempDir dir;
    std::string path = dir.file("info.xml");
    Stack st;
    auto rec = period_state(true);
    ASSERT_EQ(ov_xml_info_write(rec.get(), path, nullptr, st.st), 0) << st.text();
    auto back = ov_xml_info_read(path, nullptr, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(ov_test::record_diff(rec.get(), back.get(), ov_xml_info_desc), "");
    // CREATE comes before COMPLETE, LOG_LIST follows KEL_MSG, and each LOG holds ACTION then
    // TIMESTAMP.
    std::vector<std::string> want = {"KEL_XML2_MAIN", "FKN",       "ZR_JAHR", "ZR_VON",      "ZR_BIS",
                                     "CREATE",        "COMPLETE",  "IS_FINAL", "RETURN_MAIL", "KEL_MSG",
                                     "LOG_LIST",      "LOG",       "ACTION",  "TIMESTAMP",   "LOG",
                                     "ACTION",        "TIMESTAMP"};
    EXPECT_EQ(ov_test::start_tags(dir.read("info.xml")), want);
}

TEST(OvInfo, AbsentHistoryStaysAbsent)
{
    TempDir dir;
    std::string path = dir.file("info.xml");
    Stack st;
    auto rec = period_state(false);
    ASSERT_EQ(ov_xml_info_write(rec.get(), path, nullptr, st.st), 0) << st.text();
    // Without log items the writer emits no LOG_LIST at all, and the reader then gives an empty
    // list.
    EXPECT_EQ(dir.read("info.xml").find("LOG_LIST"), std::string::npos);
    auto back = ov_xml_info_read(path, nullptr, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_TRUE(back->LOG_LIST.empty());
}

TEST(OvInfo, KeyedFileStaysReadableButOpensOnlyWithItsKey)
{
    const char *key = "2b7e151628aed2a6abf7158809cf4f3c";
    TempDir dir;
    std::string path = dir.file("info.xml");
    Stack st;
    auto rec = period_state(false);
    ASSERT_EQ(ov_xml_info_write(rec.get(), path, key, st.st), 0) << st.text();
    EXPECT_EQ(ov_test::file_mode(path), 0600);
    std::string text = dir.read("info.xml");
    // Unlike the other keyed files, this one keeps elements such as FKN as readable text, marks
    // them with a CRYPTINFO attribute starting "aes:", and contains no KEL_XML2_CRYPT element.
    EXPECT_NE(text.find("<FKN>000123</FKN>"), std::string::npos) << text;
    EXPECT_NE(text.find(" CRYPTINFO=\"aes:"), std::string::npos) << text;
    EXPECT_EQ(text.find("KEL_XML2_CRYPT"), std::string::npos) << text;

    auto back = ov_xml_info_read(path, key, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(ov_test::record_diff(rec.get(), back.get(), ov_xml_info_desc), "");
    EXPECT_TRUE(back->LOG_LIST.empty());

    // Without a key the read fails, and the stack says CRYPTINFO is present. kel_err_clear empties
    // the stack so that the next check sees only the next error.
    EXPECT_FALSE(ov_xml_info_read(path, nullptr, st.st));
    EXPECT_NE(st.text().find("file contains CRYPTINFO attr but no crypt_stream handle passed"), std::string::npos)
        << st.text();
    kel_err_clear(st.st);
    // A different key fails with the code KEL_ERR_KEY.
    EXPECT_FALSE(ov_xml_info_read(path, "00112233445566778899aabbccddeeff", st.st));
    EXPECT_TRUE(kel_err_has_code(st.st, KEL_ERR_KEY)) << st.text();

    int rc = -1;
    std::string plain = ov_test::py_decrypt(path, key, &rc);
    EXPECT_EQ(rc, 0) << plain;
    // Decrypting must give the same start tags as the stored text.
    EXPECT_EQ(ov_test::start_tags(plain), ov_test::start_tags(text));
}

} // namespace
