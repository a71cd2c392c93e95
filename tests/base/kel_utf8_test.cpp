// Character walking: valid sequences count once, anything else byte by byte.
#include "base/kel_utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, CountsCharactersAndReadsStrayBytesAsLatin1)
{
    struct Case {
        const char *text;
        size_t length;
        char32_t first;
    } cases[] = {
        {"a", 1, 'a'},
        {"\xC3\xA4x", 2, 0xE4},              // ä
        {"\xE2\x82\xAC", 1, 0x20AC},         // €
        {"\xF0\x9F\x98\x80", 1, 0x1F600},
        {"\xE4rger", 5, 0xE4},               // ISO-8859-1 ä
        {"\xC0\x80", 2, 0xC0},               // overlong
        {"\xE0\x80\x80", 3, 0xE0},           // overlong
        {"\xED\xA0\x80", 3, 0xED},           // surrogate
        {"\xE2\x82", 2, 0xE2},               // cut short
        {"\xF4\x90\x80\x80", 4, 0xF4},       // beyond U+10FFFF
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kel_utf8_length(c.text), c.length);
        size_t i = 0;
        EXPECT_EQ(kel_utf8_next(c.text, i), c.first);
    }
}

} // namespace
