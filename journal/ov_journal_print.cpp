// Page layout of the journal's printout: page header, column header band,
// one line of 12 units per row (more where the text wraps), alternate
// bands, grid lines and the totals block below the last row.
#include "journal/ov_journal_print.h"

namespace {

const QColor black(0, 0, 0);
const QColor grey(100, 100, 100);
const QColor headerBand(220, 220, 220);
const QColor rowBand(240, 240, 240);
const QColor headingBand(200, 200, 200);

constexpr int pageRight = 595;
constexpr int lineH = 12;
constexpr int pageBottom = 800;

// How a printed column is laid out: its advance, the row text's offset,
// width and alignment, the header's width (same alignment).
struct ColumnSpec {
    int column;
    int advance; // 0: the rest of the line (the text column)
    int offset;
    int width;   // 0: to x 590 (the text column)
    int align;
    int headWidth;
};

constexpr int L = Qt::AlignLeft | Qt::AlignTop;
constexpr int R = Qt::AlignRight | Qt::AlignTop;
constexpr int C = Qt::AlignHCenter | Qt::AlignTop;

constexpr ColumnSpec specs[] = {
    {0, 46, 2, 46, L, 46},  {1, 42, 0, 40, R, 40},  {2, 10, 0, 10, C, 10},  {3, 30, 2, 30, L, 30},
    {5, 20, 2, 20, L, 20},  {6, 60, 0, 58, R, 58},  {7, 60, 0, 58, R, 58},  {8, 30, 2, 30, L, 30},
    {9, 10, 0, 10, C, 10},  {10, 20, 2, 20, L, 20}, {11, 40, 2, 36, L, 40}, {12, 0, 2, 0, L, 136},
};

struct Placed {
    const ColumnSpec *spec;
    int x;
};

class Pages {
public:
    explicit Pages(const ovJournalPrintSheet &sheet) : sheet_(sheet)
    {
        int x = 10;
        for (const ColumnSpec &s : specs) {
            if (sheet.widths[static_cast<size_t>(s.column)] <= 0)
                continue;
            cols_.push_back({&s, x});
            if (s.column == 11)
                col11End_ = x + 40;
            x += s.advance;
        }
        // Where column 11 starts when it is hidden: after column 10.
        if (col11End_ < 0)
            col11End_ = x + 40;
        sollX_ = ov_journalPrintSollX(sheet.widths);
        pages_.emplace_back();
    }

    std::vector<std::vector<ovJournalPrintOp>> run()
    {
        for (const ovJournalPrintRow &r : sheet_.rows)
            row(r);
        totals();
        return std::move(pages_);
    }

private:
    std::vector<ovJournalPrintOp> &ops() { return pages_.back(); }

    void text(double x, double y, double w, double h, const QString &t, int align,
              ovJournalPrintOp::Font font = ovJournalPrintOp::Row)
    {
        ovJournalPrintOp op;
        op.kind = ovJournalPrintOp::Text;
        op.rect = QRectF(x, y, w, h);
        op.colour = black;
        op.text = t;
        op.align = align;
        op.font = font;
        ops().push_back(std::move(op));
    }
    void baseline(double x, double y, const QString &t, ovJournalPrintOp::Font font)
    {
        ovJournalPrintOp op;
        op.kind = ovJournalPrintOp::BaselineText;
        op.rect = QRectF(x, y, 0, 0);
        op.colour = black;
        op.text = t;
        op.font = font;
        ops().push_back(std::move(op));
    }
    void fill(double x, double y, double w, double h, const QColor &c, bool frame = false)
    {
        ovJournalPrintOp op;
        op.kind = ovJournalPrintOp::Fill;
        op.rect = QRectF(x, y, w, h);
        op.colour = c;
        ops().push_back(op);
        if (frame) {
            op.kind = ovJournalPrintOp::Frame;
            op.colour = grey;
            ops().push_back(op);
        }
    }
    void line(double x1, double y1, double x2, double y2, const QColor &c = grey)
    {
        ovJournalPrintOp op;
        op.kind = ovJournalPrintOp::Line;
        op.line = QLineF(x1, y1, x2, y2);
        op.colour = c;
        ops().push_back(std::move(op));
    }

    // Vertical lines of one row line at y.
    void grid(int y)
    {
        line(10, y, 10, y + lineH);
        for (const Placed &p : cols_)
            if (p.spec->column <= 11)
                line(p.x + p.spec->advance, y, p.x + p.spec->advance, y + lineH);
        line(pageRight, y, pageRight, y + lineH);
    }

    void header(int y, int page)
    {
        if (y == 20) {
            baseline(10, y, QString::asprintf("FKN: %06d", sheet_.fkn), ovJournalPrintOp::Header);
            const QString zr =
                sheet_.monthTo != 0
                    ? QString::asprintf("Zeitraum: %02d-%02d/%04d", sheet_.monthFrom, sheet_.monthTo, sheet_.year)
                    : QString::asprintf("Zeitraum: %02d/%04d", sheet_.monthFrom, sheet_.year);
            baseline(80, y, zr, ovJournalPrintOp::Header);
            baseline(250, y, sheet_.title, ovJournalPrintOp::HeaderBold);
            baseline(490, y, sheet_.today, ovJournalPrintOp::Header);
            baseline(558, y, QString::asprintf("Seite: %3d", page), ovJournalPrintOp::Header);
        }
        fill(10, y + 5, 585, 15, headerBand, true);
        for (const Placed &p : cols_) {
            const int off = p.spec->align == L ? 2 : 0;
            text(p.x + off, y + 9, p.spec->headWidth, 15, sheet_.headers[static_cast<size_t>(p.spec->column)],
                 p.spec->align);
        }
        for (const Placed &p : cols_)
            if (p.spec->column <= 10)
                line(p.x + p.spec->advance, y + 5, p.x + p.spec->advance, y + 20);
        line(col11End_, y + 5, col11End_, y + 20);
    }

