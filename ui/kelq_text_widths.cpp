// Text widths from measured advances and pair kerning.
#include "ui/kelq_text_widths.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>

namespace {

// A width the toolkit gives (whole 64ths of a pixel) in 64ths.
std::int32_t units(qreal pixels)
{
    return static_cast<std::int32_t>(std::lround(pixels * 64));
}

} // namespace

kelqTextWidths::kelqTextWidths(const QFont &font) : font_(font), metrics_(font)
{
    latin1_.fill(unknown);
}

kelqTextWidths::~kelqTextWidths() = default;

int kelqTextWidths::pixels(std::int64_t units)
{
    return static_cast<int>(std::ceil(static_cast<double>(units) / 64));
}

Q_ALWAYS_INLINE std::int32_t kelqTextWidths::advance(char16_t c)
{
    // Every character of every measured cell passes here: the table's
    // answer inline, the rest out of line.
    if (c < latin1_.size())
        if (const std::int32_t a = latin1_[c]; a != unknown)
            return a;
    return newAdvance(c);
}

std::int32_t kelqTextWidths::newAdvance(char16_t c)
{
    if (c < latin1_.size())
        return latin1_[c] = measureAdvance(c);
    auto it = others_.find(c);
    if (it == others_.end())
        it = others_.insert(c, measureAdvance(c));
    return *it;
}

std::int32_t kelqTextWidths::measureAdvance(char16_t c)
{
    // Laid out as a text, as every character of a line is, not as the
    // glyph's advance alone.
    return units(metrics_.horizontalAdvance(QString(QChar(c))));
}

std::int32_t kelqTextWidths::runUnits(const std::u16string &run)
{
    const QString text = QString::fromUtf16(run.data(), static_cast<qsizetype>(run.size()));
    auto it = runs_.constFind(text);
    if (it == runs_.cend())
        it = runs_.insert(text, units(metrics_.horizontalAdvance(text)));
    return *it;
}

std::int32_t kelqTextWidths::measureKerning(char16_t a, char16_t b)
{
    // The pair laid out as the toolkit lays out a text, less the two
    // characters alone: the font's kerning of the pair; or the mark of a
    // pair the font joins into one glyph, whose neighbours the toolkit does
    // not kern as they are kerned alone.
    const QChar pair[2] = {QChar(a), QChar(b)};
    const QString text(pair, 2);
    std::int32_t k = units(metrics_.horizontalAdvance(text)) - advance(a) - advance(b);
    QTextLayout layout(text, font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    if (glyphs == 1)
        k = ligature;
    if (a < latin1Pairs_.size() && b < latin1Pairs_.size()) {
        std::unique_ptr<PairRow> &row = latin1Pairs_[a];
        if (!row) {
            row = std::make_unique<PairRow>();
            row->fill(unknown);
        }
        (*row)[b] = k;
    } else {
        kerning_.insert((quint32(a) << 16) | b, k);
    }
    return k;
}

Q_ALWAYS_INLINE std::int32_t kelqTextWidths::kerning(char16_t a, char16_t b)
{
    if (a < latin1Pairs_.size() && b < latin1Pairs_.size())
        if (const PairRow *row = latin1Pairs_[a].get())
            if (const std::int32_t k = (*row)[b]; k != unknown)
                return k;
    return newKerning(a, b);
}

std::int32_t kelqTextWidths::newKerning(char16_t a, char16_t b)
{
    if (a >= latin1Pairs_.size() || b >= latin1Pairs_.size())
        if (auto it = kerning_.constFind((quint32(a) << 16) | b); it != kerning_.cend())
            return *it;
    return measureKerning(a, b);
}

Q_ALWAYS_INLINE void kelqTextWidths::put(Line &line, char16_t c)
{
    // A soft hyphen inside a line is laid out as nothing, and its
    // neighbours are kerned (and joined) as if it were not there.
    if (c == softHyphen)
        return;
    const std::int32_t a = advance(c);
    std::int32_t k = line.runLength > 0 ? kerning(line.last, c) : 0;
    if (k == ligature) {
        line.ligature = true;
        k = 0;
    }
    if (k == 0) {
        // A pair the font leaves alone: what comes after adds to what
        // came before.
        line.units += finish(line);
        line.runPairs = a;
        line.runLength = 1;
    } else {
        line.runPairs += k + a;
        if (++line.runLength == 3)
            line.run.assign({line.beforeLast, line.last, c});
        else if (line.runLength > 3)
            line.run.push_back(c);
    }
    line.beforeLast = line.last;
    line.last = c;
}

std::int64_t kelqTextWidths::finish(Line &line)
{
    const std::int64_t run = line.runLength >= 3 ? runUnits(line.run) : line.runPairs;
    line.runPairs = 0;
    line.runLength = 0;
    return run;
}

int kelqTextWidths::width(QStringView text)
{
    Line line;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (QChar::isSurrogate(c))
            return static_cast<int>(std::ceil(metrics_.horizontalAdvance(text.toString())));
        put(line, c);
    }
    const std::int64_t units = line.units + finish(line);
    if (line.ligature)
        return static_cast<int>(std::ceil(metrics_.horizontalAdvance(text.toString())));
    return pixels(units);
}

std::optional<int> kelqTextWidths::asciiWidth(std::span<const std::string_view> pieces)
{
    Line line;
    for (const std::string_view piece : pieces) {
        for (const char byte : piece) {
            const auto c = static_cast<unsigned char>(byte);
            if (c >= 0x80)
                return std::nullopt;
            put(line, c);
        }
    }
    const std::int64_t units = line.units + finish(line);
    if (line.ligature) {
        QString text;
        for (const std::string_view piece : pieces)
            text += QLatin1StringView(piece.data(), static_cast<qsizetype>(piece.size()));
        return static_cast<int>(std::ceil(metrics_.horizontalAdvance(text)));
    }
    return pixels(units);
}
