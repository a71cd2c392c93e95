// Text widths from characters and pairs: the width the toolkit lays a line
// out in, for the texts a journal list shows, at every font size.
#include "ui/kelq_text_widths.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <string_view>

namespace {

TEST(TextWidths, AreTheWidthsTheToolkitLaysTheLinesOutIn)
{
    // Figures, accounts with their blanks, Belege and texts with pairs the
    // font kerns closer ("AV", "Te") or further apart ("-G", "-J"), the
    // ligatures of "f", umlauts, blanks at either end, a character outside
    // Latin-1 and one outside the basic plane.
    const QString texts[] = {
        QStringLiteral("99999999999.99"),
        QStringLiteral("-1046.20"),
        QStringLiteral("0   1200"),
        QStringLiteral("4   0001   88"),
        QStringLiteral("0   DIV.     "),
        QStringLiteral("*   EB  "),
        QStringLiteral("WWWWWWWWWWWWWWWWWWWW"),
        QStringLiteral("RE-GmbH-Jahr-Quartal"),
        QStringLiteral("AVALON Tee/Öl -G-J-O"),
        QStringLiteral("-G-JAV-J-G"),
        QStringLiteral("Auffüllen ffi fl ß"),
        QStringLiteral("Schifffahrt ffffl"),
        // Soft hyphens: a hyphen's width on their own, none inside a line.
        QString::fromUtf8("RE\u00AD2015\u00AD252"),
        QString::fromUtf8("\u00AD\u00ADx\u00AD"),
        QStringLiteral(" Vorauszahlung"),
        QStringLiteral("Miete € 12"),
        QString::fromUtf8("Note \xF0\x9D\x84\x9E"),
        QString(),
        QStringLiteral("x"),
    };
    for (int points = 8; points <= 12; ++points) {
        const QFont font(QStringLiteral("MS Sans Serif"), points);
        const QFontMetricsF fm(font);
        kelqTextWidths widths(font);
        for (const QString &t : texts) {
            SCOPED_TRACE(std::to_string(points) + " pt \"" + t.toStdString() + "\"");
            EXPECT_EQ(widths.width(t), static_cast<int>(std::ceil(fm.horizontalAdvance(t))));
            // Measured again from what the first time kept.
            EXPECT_EQ(widths.width(t), static_cast<int>(std::ceil(fm.horizontalAdvance(t))));
            // The same text in two ASCII pieces, split inside a pair the font
            // kerns; a text with another character is not measured so.
            const std::string bytes = t.toStdString();
            const std::string_view all(bytes);
            const std::string_view pieces[] = {all.substr(0, all.size() / 2), all.substr(all.size() / 2)};
            const bool ascii = std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x80; });
            const std::optional<int> fromPieces = widths.asciiWidth(pieces);
            ASSERT_EQ(fromPieces.has_value(), ascii);
            if (ascii) {
                EXPECT_EQ(*fromPieces, static_cast<int>(std::ceil(fm.horizontalAdvance(t))));
            }
        }
    }
}

// Whatever Latin-1 text a list shows, its column is never narrower than the
// toolkit lays the text out: soft hyphens and ligatures among random texts.
TEST(TextWidths, AreNeverBelowTheToolkitsForAnyLatin1Text)
{
    std::mt19937 random(20260101);
    // The characters a data file stores, and pieces that make the toolkit
    // lay a text out otherwise than its characters one by one.
    std::vector<QString> pieces;
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c >= 0xA0)
            pieces.push_back(QString(QChar(c)));
    for (const char *p : {"\u00AD", "\u00AD\u00AD", "fi", "fl", "ff", "ffi", "ffl", "fff", "AV", "Te", "-G"})
        for (int i = 0; i < 8; ++i)
            pieces.push_back(QString::fromUtf8(p));
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 30);
    for (int points = 8; points <= 12; ++points) {
        const QFont font(QStringLiteral("MS Sans Serif"), points);
        const QFontMetricsF fm(font);
        kelqTextWidths widths(font);
        int below = 0;
        for (int n = 0; n < 2500; ++n) {
            QString t;
            for (int k = length(random); k > 0; --k)
                t += pieces[pick(random)];
            const int toolkit = static_cast<int>(std::ceil(fm.horizontalAdvance(t)));
            const int table = widths.width(t);
            if (table < toolkit && ++below <= 5)
                ADD_FAILURE() << points << " pt \"" << t.toStdString() << "\": " << table << " < " << toolkit;
        }
        EXPECT_EQ(below, 0) << points << " pt";
    }
}

} // namespace
