// The record's text field against what it stands in for,
// std::optional<std::string>: the same texts back, the same comparisons.
#include "xml/kel_xml2_str.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Around the field's own room (14 bytes) and well past it, with the bytes
// a Latin-1 file brings as UTF-8.
std::vector<std::optional<std::string>> strSamples()
{
    return {std::nullopt,
            std::string(),
            "S",
            "a",
            std::string(13, 'x'),
            std::string(14, 'x'),
            std::string(15, 'x'),
            "Köln äöü x",    // 14 bytes
            "Köln äöü ß",    // 15 bytes
            "0f3c2a9e-41b7-4c1d-9a55-0e8f2b6d7c11",
            std::string(70000, 'z'),
            std::string("a\0b", 3)};
}

TEST(XmlStr, HoldsEveryTextAsAnOptionalStringWouldAndEndsItInANul)
{
    for (const auto &want : strSamples()) {
        // The label keeps at most 20 characters plus the full length, so the 70000-byte sample
        // stays readable in failure output.
        SCOPED_TRACE(want ? want->substr(0, 20) + " (" + std::to_string(want->size()) + ")" : "absent");
        kel_xml2_str s = want;
        ASSERT_EQ(s.has_value(), want.has_value());
        EXPECT_EQ(static_cast<bool>(s), want.has_value());
        EXPECT_EQ(s.value_or("-"), want.value_or("-"));
        EXPECT_EQ(static_cast<std::optional<std::string>>(s), want);
        if (want) {
            EXPECT_EQ(std::string(*s), *want);
            EXPECT_EQ(s->size(), want->size());
            // Reading one past size() checks that c_str() ends in a NUL, for texts inside and
            // beyond the 14-byte room alike.
            EXPECT_EQ(s->c_str()[want->size()], '\0');
            EXPECT_EQ(s.value(), *want);
        } else {
            // An absent text must throw from value() as std::optional does, never yield an empty
            // string.
            EXPECT_THROW(s.value(), std::bad_optional_access);
        }

        // Copies and moves keep the text.
        kel_xml2_str copy = s;
        EXPECT_EQ(copy, s);
        kel_xml2_str moved = std::move(copy);
        EXPECT_EQ(moved, s);

        // Every other sample assigned over it, then this one again.
        for (const auto &other : strSamples()) {
            kel_xml2_str t = s;
            // Assigning every sample over a copy of every other crosses between the absent, short
            // and long forms in both directions; assigning from moved afterwards shows the move
            // target kept its whole text.
            t = other;
            EXPECT_EQ(static_cast<std::optional<std::string>>(t), other);
            t = moved;
            EXPECT_EQ(t, s);
        }
    }
}

TEST(XmlStr, TakesAPieceOfItsOwnText)
{
    // The second text is 49 bytes, past the field's room, so the self-referencing assignments
    // below run for both storage forms.
    for (const std::string &text : {std::string("Kunden/0000001"), std::string(40, 'k') + "/00000001"}) {
        kel_xml2_str s = text;
        // The view points into s's own buffer, so source and target overlap; the result equals the
        // substring only if the piece is copied before the old storage goes away.
        s = std::string_view(*s).substr(1);
        EXPECT_EQ(*s, text.substr(1));
        s = *s;
        EXPECT_EQ(*s, text.substr(1));
        s = std::string_view(*s).substr(0, 3);
        EXPECT_EQ(*s, text.substr(1, 3));
    }
    kel_xml2_str s;
    EXPECT_EQ(s.emplace(), "");
    EXPECT_TRUE(s.has_value());
    s = std::nullopt;
    EXPECT_FALSE(s.has_value());
}

TEST(XmlStr, ComparesAsAnOptionalString)
{
    const auto samples = strSamples();
    for (const auto &a : samples) {
        for (const auto &b : samples) {
            const kel_xml2_str x = a, y = b;
            SCOPED_TRACE((a ? "'" + a->substr(0, 20) + "'" : "absent") + " vs " +
                         (b ? "'" + b->substr(0, 20) + "'" : "absent"));
            EXPECT_EQ(x == y, a == b);
            EXPECT_EQ(x != y, a != b);
            // Ordering must match std::optional, where absent sorts before every text, the empty
            // one included.
            EXPECT_EQ(x < y, a < b);
            EXPECT_EQ(x >= y, a >= b);
            if (b) {
                EXPECT_EQ(x == *b, a == *b);
                // A C string ends at its first NUL, so for the "a\0b" sample only "a" is compared;
                // the optional side mirrors this by building its string from c_str().
                EXPECT_EQ(x == b->c_str(), a == std::string(b->c_str()));
                EXPECT_EQ(x < *b, a < *b);
                EXPECT_EQ(*b == x, *b == a);
            }
        }
        const kel_xml2_str x = a;
        EXPECT_EQ(x == std::nullopt, !a);
    }
}

} // namespace
