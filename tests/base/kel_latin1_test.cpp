// The encoding boundary: round trips and refusal of characters outside Latin-1.
#include "base/kel_latin1.h"

#include <gtest/gtest.h>

namespace {

TEST(Latin1, RoundTripsEveryByte)
{
    std::string all;
    for (int i = 1; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    std::string back;
    ASSERT_TRUE(kel_utf8_to_latin1(kel_latin1_to_utf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(Latin1, RefusesWhatLatin1CannotHold)
{
    struct Case {
        const char *utf8;
        size_t bad;
    } cases[] = {
        {"Preis \xE2\x82\xAC", 6},   // euro sign
        {"ab\xC3", 2},               // cut sequence
        {"\xC3\x28", 0},             // bad continuation
        {"x\xF0\x9F\x98\x80", 1},    // emoji
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out;
        size_t pos = 99;
        EXPECT_FALSE(kel_utf8_to_latin1(c.utf8, out, &pos));
        EXPECT_EQ(pos, c.bad);
        EXPECT_FALSE(kel_utf8_is_latin1(c.utf8));
    }
    std::string out;
    ASSERT_TRUE(kel_utf8_to_latin1("\xC3\xA4rger", out));
    EXPECT_EQ(out, "\xE4rger");
}

} // namespace
