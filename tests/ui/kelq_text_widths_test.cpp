// Text widths from characters and pairs: the width the toolkit lays a line
// out in, for the texts a journal list shows, at every font size.
#include "ui/kelq_text_widths.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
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

} // namespace
