// Text functions: number texts, case mapping, padding, replacement, search,
// digit checks and the at-sign encoding.
#include "base/kel_string.h"

#include "support/estack.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>

namespace {

// kel_str_num_de works on the text, not on a parsed number, which is why a 24-digit value passes.
// Digits before the point get a period every three from the right, and the point becomes a comma:
// "1234567.89" gives "1.234.567,89". Null and empty input give an empty string.
TEST(Strings, GermanNumberTexts)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"1234.56", "1.234,56"},
        {"-12345.67", "-12.345,67"},
        {"123.45", "123,45"},
        {"-123.45", "-123,45"},
        {"1234567.89", "1.234.567,89"},
        {"-100000.00", "-100.000,00"},
        {"0.00", "0,00"},
        {"123456789012345678901234.00", "123.456.789.012.345.678.901.234,00"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in ? c.in : "NULL");
        EXPECT_EQ(kel_str_num_de(c.in), c.out);
    }
    // Only the first period changes: "1.2.3" gives "1,2.3".
    EXPECT_EQ(kel_str_decimal_comma("1.2.3"), "1,2.3");
    EXPECT_EQ(kel_str_decimal_comma(nullptr), "");
}

// INT_MIN is checked on its own because its magnitude has no positive int.
TEST(Strings, ItoaCoversEveryInt)
{
    EXPECT_EQ(kel_itoa(-120), "-120");
    EXPECT_EQ(kel_itoa(0), "0");
    EXPECT_EQ(kel_itoa(INT_MAX), "2147483647");
    EXPECT_EQ(kel_itoa(INT_MIN), "-2147483648");
}

// The German mapping covers ä, ö and ü in both cases plus ASCII, and ß is left as it is in both
// directions.
TEST(Strings, GermanCaseMappingOnUtf8)
{
    EXPECT_EQ(kel_str_toupper_de("ärger über öl, straße 1a"), "ÄRGER ÜBER ÖL, STRAßE 1A");
    EXPECT_EQ(kel_str_tolower_de("ÄRGER ÜBER ÖL, STRAßE 1A"), "ärger über öl, straße 1a");
    // Other accented letters and invalid bytes are left alone.
    EXPECT_EQ(kel_str_toupper_de("é\xE4"), "é\xE4");
    // Plain kel_str_toupper maps ASCII only, so "äbc" gives "äBC".
    EXPECT_EQ(kel_str_toupper("äbc"), "äBC");
    // The process locale plays no part.
    const char *old = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    // The check runs only where the German locale is installed. Under it, É must still stay
    // unchanged.
    if (std::setlocale(LC_CTYPE, "de_DE.UTF-8")) {
        EXPECT_EQ(kel_str_tolower_de("ÄÉ"), "äÉ");
        std::setlocale(LC_CTYPE, saved.c_str());
    }
}

// The comparisons return exactly -1, 0 or 1. Null sorts before every string, even "", and two
// nulls are equal. Folding covers Ä/ä as well as ASCII.
TEST(Strings, CaseInsensitiveCompareAndSearch)
{
    EXPECT_EQ(kel_strcasecmp("ABC", "abc"), 0);
    EXPECT_EQ(kel_strcasecmp("Ärger", "äRGER"), 0);
    EXPECT_EQ(kel_strcasecmp("abc", "abd"), -1);
    EXPECT_EQ(kel_strcasecmp("abd", "ABC"), 1);
    EXPECT_EQ(kel_strcasecmp("ab", "abc"), -1);
    EXPECT_EQ(kel_strcasecmp(nullptr, ""), -1);
    EXPECT_EQ(kel_strcasecmp("", nullptr), 1);
    EXPECT_EQ(kel_strcasecmp(nullptr, nullptr), 0);
    // "Konto 1" matches in its first 7 bytes, and byte 8 compares '2' with '3', so the count is in
    // bytes.
    EXPECT_EQ(kel_strncasecmp("Konto 1200", "KONTO 1300", 7), 0);
    EXPECT_EQ(kel_strncasecmp("Konto 1200", "KONTO 1300", 8), -1);
    // The length comes from strlen, which counts 5 bytes for "Über" because Ü is two bytes in
    // UTF-8.
    EXPECT_EQ(kel_strncasecmp("Über", "üBERWEISUNG", std::strlen("Über")), 0);

    const char *text = "Miete für BÜRO";
    // The search returns a pointer into the haystack. strlen("Miete für ") is 11, not 10, because
    // ü takes two bytes.
    EXPECT_EQ(kel_strcasestr(text, "büro"), text + std::strlen("Miete für "));
    EXPECT_EQ(kel_stristr(text, "FÜR"), text + 6);
    // An empty needle matches at the start, and a null haystack gives null.
    EXPECT_EQ(kel_strcasestr(text, ""), text);
    EXPECT_EQ(kel_strcasestr(text, "büros"), nullptr);
    EXPECT_EQ(kel_strcasestr(nullptr, "a"), nullptr);
    EXPECT_EQ(kel_strcasechr(text, 'B'), text + std::strlen("Miete für "));
    EXPECT_EQ(kel_strcasechr(text, 'x'), nullptr);
}