    void startPage()
    {
        if (page_ > 0) {
            line(10, y_, pageRight, y_);
            pages_.emplace_back();
        }
        ++page_;
        y_ = 20;
        header(y_, page_);
        y_ = 40;
        band_ = false;
    }

    // The lines of a text in width w: one when it fits, else its words
    // gathered while they fit (the first line may stay empty when the first
    // word alone is wider).
    std::vector<QString> wrap(const QString &t, double w) const
    {
        if (sheet_.textWidth(t) <= w)
            return {t};
        std::vector<QString> lines;
        QString cur;
        for (const QString &word : t.split(u' ', Qt::SkipEmptyParts)) {
            if (sheet_.textWidth(cur + word) > w) {
                lines.push_back(cur);
                cur.clear();
            }
            cur += word + u' ';
        }
        if (!cur.isEmpty())
            lines.push_back(cur);
        return lines;
    }

    void row(const ovJournalPrintRow &r)
    {
        const Placed *textCol = nullptr;
        for (const Placed &p : cols_)
            if (p.spec->column == OVJ_COL_TEXT)
                textCol = &p;
        const QString &t = r.texts[OVJ_COL_TEXT];
        const double w = textCol ? 590 - textCol->x : 0;
        const std::vector<QString> lines = textCol ? wrap(t, w) : std::vector<QString>{};

        // a.
        if (page_ == 0)
            startPage();
        else if (y_ > pageBottom ||
                 (sheet_.textWidth(t) > 136 && y_ + static_cast<int>(lines.size()) * lineH > pageBottom))
            startPage();
        // b - d.
        if (band_)
            fill(10, y_, 585, lineH, rowBand);
        grid(y_);
        if (r.heading) {
            fill(10, y_, 585, lineH, headingBand);
            band_ = true;
        }
        // e.
        for (const Placed &p : cols_) {
            const int c = p.spec->column;
            if (c > OVJ_COL_BELEG)
                continue;
            QString s = r.texts[static_cast<size_t>(c)];
            if (c == OVJ_COL_KONTO || c == OVJ_COL_GKONTO)
                s = s.simplified();
            if (c == OVJ_COL_SOLL || c == OVJ_COL_HABEN)
                s.replace(u'.', u',');
            text(p.x + p.spec->offset, y_ + 2, p.spec->width, lineH, s, p.spec->align);
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                band_ = !band_;
                y_ += lineH;
                if (band_)
                    fill(10, y_, 585, lineH, rowBand);
                grid(y_);
            }
            text(textCol->x + 2, y_ + 2, w, lineH, lines[i], L);
        }
        // f.
        band_ = !band_;
        y_ += lineH;
    }

    void totalsGrid(bool wide)
    {
        for (int x : {10, sollX_, sollX_ + 60, sollX_ + 120, pageRight})
            line(x, y_, x, y_ + lineH);
        if (wide)
            line(sollX_ + 180, y_, sollX_ + 180, y_ + lineH);
    }
    void amount(int x, int index)
    {
        QString s = sheet_.totals[static_cast<size_t>(index)];
        s.replace(u'.', u',');
        text(x, y_ + 2, 58, lineH, s, R);
    }
    void nextTotalsLine()
    {
        band_ = !band_;
        y_ += lineH;
        if (band_)
            fill(10, y_, 585, lineH, rowBand);
    }

    void totals()
    {
        const int S = sollX_;
        // a.
        line(10, y_, pageRight, y_);
        y_ += lineH;
        band_ = false;
        line(10, y_, pageRight, y_);
        // b.
        totalsGrid(false);
        amount(S, 0);
        amount(S + 60, 1);
        amount(S + 120, 2);
        line(S + 180, y_, S + 180, y_ + lineH, black);
        // c.
        nextTotalsLine();
        totalsGrid(false);
        text(S - 22, y_ + 2, 20, lineH, QStringLiteral("AB"), R);
        text(S + 122, y_ + 2, 20, lineH, QStringLiteral("EB"), L);
        amount(S, 3);
        amount(S + 60, 4);
        // d.
        nextTotalsLine();
        totalsGrid(false);
        amount(S, 5);
        amount(S + 60, 6);
        line(10, y_ + lineH, pageRight, y_ + lineH);
        // e.
        nextTotalsLine();
        totalsGrid(true);
        text(S - 52, y_ + 2, 50, lineH, QStringLiteral("Gesamt"), R);
        amount(S, 7);
        amount(S + 60, 8);
        amount(S + 120, 9);
        line(10, y_, pageRight, y_);
        line(10, y_ + lineH, pageRight, y_ + lineH);
    }

    const ovJournalPrintSheet &sheet_;
    std::vector<Placed> cols_;
    int col11End_ = -1;
    int sollX_ = 0;
    std::vector<std::vector<ovJournalPrintOp>> pages_;
    int page_ = 0;
    int y_ = 20;
    bool band_ = false;
};

} // namespace

int ov_journalPrintSollX(const std::array<int, OVJ_COLUMNS> &widths)
{
    int x = 10;
    for (const ColumnSpec &s : specs)
        if (s.column < OVJ_COL_SOLL && widths[static_cast<size_t>(s.column)] > 0)
            x += s.advance;
    return x;
}

std::vector<std::vector<ovJournalPrintOp>> ov_journalPrintLayout(const ovJournalPrintSheet &sheet)
{
    return Pages(sheet).run();
}
