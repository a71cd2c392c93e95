// The widths of many short texts in one font, as the toolkit lays them out,
// from the advance of each character and the kerning of each pair of
// characters, both measured once: for a list that fits a column to the
// widest of some hundred thousand cells, where laying out each text would
// take longer than making the list. Not for texts that wrap.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>

class kelqTextWidths {
public:
    explicit kelqTextWidths(const QFont &font);

    // The width of the text on one line in the font, in pixels rounded up:
    // the sum of its characters' advances and of the kerning between
    // neighbours. A text with a character outside the basic plane is laid
    // out whole.
    int width(const QString &text);

private:
    double advance(char16_t c);
    double kerning(char16_t a, char16_t b);

    QFontMetricsF metrics_;
    // Advances of the Latin-1 characters (every text the data files store),
    // negative until measured; others in the map.
    std::array<double, 256> latin1_;
    QHash<char16_t, double> others_;
    QHash<quint32, double> kerning_;
};