// Only ASCII whitespace (space, \t, \n, \r, \v, \f) is trimmed. The two-byte UTF-8 no-break space
// counts as text.
TEST(Strings, TrimAndChomp)
{
    struct Case {
        const char *in, *l, *r, *both;
    } cases[] = {
        {"  a b \t\n", "a b \t\n", "  a b", "a b"},
        {"", "", "", ""},
        {" \r\n\v\f", "", "", ""},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, // no-break space stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        std::string l = c.in, r = c.in, b = c.in;
        EXPECT_EQ(kel_ltrim(l), c.l);
        EXPECT_EQ(kel_rtrim(r), c.r);
        EXPECT_EQ(kel_trim(b), c.both);
    }
    std::string s = "a\r\nb\nc\r";
    // Every \r and \n is removed, not only those at the end: "a\r\nb\nc\r" gives "abc".
    EXPECT_EQ(kel_chomp(s), "abc");
}

// The width counts characters. "äb" is 3 bytes but 2 characters, so two dots bring it to 4. Longer
// input is never cut, and a negative width returns the input.
TEST(Strings, PaddingCountsCharacters)
{
    EXPECT_EQ(kel_str_pad_left("", 3, '\t'), "\t\t\t");
    EXPECT_EQ(kel_str_pad_right("abcd", 2, ' '), "abcd");
    EXPECT_EQ(kel_str_pad_right("äb", 4, '.'), "äb..");
    EXPECT_EQ(kel_str_pad_left("42", 5, '0'), "00042");
    EXPECT_EQ(kel_str_pad_left("x", -1, ' '), "x");
}

