// The journal's printout without a printer: the pages as lists of drawing
// steps (texts in boxes, fills, frames, lines) on an A4 page of 595 x 842
// units, from the list's columns, the rows' texts, the totals, the title,
// the company and period and today's date. The window replays the steps on
// its painter; tests read them. Not the printer, its dialog or the scaling
// to the device (kelq_ov_buchungen_print.cpp).
#pragma once

#include "journal/ov_journal_rows.h"

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// One drawing step.
struct ovJournalPrintOp {
    enum Kind { Text, BaselineText, Fill, Frame, Line, RowLines };
    enum Font { Header = 0, HeaderBold = 1, Row = 2 };
    Kind kind = Text;
    QRectF rect;     // Text: its box; Fill, Frame: the rectangle; BaselineText: the start (x, baseline y);
                     // RowLines: the top (y) and height of the lines
    QLineF line;     // Line
    // RowLines: the x of each of a row's vertical lines, drawn from the left
    // as a Line each (shared by every row of a printout).
    std::shared_ptr<const std::vector<int>> xs;
    QColor colour;   // pen of texts, lines and frames, brush of fills
    QString text;    // Text, BaselineText
    int align = 0;   // Qt::Alignment of a Text in its box
    Font font = Row; // Text, BaselineText
};

struct ovJournalPrintRow {
    ovJournalRow texts;
    bool heading = false; // a heading row of the "Alle" views
};

// What the printout is made from.
struct ovJournalPrintSheet {
    std::array<int, OVJ_COLUMNS> widths{};   // the list's column widths (0: hidden)
    std::array<QString, OVJ_COLUMNS> headers; // the list's header texts
    std::vector<ovJournalPrintRow> rows;     // in the list's order, without the entry row
    // Instead of rows, when set: rowCount rows made one at a time (a long
    // list need not be held twice); asked for each row twice, for the
    // widths and for the pages (see rowsOnce). columns has bit c set for
    // each column whose text the pass reads; the other texts may be left
    // empty.
    size_t rowCount = 0;
    std::function<ovJournalPrintRow(size_t i, unsigned columns)> rowAt;
    std::array<QString, 10> totals;          // the ten total labels as the window shows them
    QString title;                           // the journal chooser's text
    int fkn = 0, monthFrom = 0, monthTo = 0, year = 0;
    QString today;                           // "dd.MM.yyyy"
    // Width of a text in the row font, in page units.
    std::function<double(const QString &)> textWidth;
    // The same width for a cell's text when the columns are measured, where
    // each text is measured once and not drawn soon after; textWidth when
    // not set.
    std::function<double(const QString &)> cellWidth;
    // With rowAt, when set: makes on another thread a width function that
    // gives cellWidth's figures there (with fonts of that thread), so that
    // the cells of a long list are measured on several threads at once, rowAt
    // asked from each.
    std::function<std::function<double(const QString &)>()> cellWidthAside;
    // With rowAt, when set: the pages pass of a long list has its rows made
    // on another thread, a few hundred ahead of the layout.
    bool rowsAside = false;
    // With rowAt, when set: each text is asked for once. The widths pass
    // keeps the texts it measured (in a compact form, let go as the pages
    // pass reads them), and the pages pass asks only for the text column.
    bool rowsOnce = false;
    // When set, the vertical lines of a row are one step (RowLines) instead
    // of a Line each: a long printout has a dozen of them on every row.
    bool rowLines = false;
};

// The pages: each a list of steps in drawing order. A sheet without rows
// gives one page holding only the totals (no page header). Every printed
// column is as wide as its longest text at the row font (header, rows, and
// under Soll, Haben and the balance the totals), at least as designed; the
// text column takes the rest and wraps, and a Beleg that would leave it
// less than 100 units wraps within its own column. Amounts print with a
// decimal comma.
std::vector<std::vector<ovJournalPrintOp>> ov_journalPrintLayout(const ovJournalPrintSheet &sheet);
// The same pages handed to page one at a time, as each is laid out: only
// one page's steps are held at once.
void ov_journalPrintPages(const ovJournalPrintSheet &sheet,
                          const std::function<void(std::vector<ovJournalPrintOp> &page)> &page);

// The left edge of the Soll column: after the printed columns 0, 1, 2, 3
// and 5 from x 10 (158 when all of them are printed at their designed
// widths).
int ov_journalPrintSollX(const ovJournalPrintSheet &sheet);
