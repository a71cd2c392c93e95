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
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class kelqTextWidths {
public:
    explicit kelqTextWidths(const QFont &font);
    ~kelqTextWidths();

    // The width of the text on one line in the font, in pixels rounded up:
    // the sum of its characters' advances and of the kerning between
    // neighbours (a soft hyphen counts as nothing between them); a run of
    // characters each kerned to the next counts as the toolkit lays the run
    // out. A text with two characters the font joins into one glyph (a
    // ligature, "fi") or with a character outside the basic plane is laid
    // out whole: the toolkit's shaping of such a text is no sum of pairs.
    int width(QStringView text);
    // The width of the text the pieces make one after the other, as width()
    // gives it, without the text being made; none when a piece holds a byte
    // outside ASCII (whose characters only the text's decoding can tell).
    std::optional<int> asciiWidth(std::span<const std::string_view> pieces);

private:
    // Advances and kerning in 64ths of a pixel, the unit the toolkit's
    // layout adds them in: sums are exact, whatever their order.
    std::int32_t advance(char16_t c);
    std::int32_t kerning(char16_t a, char16_t b);
    // Those not in the Latin-1 tables yet (or outside them).
    std::int32_t newAdvance(char16_t c);
    std::int32_t newKerning(char16_t a, char16_t b);
    // Measured the first time, and kept.
    std::int32_t measureAdvance(char16_t c);
    std::int32_t measureKerning(char16_t a, char16_t b);
    // A run of three characters and more, each kerned to the next, as the
    // toolkit lays it out: pairs do not add up to what a ligature of three
    // or a contextual kerning makes of it.
    std::int32_t runUnits(const std::u16string &run);
    static int pixels(std::int64_t units);
    // A line measured so far: the width of its runs before the last one,
    // and the last run (the characters since the last pair the font does
    // not kern), from its pairs and, from its third character on, whole.
    struct Line {
        std::int64_t units = 0;
        std::int64_t runPairs = 0;
        size_t runLength = 0;
        std::u16string run;
        char16_t beforeLast = 0;
        char16_t last = 0;
        bool ligature = false;
    };
    // The line with one more character.
    void put(Line &line, char16_t c);
    // The width of the line with its last run.
    std::int64_t finish(Line &line);

    static constexpr std::int32_t unknown = INT32_MIN;
    static constexpr char16_t softHyphen = 0x00AD;
    // The kerning kept for a pair the font joins into one glyph.
    static constexpr std::int32_t ligature = INT32_MIN + 1;
    QFont font_;
    QFontMetricsF metrics_;
    // The Latin-1 characters (every text the data files store) in tables,
    // others in maps: a list's texts meet a few dozen characters, and each
    // pair of them many thousand times.
    std::array<std::int32_t, 256> latin1_;
    QHash<char16_t, std::int32_t> others_;
    // Kerning of Latin-1 pairs, one table per first character met.
    using PairRow = std::array<std::int32_t, 256>;
    std::array<std::unique_ptr<PairRow>, 256> latin1Pairs_;
    QHash<quint32, std::int32_t> kerning_;
    QHash<QString, std::int32_t> runs_;
};