TEST(Strings, ReplaceReverseExpandBasename)
{
    // Matches are replaced from left to right without overlap, so "aaa" with "aa" gives "ba". An
    // empty pattern leaves the text unchanged.
    EXPECT_EQ(kel_strrep("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(kel_strrep("aaa", "aa", "b"), "ba");
    EXPECT_EQ(kel_strrep("abc", "x", "y"), "abc");
    EXPECT_EQ(kel_strreplace("abc", "", "y"), "abc");

    std::string r = "aäb€";
    // The string is reversed by UTF-8 sequence, so "ä" and "€" keep their inner byte order. A byte
    // that starts no valid sequence moves as one unit.
    EXPECT_EQ(kel_str_reverse(r), "€bäa");
    std::string odd = "a\xE4z"; // a stray ISO-8859-1 byte stays one byte
    EXPECT_EQ(kel_str_reverse(odd), "z\xE4" "a");

    // Tabs go to the next multiple of 4. After "a" that takes 3 blanks, and after "a   bc" (6
    // columns) it takes 2. Columns count characters and restart after a newline.
    EXPECT_EQ(kel_str_expand_tabs("a\tbc\td", 4), "a   bc  d");
    EXPECT_EQ(kel_str_expand_tabs("ä\tx\n\ty", 4), "ä   x\n    y");

    // Control bytes visible, every other byte (UTF-8 too) as it is.
    EXPECT_EQ(kel_str_shown(std::string("a\0b\r\n\x1f\x7f\x80ä ~", 12)), "a\\x00b\\x0d\\x0a\\x1f\\x7f\x80ä ~");

    // The result is the text after the last slash, so a trailing slash gives "".
    EXPECT_EQ(kel_basename("/a/b/c.xml"), "c.xml");
    EXPECT_EQ(kel_basename("c.xml"), "c.xml");
    EXPECT_EQ(kel_basename("dir/"), "");
}

// A longer source gets n bytes and a terminator at buf[n]: "abcdef" with 3 gives "abc". A shorter
// source stops after its own terminator.
TEST(Strings, Strncpy0StopsAtTerminatorOrTerminatesBehindN)
{
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    kel_strncpy0(buf, "abcdef", 3);
    EXPECT_STREQ(buf, "abc");
    std::memset(buf, 'x', sizeof buf);
    kel_strncpy0(buf, "ab", 5);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(buf[3], 'x'); // nothing written after the terminator
}

TEST(Strings, DigitChecksAndAtoll)
{
    // The result is 1 only for a non-empty string of ASCII digits. A sign, a blank or the
    // superscript two gives 0.
    EXPECT_EQ(kel_str_isdigit("0123"), 1);
    EXPECT_EQ(kel_str_isdigit(""), 0);
    EXPECT_EQ(kel_str_isdigit(nullptr), 0);
    EXPECT_EQ(kel_str_isdigit("-1"), 0);
    EXPECT_EQ(kel_str_isdigit("1 "), 0);
    EXPECT_EQ(kel_str_isdigit(std::string("²")), 0);

    struct Case {
        const char *in;
        long long out;
    } cases[] = {
        {"0", 0},
        {"1234567890123", 1234567890123LL},
        {"-42", -42},
        {"9223372036854775807", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"99999999999999999999", LLONG_MAX},
        {"-99999999999999999999", LLONG_MIN},
        {"12ab", 12},
        {"", 0},
        {"-", 0},
    };
    // kel_atoll saturates at LLONG_MAX or LLONG_MIN instead of wrapping. It stops at the first
    // non-digit ("12ab" gives 12) and gives 0 for "", a lone "-" or null.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(kel_atoll(c.in), c.out);
    }
    EXPECT_EQ(kel_atoll(static_cast<const char *>(nullptr)), 0);
}

// Each character in the set becomes "@@", its decimal code and "@@", so ' becomes "@@39@@" and ;
// becomes "@@59@@". A null set encodes at least the apostrophe. Encoding is refused when '@' is in
// the set, or when the input already holds an encoded form that decoding could not tell apart.
TEST(Strings, AtSignEncodingRoundTripsAndRefusesAmbiguity)
{
    ov_test::Stack s;
    auto enc = kel_str_encode(nullptr, "it's Bob's", s.st);
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(*enc, "it@@39@@s Bob@@39@@s");
    EXPECT_EQ(kel_str_decode(nullptr, *enc), "it's Bob's");
    EXPECT_EQ(*kel_str_encode(";'", "a;b'", s.st), "a@@59@@b@@39@@");
    EXPECT_EQ(s.size(), 0);

    EXPECT_FALSE(kel_str_encode("@", "a@b", s.st).has_value());
    EXPECT_EQ(s.top_message(), "Sorry; '@' is not encodeable because it is a part of the encode  fance");
    EXPECT_FALSE(kel_str_encode(nullptr, "x@@39@@'", s.st).has_value());
    EXPECT_EQ(s.top_message(),
              "Sorry; ''' is not\tencodeable because the encode string '@@39@@' is already in string");
    // Each refusal pushed exactly one message, and with a null stack the call still refuses.
    EXPECT_EQ(s.size(), 2);
    EXPECT_FALSE(kel_str_encode(nullptr, "x@@39@@", nullptr).has_value());
}

// kel_sprintf replaces the buffer and kel_sprintf_app appends to it: 100000 'x' plus "-7" makes
// 100002 bytes.
TEST(Strings, SprintfHasNoLimit)
{
    std::string buf;
    std::string big(100000, 'x');
    kel_sprintf(buf, "%s", big.c_str());
    kel_sprintf_app(buf, "-%d", 7);
    EXPECT_EQ(buf.size(), 100002u);
    EXPECT_EQ(buf.substr(buf.size() - 3), "x-7");
}

} // namespace
