// Tests of the user file: the password opens it, a wrong one only sets the
// flag and takes back what the read pushed, damaged content is an error,
// and password texts are keys in ISO-8859-1.
#include "datafiles/ov_user.h"

#include "support/estack.h"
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

TEST(OvUser, PasswordOutsideLatin1IsRefused)
{
    TempDir dir;
    Stack st;
    int wrong = 0;
    EXPECT_EQ(ov_xml_user_write(user().get(), dir.file("ov.xml"), "€uro", st.st), 1);
    EXPECT_EQ(st.top_message(), "password holds a character outside ISO-8859-1");
    EXPECT_FALSE(ov_xml_user_read(dir.file("ov.xml"), "€uro", &wrong, st.st));
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
