// The encoding boundary: round trips and refusal of characters outside
// Latin-1, the encoding of foreign files and their text as stored.
#include "base/kel_latin1.h"

#include <gtest/gtest.h>

namespace {

// Converts 255 bytes to UTF-8 and back. The round trip must give the very same bytes, so no
// Latin-1 value is lost or merged with another.
TEST(Latin1, RoundTripsEveryByte)
{
    std::string all;
    // Starts at 1, so byte 0 is not exercised; every other byte value appears once.
    for (int i = 1; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    std::string back;
    // ASSERT, because back holds nothing worth comparing if the conversion refuses.
    ASSERT_TRUE(kel_utf8_to_latin1(kel_latin1_to_utf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(Latin1, RefusesWhatLatin1CannotHold)
{
    struct Case {
        const char *utf8;
        // bad is the byte offset in the UTF-8 input where refusal starts: "Preis " is six bytes,
        // so the euro sign begins at 6, and the emoji begins at 1, after the single x.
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
        // 99 matches no expected offset, so a refusal that leaves pos unset fails the check.
        size_t pos = 99;
        EXPECT_FALSE(kel_utf8_to_latin1(c.utf8, out, &pos));
        EXPECT_EQ(pos, c.bad);
        // The predicate must refuse the same strings without an output buffer.
        EXPECT_FALSE(kel_utf8_is_latin1(c.utf8));
    }
    std::string out;
    // A two-byte sequence becomes one byte, so six UTF-8 bytes give five Latin-1 bytes.
    ASSERT_TRUE(kel_utf8_to_latin1("\xC3\xA4rger", out));
    EXPECT_EQ(out, "\xE4rger");
}

// Empty and pure ASCII input count as Latin1, and a lone byte-order mark counts as Utf8. Valid
// UTF-8 followed by a stray byte becomes Latin1 or Cp1252, so the verdict rests on the whole
// input.
TEST(Latin1, EncodingOfAForeignFile)
{
    using E = kelTextEncoding;
    const struct {
        const char *name;
        std::string bytes;
        E encoding;
    } cases[] = {
        {"ASCII", "Miete;12,50\r\n", E::Latin1},
        {"empty", "", E::Latin1},
        {"Latin-1 umlaut", "M\xFCller", E::Latin1},
        {"Latin-1 sharp s at the very end", "Stra\xDF", E::Latin1},
        {"Windows euro sign", "12,50 \x80", E::Cp1252},
        {"Windows quotes around Latin-1", "\x84M\xFCller\x93", E::Cp1252},
        {"UTF-8", "M\xC3\xBCller", E::Utf8},
        {"UTF-8 cut at the end", "M\xC3\xBCller \xE2\x82", E::Utf8},
        {"byte-order mark, ASCII", "\xEF\xBB\xBF" "Datum;Betrag", E::Utf8},
        {"byte-order mark only", "\xEF\xBB\xBF", E::Utf8},
        {"UTF-8 then a Latin-1 byte", "M\xC3\xBCller M\xFCller", E::Latin1},
        {"UTF-8 then a Windows byte", "\xC3\xBC \x80", E::Cp1252},
        {"overlong form", "\xC0\xAF", E::Latin1},
        {"surrogate", "\xED\xA0\x80", E::Cp1252},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", E::Cp1252},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kel_detect_encoding(c.bytes), c.encoding);
        // Fed byte by byte, the same.
        kelEncodingSniffer s;
        // One-byte views split every multibyte sequence and the byte-order mark across feed calls,
        // so the sniffer must carry partial state between them; result() comes only after the last
        // feed.
        for (char b : c.bytes)
            s.feed(std::string_view(&b, 1));
        EXPECT_EQ(s.result(), c.encoding);
    }
}

TEST(Latin1, ForeignTextAsStored)
{
    using E = kelTextEncoding;
    const struct {
        const char *name;
        std::string bytes;
        E encoding;
        const char *stored;
    } cases[] = {
        {"Latin-1 letters", "M\xFCller \xDF \xE9", E::Latin1, "Müller ß é"},
        {"Windows euro sign", "12,50 \x80", E::Cp1252, "12,50 EUR"},
        {"Windows quotes and dashes", "\x84" "a\x93 \x91" "b\x92 \x82" "c\x92 1\x96" "2 1\x97" "2", E::Cp1252,
         "\"a\" 'b' 'c' 1-2 1-2"},
        {"Windows characters outside Latin-1", "\x85\x8A\x9C", E::Cp1252, "???"},
        {"Windows unassigned bytes", "\x81\x8D\x8F\x90\x9D", E::Cp1252, "?????"},
        {"UTF-8 letters", "M\xC3\xBCller \xC3\x9C" "bel", E::Utf8, "Müller Übel"},
        {"UTF-8 euro, quotes, dashes, minus",
         "\xE2\x82\xAC \xE2\x80\x9E" "x\xE2\x80\x9C \xE2\x80\x98" "y\xE2\x80\x99 \xE2\x80\x93 \xE2\x80\x94 "
         "\xE2\x88\x92",
         E::Utf8, "EUR \"x\" 'y' - - -"},
        // Spaces that group digits: a blank, the narrow no-break one the
        // no-break blank of Latin-1.
        {"UTF-8 thin and narrow no-break spaces", "1\xE2\x80\x89" "234\xE2\x80\xAF" "5", E::Utf8, "1 234\xC2\xA0" "5"},
        {"UTF-8 outside Latin-1", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80", E::Utf8, "?ód? ?"},
        {"UTF-8 C1 control", "a\xC2\x80" "b\xC2\x9F" "c", E::Utf8, "a?b?c"},
        {"malformed UTF-8", "a\xC3(b\xE2\x82", E::Utf8, "a?(b??"},
        {"Latin-1 never has C1 bytes, but they stay out", "a\x80", E::Latin1, "a?"},
        // DEL is a control character like the C1 ones, in every encoding.
        {"DEL in Latin-1", "a\x7F" "b \xFC", E::Latin1, "a?b ü"},
        {"DEL in the Windows code page", "\x7F\x80", E::Cp1252, "?EUR"},
        {"DEL in UTF-8", "a\x7F" "b \xC3\xBC", E::Utf8, "a?b ü"},
        {"C0 controls stay for the writers", "a\tb\x01", E::Latin1, "a\tb\x01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The encoding is given, not detected, so each case tests the conversion alone.
        const std::string stored = kel_storable_text(c.bytes, c.encoding);
        EXPECT_EQ(stored, c.stored);
        // Whatever kel_storable_text yields must pass the storable check, fit Latin-1 and be a
        // fixed point of kel_utf8_to_storable.
        EXPECT_TRUE(kel_utf8_is_storable(stored));
        EXPECT_TRUE(kel_utf8_is_latin1(stored));
        EXPECT_EQ(kel_utf8_to_storable(stored), stored);
    }
    // Refused here: a C1 control, DEL, a character outside Latin-1, and a lone byte that is not
    // valid UTF-8.
    EXPECT_FALSE(kel_utf8_is_storable("a\xC2\x80"));
    EXPECT_FALSE(kel_utf8_is_storable("a\x7F"));
    // kel_utf8_to_storable replaces DEL with ? instead of refusing, and leaves the rest as is.
    EXPECT_EQ(kel_utf8_to_storable("a\x7F" "b"), "a?b");
    EXPECT_FALSE(kel_utf8_is_storable("\xE2\x82\xAC"));
    EXPECT_FALSE(kel_utf8_is_storable("\xFC"));
    // Three input bytes become 3 + 2 + 2 = 7 output bytes, each mapped on its own.
    EXPECT_EQ(kel_cp1252_to_utf8("\x80\x9F\xFF"), "\xE2\x82\xAC\xC5\xB8\xC3\xBF");
}

} // namespace
