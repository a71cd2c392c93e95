// Tests of the user file: the password opens it, a wrong one only sets the
// flag and takes back what the read pushed, damaged content is an error,
// and password texts are keys in ISO-8859-1.
#include "datafiles/ov_user.h"

#include "base/kel_hex.h"
#include "base/kel_md5.h"
#include "support/estack.h"
#include "support/py_decrypt.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

std::unique_ptr<ov_xml_user> user()
{
    auto u = ov_xml_user_new();
    u->NAME = "xj";
    u->KEYRING_KEY = "00112233445566778899aabbccddeeff";
    u->INPUT_MODE = "1";
    u->LAST_FKN = "000123";
    u->LAST_ZR = "20150103";
    u->LAST_JKONTO = "1000";
    return u;
}

const std::vector<std::string> USER_FILE_ORDER = {"KEL_XML2_MAIN", "NAME",    "INPUT_MODE", "LAST_FKN",
                                             "LAST_ZR",       "LAST_JKONTO", "KEYRING_KEY"};

TEST(OvUser, PasswordOpensTheFileInFileOrder)
{
    TempDir dir;
    std::string path = dir.file("etc/user/ov.xml");
    std::filesystem::create_directories(dir.file("etc/user"));
    Stack st;
    auto u = user();
    ASSERT_EQ(ov_xml_user_write(u.get(), path, "geheim", st.st), 0) << st.text();
    EXPECT_EQ(ov_test::file_mode(path), 0600);
    EXPECT_EQ(dir.read("etc/user/ov.xml").find("KEYRING_KEY"), std::string::npos);

    int wrong = 0;
    auto back = ov_xml_user_read(path, "geheim", &wrong, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ov_test::record_diff(u.get(), back.get(), ov_xml_user_desc), "");

    int rc = -1;
    std::string plain = ov_test::py_decrypt(path, kel_md5_hex_str("geheim"), &rc);
    ASSERT_EQ(rc, 0) << plain;
    EXPECT_EQ(ov_test::start_tags(plain), USER_FILE_ORDER);
}

TEST(OvUser, WrongPasswordSetsTheFlagAndKeepsEarlierEntries)
{
    TempDir dir;
    std::string path = dir.file("ov.xml");
    Stack st;
    ASSERT_EQ(ov_xml_user_write(user().get(), path, "geheim", st.st), 0) << st.text();

    kel_err_push(st.st, -1, "earlier entry");
    int wrong = 0;
    EXPECT_FALSE(ov_xml_user_read(path, "falsch", &wrong, st.st));
    EXPECT_EQ(wrong, 1);
    EXPECT_EQ(st.text(), "earlier entry\n");

    // A code 78 from before does not make another failure a wrong password.
    kel_err_push(st.st, KEL_ERR_KEY, "earlier wrong key");
    wrong = 0;
    EXPECT_FALSE(ov_xml_user_read(dir.file("missing.xml"), "geheim", &wrong, st.st));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(st.top_message(), "kel_xml2_parse_crypt() fails");
}

TEST(OvUser, DamagedSectionFailsWithoutTheFlag)
{
    TempDir dir;
    Stack st;
    ASSERT_EQ(ov_xml_user_write(user().get(), dir.file("ov.xml"), "geheim", st.st), 0) << st.text();
    // Drop one Base64 line: the cipher text no longer fills whole blocks.
    std::string text = dir.read("ov.xml");
    size_t start = text.find("<![CDATA[\n");
    ASSERT_NE(start, std::string::npos);
    size_t line = text.find('\n', start + 10);
    ASSERT_NE(line, std::string::npos);
    text.erase(start + 10, line + 1 - (start + 10));
    dir.write("ov.xml", text);

    int wrong = 0;
    EXPECT_FALSE(ov_xml_user_read(dir.file("ov.xml"), "geheim", &wrong, st.st));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(st.top_message(), "kel_xml2_parse_crypt() fails");
}

TEST(OvUser, PasswordsAreKeysInLatin1)
{
    struct Case {
        const char *password; // as typed (UTF-8)
        std::string key;      // the file key, independently derived
    } cases[] = {
        {"xj", kel_md5_hex_str("xj")},                             // the built-in default
        {"Größe", kel_md5_hex_str("Gr\xf6\xdf" "e")},              // MD5 of the ISO-8859-1 bytes
        {"", kel_md5_hex_str("")},                                 // an empty password is a key too
        {"1234567890abcdef", kel_hex_lower("1234567890abcdef", 16)}, // 16 bytes are the key itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        TempDir dir;
        Stack st;
        ASSERT_EQ(ov_xml_user_write(user().get(), dir.file("ov.xml"), c.password, st.st), 0) << st.text();
        int wrong = 0;
        EXPECT_TRUE(ov_xml_user_read(dir.file("ov.xml"), c.password, &wrong, st.st)) << st.text();
        int rc = -1;
        std::string plain = ov_test::py_decrypt(dir.file("ov.xml"), c.key, &rc);
        EXPECT_EQ(rc, 0) << plain;
        EXPECT_NE(plain.find("<NAME>xj</NAME>"), std::string::npos) << plain;
    }
}

TEST(OvUser, PasswordOutsideLatin1IsRefused)
{
    TempDir dir;
    Stack st;
    int wrong = 0;
    EXPECT_EQ(ov_xml_user_write(user().get(), dir.file("ov.xml"), "€uro", st.st), 1);
    EXPECT_EQ(st.top_message(), "key text holds a character outside ISO-8859-1");
    EXPECT_FALSE(ov_xml_user_read(dir.file("ov.xml"), "€uro", &wrong, st.st));
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
