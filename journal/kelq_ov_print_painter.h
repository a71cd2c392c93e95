// The journal's printout put on a painter: the fonts of its three kinds of
// text, the width of a text at the row font for the layout, and the steps
// of a page (ov_journal_print.h) drawn in their order. A text that comes
// again (dates, accounts, keys, the column headers of every page) is laid
// out once and drawn from that layout, to the same glyphs at the same
// places as the painter's drawText puts them. Not the printer, its dialog
// or the scaling of the page (kelq_ov_buchungen_print.cpp).
#pragma once

#include "journal/ov_journal_print.h"

#include <QString>

#include <memory>
#include <vector>

class QFont;
class QPainter;

// The font of a kind of text of the printout.
QFont ov_journalPrintFont(ovJournalPrintOp::Font font);

class kelqOVPrintPainter {
public:
    // Draws on painter, which must be active and stay so while this lives.
    explicit kelqOVPrintPainter(QPainter &painter);
    ~kelqOVPrintPainter();
    kelqOVPrintPainter(const kelqOVPrintPainter &) = delete;
    kelqOVPrintPainter &operator=(const kelqOVPrintPainter &) = delete;

    // Width of t at the row font in the painter's units, as its boundingRect
    // gives it.
    double textWidth(const QString &t);
    // The steps of one page, in order.
    void drawPage(const std::vector<ovJournalPrintOp> &page);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
