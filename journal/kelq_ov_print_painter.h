// The journal's printout put on a painter: the fonts of its three kinds of
// text, the width of a text at the row font for the layout, and the steps
// of a page (ov_journal_print.h) drawn in their order. A text that comes
// again (dates, accounts, keys, the column headers of every page) is laid
// out once and drawn from that layout, to the same glyphs at the same
// places as the painter's drawText puts them. Drawn into a PDF of its own
// (kelq_page_pdf.h), the pages hold the same glyphs at the same places.
// Not the printer, its dialog or the scaling of the page
// (kelq_ov_buchungen_print.cpp).
#pragma once

#include "journal/ov_journal_print.h"

#include "base/kel_err.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class QFont;
class QPaintDevice;
class QPainter;
class QPrinter;
class kelqPagePdf;

// The scale from the sheet's A4 points to a device of width by height.
QPointF ov_journalPrintScale(int width, int height);

// The pages of sheet (its textWidth set here) into the PDF file printer is
// set to, written by kelqPagePdf, placed and scaled as on the printer's
// painter: laid out on the calling thread, drawn on a thread of their own a
// page behind. 0 done; 1 failed after pushing on st, with no file made and
// an older one kept; 2 not made because a font of the printout cannot be
// embedded (the printer's painter is to print it).
int ov_journalPrintPdf(ovJournalPrintSheet sheet, const QPrinter &printer, kel_el_estack *st);

// For tests: with whole set, every text of the journal's own PDF is
// measured and laid out whole, not put together from its runs; the PDF is
// to be the same.
void ov_journalPrintSetWhole(bool whole);

// The font of a kind of text of the printout.
QFont ov_journalPrintFont(ovJournalPrintOp::Font font);

class kelqOVPrintPainter {
public:
    // Draws on painter, which must be active and stay so while this lives.
    explicit kelqOVPrintPainter(QPainter &painter);
    // Draws into pdf, with the texts laid out for device (the printer the
    // pages are made for), which must outlive this.
    kelqOVPrintPainter(kelqPagePdf &pdf, const QPaintDevice &device);
    // Measures texts for device as the one drawing into a PDF for it
    // measures them, and draws nothing: its widths come from the shaped
    // glyphs without a layout kept, so that the pages can be drawn on
    // another thread while the next are laid out. Its fonts are its own
    // (made on the thread that makes it), device must outlive it.
    explicit kelqOVPrintPainter(const QPaintDevice &device);
    ~kelqOVPrintPainter();
    kelqOVPrintPainter(const kelqOVPrintPainter &) = delete;
    kelqOVPrintPainter &operator=(const kelqOVPrintPainter &) = delete;

    // Width of t at the row font in the painter's units, as its boundingRect
    // gives it.
    double textWidth(const QString &t);
    // The same width, without keeping t laid out: for a text measured once
    // and drawn much later, if at all.
    double cellWidth(const QString &t);
    // The steps of one page, in order.
    void drawPage(const std::vector<ovJournalPrintOp> &page);
    // False once a text was left out of the PDF because its font cannot be
    // embedded there: the pages are then to be drawn on a painter.
    bool complete() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
