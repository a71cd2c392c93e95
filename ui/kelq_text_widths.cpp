// Text widths from measured advances and pair kerning.
#include "ui/kelq_text_widths.h"

#include <cmath>

kelqTextWidths::kelqTextWidths(const QFont &font) : metrics_(font)
{
    latin1_.fill(-1.0);
}

double kelqTextWidths::advance(char16_t c)
{
    if (c < latin1_.size()) {
        double &a = latin1_[c];
        if (a < 0)
            a = metrics_.horizontalAdvance(QChar(c));
        return a;
    }
    auto it = others_.find(c);
    if (it == others_.end())
        it = others_.insert(c, metrics_.horizontalAdvance(QChar(c)));
    return *it;
}

double kelqTextWidths::kerning(char16_t a, char16_t b)
{
    const quint32 key = (quint32(a) << 16) | b;
    auto it = kerning_.find(key);
    if (it == kerning_.end()) {
        // The pair laid out as the toolkit lays out a text, less the two
        // characters alone: the font's kerning of the pair (or what a
        // ligature of the two saves).
        const QChar pair[2] = {QChar(a), QChar(b)};
        it = kerning_.insert(key, metrics_.horizontalAdvance(QString(pair, 2)) - advance(a) - advance(b));
    }
    return *it;
}

int kelqTextWidths::width(const QString &text)
{
    const qsizetype n = text.size();
    double w = 0;
    char16_t previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isSurrogate(c))
            return static_cast<int>(std::ceil(metrics_.horizontalAdvance(text)));
        w += advance(c);
        if (i > 0)
            w += kerning(previous, c);
        previous = c;
    }
    // Advances are whole 64ths of a pixel, which a double adds exactly.
    return static_cast<int>(std::ceil(w));
}
