// The printed chart of accounts as data: the shown rows of the chart dialog
// become pages of draw commands (texts, boxed texts, underlines) on a page
// 842 units high, one section per account type in two columns, general-ledger
// accounts under class headings. The dialog scales and paints them.
// Not the painting, the printer or the print dialog (kelq_ov_konten_dialog).
#pragma once

#include <functional>
#include <string>
#include <vector>

// One shown row of the chart list, in display order.
struct kelqOVPrintRow {
    std::string typ;   // column 2: "Sachkonto", "Kunde", "Lieferant"
    int digit = 0;     // the type's digit
    std::string konto; // column 0
    std::string desc;  // column 1
    bool heading = false; // a group row: begins its type's section
};

struct kelqOVPrintInput {
    std::vector<kelqOVPrintRow> rows;
    std::string kplan;     // the company's chart
    int fkn = 0;
    std::string firmaName; // ADR/NAME of the company
    // Width in device units of a text in "Helvetica" at that size.
    std::function<double(const std::string &text, int pointSize, bool bold)> measure;
};

// One thing to draw, in page units (multiplied by the scale before drawing).
struct kelqOVPrintCmd {
    enum Kind {
        Text,    // text with its baseline at (x, y)
        BoxText, // text in the rectangle (x, y, w, h) with align (Qt::Alignment)
        Line,    // from (x, y) to (x2, y2)
    };
    Kind kind = Text;
    double x = 0, y = 0, w = 0, h = 0;
    double x2 = 0, y2 = 0;
    int align = 0;
    int pointSize = 10;
    bool bold = false;
    std::string text;
};

using kelqOVPrintPage = std::vector<kelqOVPrintCmd>;

// The chart's name in the page header: "k.e.l." for "Einzelfirmen",
// "GmbH" for "Kapitalgesellschaften", others unchanged.
std::string kelq_ovChartLabel(const std::string &kplan);

// The pages of the printout; none when no section has a row.
std::vector<kelqOVPrintPage> kelq_ovKontenPrintLayout(const kelqOVPrintInput &in);
