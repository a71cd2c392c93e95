// A PDF of pages drawn from rectangles, lines and laid-out texts, for
// printouts of many pages: each text is written as one string of glyph
// numbers with the font's widths (the toolkit's PDF printer writes a
// position for every glyph), and each font is embedded as TrueType with the
// glyphs drawn only. Not a paint engine: no curves, images, transparency or
// gradients, and a font without TrueType outlines is refused, so that the
// caller prints through the toolkit instead.
#pragma once

#include "base/kel_err.h"

#include <QColor>
#include <QGlyphRun>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <string>

class kelqPagePdf {
public:
    // path: the file made, through a temporary that takes its name when
    // finish succeeds. paperPt: the page in points; originPt: where the
    // device's (0, 0) lies, in points from the paper's top left; unitPt:
    // points per device unit (72 / the device's resolution). y grows down.
    kelqPagePdf(std::string path, QSize paperPt, QPointF originPt, double unitPt);
    ~kelqPagePdf();
    kelqPagePdf(const kelqPagePdf &) = delete;
    kelqPagePdf &operator=(const kelqPagePdf &) = delete;

    // Creates the temporary. 0, or 1 after pushing a message.
    int open(kel_el_estack *st);

    // What is drawn is scaled by sx, sy (as QPainter::scale) on every page;
    // before anything is drawn.
    void setScale(double sx, double sy);
    // Ends the page and starts the next; the first page starts with open.
    void newPage();

    void fillRect(const QRectF &r, const QColor &c);
    // With the pen QPainter makes of a colour: width 1, square caps,
    // bevelled joins.
    void strokeRect(const QRectF &r, const QColor &c);
    void drawLine(const QLineF &l, const QColor &c);
    // The lines from (xs[i], y1) to (xs[i], y2), one after another, as
    // drawLine draws each.
    void drawVerticalLines(const int *xs, qsizetype n, double y1, double y2, const QColor &c);
    // What is drawn until unclip is cut to r.
    void clip(const QRectF &r);
    void unclip();

    // How a laid-out text can be written: its glyphs stand for its
    // characters one to one (found again by search and copy through the
    // fonts' character maps), they need the text beside them (ligatures,
    // several fonts), or a font cannot be embedded.
    enum Text { Mapped, NeedsText, Unsupported };
    // Learns which characters of text the glyphs of runs stand for; once
    // per text is enough.
    Text learn(const QList<QGlyphRun> &runs, const QString &text);
    // Draws runs moved by origin in colour c; text (for NeedsText, else
    // null) is written beside them. A run whose font learn refused is not
    // drawn.
    void drawGlyphs(const QList<QGlyphRun> &runs, QPointF origin, const QColor &c, const QString *text);

    // A text in one font on one baseline whose glyphs are the font's own for
    // its characters, one for each (those its character map gives, as
    // glyphIndexesForString): learn and drawGlyphs for it as one glyph run
    // of glyph i at (x[i], y), without the run made. text holds the
    // characters.
    Text learnChars(const QRawFont &font, const quint32 *glyphs, const QString &text);
    void drawChars(const QRawFont &font, const quint32 *glyphs, const qreal *x, qsizetype n, qreal y,
                   QPointF origin, const QColor &c, const QString *text);

    // Writes the last page, the fonts and the cross-reference table, and
    // gives the file its name. 0, or 1 after pushing a message, with no file
    // made and an older one of the name kept.
    int finish(kel_el_estack *st);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
