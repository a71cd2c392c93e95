// Page layout of the journal's printout: page header, column header band,
// one line of 12 units per row (more where the text wraps), alternate
// bands, grid lines and the totals block below the last row.
#include "journal/ov_journal_print.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// A printed column as laid out for the sheet: its designed sizes, widened
// where a text of the column needs more at the print font.
struct Placed {
    const ColumnSpec *spec;
    int x;
    int advance;
    int width;     // row text (0: the text column)
    int headWidth;
};

// The text a row prints in column c, taken out of the row: a text the row
// alone holds is changed where it is, not copied.
QString takeCellText(ovJournalPrintRow &r, int c)
{
    QString s = std::move(r.texts[static_cast<size_t>(c)]);
    if (c == OVJ_COL_KONTO || c == OVJ_COL_GKONTO)
        s = std::move(s).simplified();
    // Every amount with a decimal comma.
    if (c == OVJ_COL_SKONTO || c == OVJ_COL_SOLL || c == OVJ_COL_HABEN)
        s.replace(u'.', u',');
    return s;
}

QString totalText(const QString &t)
{
    QString s = t;
    s.replace(u'.', u',');
    return s;
}

// Room on the right of a text in its cell.
constexpr int padding = 2;
// The text column keeps at least this much of the line.
constexpr int leastText = 100;

template <class Fn>
void forEachRow(const ovJournalPrintSheet &sheet, unsigned columns, size_t from, size_t to, Fn &&fn);

// Hands each row of the sheet to fn, in order, as a row of its own that fn
// may take its texts from; of rows made one at a time only the texts of
// columns are asked for.
template <class Fn>
void forEachRow(const ovJournalPrintSheet &sheet, unsigned columns, Fn &&fn)
{
    if (!sheet.rowAt) {
        for (ovJournalPrintRow r : sheet.rows)
            fn(r);
        return;
    }
    forEachRow(sheet, columns, 0, sheet.rowCount, fn);
}

// The same for the rows from..to-1 of a sheet whose rows are made one at a
// time.
template <class Fn>
void forEachRow(const ovJournalPrintSheet &sheet, unsigned columns, size_t from, size_t to, Fn &&fn)
{
    for (size_t i = from; i < to; ++i) {
        ovJournalPrintRow r = sheet.rowAt(i, columns);
        fn(r);
    }
}

// From how many rows the cells are measured on two threads and the rows for
// the pages made on a thread of their own, where the sheet allows it.
constexpr size_t asideFrom = 2000;
// The least rows of a third or fourth part of the widths' pass.
constexpr size_t partRows = 10000;

// Texts of one after another, kept in the order they came and read back in
// that order, once: each an ISO-8859-1 length byte and its characters in
// blocks of 64 KiB, a block let go as soon as it is read. Dates, accounts,
// amounts and Belege are a few characters each, so the cells of 300,000
// rows take some 10-20 MB instead of a string on the heap each. A text longer
// than a length byte holds or with a character beyond ISO-8859-1 waits
// whole beside.
class KeptTexts {
public:
    void put(const QString &t)
    {
        const qsizetype n = t.size();
        bool narrow = n < wideMark;
        for (qsizetype i = 0; narrow && i < n; ++i)
            narrow = t[i].unicode() <= 0xFF;
        if (!narrow) {
            room(1).push_back(static_cast<char>(wideMark));
            wide_.push_back(t);
            return;
        }
        std::string &b = room(static_cast<size_t>(n) + 1);
        b.push_back(static_cast<char>(n));
        for (QChar c : t)
            b.push_back(static_cast<char>(c.unicode()));
    }
    QString take()
    {
        while (at_ == blocks_.front().size()) {
            blocks_.pop_front(); // read: its memory goes back now
            at_ = 0;
        }
        const std::string &b = blocks_.front();
        const auto n = static_cast<unsigned char>(b[at_++]);
        if (n == wideMark) {
            QString t = std::move(wide_.front());
            wide_.pop_front();
            return t;
        }
        const char *from = b.data() + at_;
        at_ += n;
        return n ? QString::fromLatin1(from, n) : QString();
    }

private:
    static constexpr unsigned wideMark = 255;
    static constexpr size_t blockBytes = 64 * 1024;

    std::string &room(size_t n)
    {
        if (blocks_.empty() || blocks_.back().size() + n > blocks_.back().capacity()) {
            blocks_.emplace_back();
            blocks_.back().reserve(blockBytes);
        }
        return blocks_.back();
    }

    std::deque<std::string> blocks_;
    size_t at_ = 0;
    std::deque<QString> wide_;
};

// The measured cells of a sheet's rows as the widths pass made and measured
// them, for the pages pass of a sheet whose rows are made once: each part of
// the rows (measured on a thread of its own) in a store of its own.
struct KeptRows {
    std::vector<int> columns; // in the order each row's cells are kept
    std::vector<size_t> from; // the first row of each part, in order
    std::deque<KeptTexts> parts;
    size_t at = 0; // the part the rows are read from

    // Puts the kept cells of row i into r; the rows are asked for in order.
    void fill(size_t i, ovJournalPrintRow &r)
    {
        while (at + 1 < from.size() && i >= from[at + 1])
            ++at;
        KeptTexts &texts = parts[at];
        for (int c : columns)
            r.texts[static_cast<size_t>(c)] = texts.take();
    }
};

constexpr unsigned bit(int column) { return 1u << column; }

// The printed columns from x 10: every column as wide as its longest text
// (header, rows and, under Soll and Haben, the totals) and at least as the
// spec; the text column takes the rest. Should the widened columns leave
// the text column less than leastText, the Beleg column gives back what it
// gained and its texts wrap in the cell.
// With keep (rows made one at a time), the measured cells are kept there
// for the pages pass.
std::vector<Placed> placeColumns(const ovJournalPrintSheet &sheet, int *saldoWidth, KeptRows *keep = nullptr)
{
    std::array<double, OVJ_COLUMNS> need{};
    for (const ColumnSpec &s : specs)
        need[static_cast<size_t>(s.column)] = sheet.textWidth(sheet.headers[static_cast<size_t>(s.column)]);
    // Only the printed columns: a hidden one's texts take no room, and the
    // text column takes what is left whatever its texts.
    const auto &cellWidth = sheet.cellWidth ? sheet.cellWidth : sheet.textWidth;
    std::vector<int> measured;
    unsigned columns = 0;
    for (const ColumnSpec &s : specs)
        if (s.column != OVJ_COL_TEXT && sheet.widths[static_cast<size_t>(s.column)] > 0) {
            measured.push_back(s.column);
            columns |= bit(s.column);
        }
    if (keep)
        keep->columns = measured;
    const auto measure = [&](const auto &width, std::array<double, OVJ_COLUMNS> &widest, KeptTexts *kept) {
        return [&, kept](ovJournalPrintRow &r) {
            for (int c : measured) {
                QString t = takeCellText(r, c);
                widest[static_cast<size_t>(c)] = std::max(widest[static_cast<size_t>(c)], width(t));
                if (kept)
                    kept->put(t);
            }
        };
    };
    // A long list is measured in parts, each but the first on a thread of
    // its own: making and measuring the rows' texts is a good part of a long
    // print, and nothing else can start before the columns' widths are
    // known. Two parts from asideFrom rows, up to four of at least
    // partRows as the cores allow: a thread's measuring painter sets up
    // fonts of its own, which a short list does not win back.
    size_t parts = 1;
    if (sheet.rowAt && sheet.cellWidthAside && sheet.rowCount >= asideFrom)
        parts = std::clamp<size_t>(std::min<size_t>(sheet.rowCount / partRows, std::thread::hardware_concurrency()), 2, 4);
    const size_t total = sheet.rowAt ? sheet.rowCount : 0;
    std::vector<size_t> from(parts);
    for (size_t k = 0; k < parts; ++k)
        from[k] = total * k / parts;
    if (keep) {
        keep->from = from;
        keep->parts.resize(parts);
    }
    std::vector<std::array<double, OVJ_COLUMNS>> asideNeed(parts);
    std::vector<std::thread> aside;
    for (size_t k = 1; k < parts; ++k)
        aside.emplace_back([&, k] {
            const std::function<double(const QString &)> width = sheet.cellWidthAside();
            const size_t to = k + 1 < parts ? from[k + 1] : total;
            forEachRow(sheet, columns, from[k], to, measure(width, asideNeed[k], keep ? &keep->parts[k] : nullptr));
        });
    if (sheet.rowAt)
        forEachRow(sheet, columns, 0, parts > 1 ? from[1] : total,
                   measure(cellWidth, need, keep ? &keep->parts[0] : nullptr));
    else
        forEachRow(sheet, columns, measure(cellWidth, need, nullptr));
    for (size_t k = 1; k < parts; ++k) {
        aside[k - 1].join();
        for (size_t c = 0; c < need.size(); ++c)
            need[c] = std::max(need[c], asideNeed[k][c]);
    }
    double saldo = 0;
    for (int i : {0, 3, 5, 7})
        need[OVJ_COL_SOLL] = std::max(need[OVJ_COL_SOLL], sheet.textWidth(totalText(sheet.totals[static_cast<size_t>(i)])));
    for (int i : {1, 4, 6, 8})
        need[OVJ_COL_HABEN] = std::max(need[OVJ_COL_HABEN], sheet.textWidth(totalText(sheet.totals[static_cast<size_t>(i)])));
    for (int i : {2, 9})
        saldo = std::max(saldo, sheet.textWidth(totalText(sheet.totals[static_cast<size_t>(i)])));
    *saldoWidth = std::max(58, static_cast<int>(std::ceil(saldo)) + padding);

    std::vector<Placed> cols;
    int x = 10;
    for (const ColumnSpec &s : specs) {
        if (sheet.widths[static_cast<size_t>(s.column)] <= 0)
            continue;
        Placed p{&s, x, s.advance, s.width, s.headWidth};
        if (s.column != OVJ_COL_TEXT) {
            // The text starts at the column's designed offset and keeps the padding on
            // its right; the row's and the header's boxes grow with it.
            const int wider = std::max(0, s.offset + static_cast<int>(std::ceil(need[static_cast<size_t>(s.column)])) +
                                              padding - s.advance);
            p.advance += wider;
            p.width += wider;
            p.headWidth += wider;
        }
        cols.push_back(p);
        x += p.advance;
    }
    int textX = x;
    if (590 - textX < leastText) {
        for (Placed &p : cols) {
            if (p.spec->column != OVJ_COL_BELEG)
                continue;
            const int back = std::min(p.advance - p.spec->advance, leastText - (590 - textX));
            p.advance -= back;
            p.width -= back;
            p.headWidth -= back;
            textX -= back;
        }
        x = 10;
        for (Placed &p : cols) {
            p.x = x;
            x += p.advance;
        }
    }
    return cols;
}

// The rows of a sheet made on a thread of its own, a batch at a time and a
// few batches ahead of the one that lays them out: making a row's texts is
// half of the layout's work, which the drawing and the compression of the
// pages wait for.
class RowFeed {
public:
    // The rows' other cells from kept, where set.
    RowFeed(const ovJournalPrintSheet &sheet, unsigned columns, KeptRows *kept)
        : sheet_(sheet), columns_(columns), kept_(kept), thread_([this] { make(); })
    {
    }
    ~RowFeed()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        room_.notify_one();
        thread_.join();
    }
    RowFeed(const RowFeed &) = delete;
    RowFeed &operator=(const RowFeed &) = delete;

    // Hands each row to fn, in order.
    template <class Fn>
    void each(Fn &&fn)
    {
        std::vector<ovJournalPrintRow> batch;
        for (size_t handed = 0; handed < sheet_.rowCount; handed += batch.size()) {
            batch.clear();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !batches_.empty(); });
                batch.swap(batches_.front());
                batches_.pop_front();
            }
            room_.notify_one();
            for (ovJournalPrintRow &r : batch)
                fn(r);
        }
    }

private:
    static constexpr size_t batchRows = 256;
    static constexpr size_t batchesAhead = 4;

    void make()
    {
        for (size_t from = 0; from < sheet_.rowCount; from += batchRows) {
            std::vector<ovJournalPrintRow> batch;
            batch.reserve(batchRows);
            for (size_t i = from; i < std::min(sheet_.rowCount, from + batchRows); ++i) {
                batch.push_back(sheet_.rowAt(i, columns_));
                if (kept_)
                    kept_->fill(i, batch.back());
            }
            std::unique_lock<std::mutex> lock(mutex_);
            room_.wait(lock, [this] { return batches_.size() < batchesAhead || stop_; });
            if (stop_)
                return;
            batches_.push_back(std::move(batch));
            ready_.notify_one();
        }
    }

    const ovJournalPrintSheet &sheet_;
    const unsigned columns_;
    KeptRows *const kept_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::deque<std::vector<ovJournalPrintRow>> batches_;
    bool stop_ = false;
    std::thread thread_;
};

class Pages {
public:
    using PageFn = std::function<void(std::vector<ovJournalPrintOp> &page)>;

    Pages(const ovJournalPrintSheet &sheet, const PageFn &done) : sheet_(sheet), done_(done)
    {
        if (sheet.rowAt && sheet.rowsOnce)
            kept_ = std::make_unique<KeptRows>();
        cols_ = placeColumns(sheet, &saldoWidth_, kept_.get());
        int x = 10;
        for (const Placed &p : cols_) {
            if (p.spec->column == OVJ_COL_BELEG)
                col11End_ = p.x + p.advance;
            if (p.spec->column == OVJ_COL_SOLL)
                sollX_ = p.x;
            if (p.spec->column == OVJ_COL_HABEN) {
                habenX_ = p.x;
                saldoX_ = p.x + p.advance;
            }
            if (p.spec->column != OVJ_COL_TEXT)
                x = p.x + p.advance;
        }
        // Where column 11 ends when it is hidden: 40 after column 10.
        if (col11End_ < 0)
            col11End_ = x + 40;
        if (sheet.rowLines) {
            auto xs = std::make_shared<std::vector<int>>(1, 10);
            for (const Placed &p : cols_)
                if (p.spec->column <= 11)
                    xs->push_back(p.x + p.advance);
            xs->push_back(pageRight);
            gridXs_ = std::move(xs);
        }
    }

    void run()
    {
        // The printed columns' texts, and the text column's also where it is
        // hidden: a long text still starts a new page. Of rows made once,
        // the text column's alone: the others are those the widths pass kept.
        unsigned columns = bit(OVJ_COL_TEXT);
        if (!kept_)
            for (const Placed &p : cols_)
                columns |= bit(p.spec->column);
        if (sheet_.rowAt && sheet_.rowsAside && sheet_.rowCount >= asideFrom) {
            RowFeed(sheet_, columns, kept_.get()).each([this](ovJournalPrintRow &r) { row(r); });
        } else {
            size_t i = 0;
            forEachRow(sheet_, columns, [this, &i](ovJournalPrintRow &r) {
                if (kept_)
                    kept_->fill(i++, r);
                row(r);
            });
        }
        kept_.reset();
        totals();
        done_(page_ops_);
    }

private:
    std::vector<ovJournalPrintOp> &ops() { return page_ops_; }

    // Each step is made in its place in the page's list, whose room is
    // kept from page to page.
    void text(double x, double y, double w, double h, QString t, int align,
              ovJournalPrintOp::Font font = ovJournalPrintOp::Row)
    {
        ovJournalPrintOp &op = ops().emplace_back();
        op.kind = ovJournalPrintOp::Text;
        op.rect = QRectF(x, y, w, h);
        op.colour = black;
        op.text = std::move(t);
        op.align = align;
        op.font = font;
    }
    void baseline(double x, double y, const QString &t, ovJournalPrintOp::Font font)
    {
        ovJournalPrintOp &op = ops().emplace_back();
        op.kind = ovJournalPrintOp::BaselineText;
        op.rect = QRectF(x, y, 0, 0);
        op.colour = black;
        op.text = t;
        op.font = font;
    }
    void fill(double x, double y, double w, double h, const QColor &c, bool frame = false)
    {
        {
            ovJournalPrintOp &op = ops().emplace_back();
            op.kind = ovJournalPrintOp::Fill;
            op.rect = QRectF(x, y, w, h);
            op.colour = c;
        }
        if (frame) {
            ovJournalPrintOp &op = ops().emplace_back();
            op.kind = ovJournalPrintOp::Frame;
            op.rect = QRectF(x, y, w, h);
            op.colour = grey;
        }
    }
    void line(double x1, double y1, double x2, double y2, const QColor &c = grey)
    {
        ovJournalPrintOp &op = ops().emplace_back();
        op.kind = ovJournalPrintOp::Line;
        op.line = QLineF(x1, y1, x2, y2);
        op.colour = c;
    }

    // Vertical lines of one row line at y.
    void grid(int y)
    {
        if (gridXs_) {
            ovJournalPrintOp &op = ops().emplace_back();
            op.kind = ovJournalPrintOp::RowLines;
            op.rect = QRectF(0, y, 0, lineH);
            op.colour = grey;
            op.xs = gridXs_;
            return;
        }
        line(10, y, 10, y + lineH);
        for (const Placed &p : cols_)
            if (p.spec->column <= 11)
                line(p.x + p.advance, y, p.x + p.advance, y + lineH);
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
            text(p.x + off, y + 9, p.headWidth, 15, sheet_.headers[static_cast<size_t>(p.spec->column)],
                 p.spec->align);
        }
        for (const Placed &p : cols_)
            if (p.spec->column <= 10)
                line(p.x + p.advance, y + 5, p.x + p.advance, y + 20);
        line(col11End_, y + 5, col11End_, y + 20);
    }

    void startPage()
    {
        if (page_ > 0) {
            line(10, y_, pageRight, y_);
            done_(page_ops_);
            page_ops_.clear();
        }
        ++page_;
        y_ = 20;
        header(y_, page_);
        y_ = 40;
        band_ = false;
    }

    // The lines of a text of width tw in width w: one when it fits, else its
    // words gathered while they fit (the first line may stay empty when the
    // first word alone is wider).
    std::vector<QString> wrap(const QString &t, double tw, double w) const
    {
        if (tw <= w)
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

    // A text cut into pieces of width w at character boundaries (a Beleg
    // wider than its column).
    std::vector<QString> pieces(const QString &t, double w) const
    {
        if (sheet_.textWidth(t) <= w)
            return {t};
        std::vector<QString> out;
        QString cur;
        for (QChar c : t) {
            if (!cur.isEmpty() && sheet_.textWidth(cur + c) > w) {
                out.push_back(cur);
                cur.clear();
            }
            cur += c;
        }
        if (!cur.isEmpty())
            out.push_back(cur);
        return out;
    }

    void row(ovJournalPrintRow &r)
    {
        const Placed *textCol = nullptr;
        const Placed *belegCol = nullptr;
        for (const Placed &p : cols_) {
            if (p.spec->column == OVJ_COL_TEXT)
                textCol = &p;
            if (p.spec->column == OVJ_COL_BELEG)
                belegCol = &p;
        }
        const QString &t = r.texts[OVJ_COL_TEXT];
        // Measured once: it decides the wrap and whether a long text starts
        // a new page.
        const double tw = sheet_.textWidth(t);
        const double w = textCol ? 590 - textCol->x : 0;
        const std::vector<QString> lines = textCol ? wrap(t, tw, w) : std::vector<QString>{};
        const std::vector<QString> beleg =
            belegCol ? pieces(takeCellText(r, OVJ_COL_BELEG), belegCol->width) : std::vector<QString>{};
        const size_t count = std::max(lines.size(), beleg.size());

        // a.
        if (page_ == 0)
            startPage();
        else if (y_ > pageBottom || ((tw > 136 || beleg.size() > 1) && y_ + static_cast<int>(count) * lineH > pageBottom))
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
            if (c >= OVJ_COL_BELEG)
                continue;
            text(p.x + p.spec->offset, y_ + 2, p.width, lineH, takeCellText(r, c), p.spec->align);
        }
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                band_ = !band_;
                y_ += lineH;
                if (band_)
                    fill(10, y_, 585, lineH, rowBand);
                grid(y_);
            }
            if (i < beleg.size())
                text(belegCol->x + belegCol->spec->offset, y_ + 2, belegCol->width, lineH, beleg[i],
                     belegCol->spec->align);
            if (i < lines.size())
                text(textCol->x + 2, y_ + 2, w, lineH, lines[i], L);
        }
        // f.
        band_ = !band_;
        y_ += lineH;
    }

    void totalsGrid(bool wide)
    {
        for (int x : {10, sollX_, habenX_, saldoX_, pageRight})
            line(x, y_, x, y_ + lineH);
        if (wide)
            line(saldoEnd(), y_, saldoEnd(), y_ + lineH);
    }
    int saldoEnd() const { return saldoX_ + saldoWidth_ + 2; }
    void amount(int x, int width, int index)
    {
        text(x, y_ + 2, width, lineH, totalText(sheet_.totals[static_cast<size_t>(index)]), R);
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
        const int H = habenX_;
        const int sollW = H - S - 2;
        const int habenW = saldoX_ - H - 2;
        // a.
        line(10, y_, pageRight, y_);
        y_ += lineH;
        band_ = false;
        line(10, y_, pageRight, y_);
        // b.
        totalsGrid(false);
        amount(S, sollW, 0);
        amount(H, habenW, 1);
        amount(saldoX_, saldoWidth_, 2);
        line(saldoEnd(), y_, saldoEnd(), y_ + lineH, black);
        // c.
        nextTotalsLine();
        totalsGrid(false);
        text(S - 22, y_ + 2, 20, lineH, QStringLiteral("AB"), R);
        text(saldoX_ + 2, y_ + 2, 20, lineH, QStringLiteral("EB"), L);
        amount(S, sollW, 3);
        amount(H, habenW, 4);
        // d.
        nextTotalsLine();
        totalsGrid(false);
        amount(S, sollW, 5);
        amount(H, habenW, 6);
        line(10, y_ + lineH, pageRight, y_ + lineH);
        // e.
        nextTotalsLine();
        totalsGrid(true);
        text(S - 52, y_ + 2, 50, lineH, QStringLiteral("Gesamt"), R);
        amount(S, sollW, 7);
        amount(H, habenW, 8);
        amount(saldoX_, saldoWidth_, 9);
        line(10, y_, pageRight, y_);
        line(10, y_ + lineH, pageRight, y_ + lineH);
    }

    const ovJournalPrintSheet &sheet_;
    std::unique_ptr<KeptRows> kept_; // the measured cells of rows made once
    std::shared_ptr<const std::vector<int>> gridXs_; // a row's lines as one step, where the sheet asks
    std::vector<Placed> cols_;
    int col11End_ = -1;
    int sollX_ = 158, habenX_ = 218, saldoX_ = 278, saldoWidth_ = 58;
    const PageFn &done_;
    // The page being laid out.
    std::vector<ovJournalPrintOp> page_ops_;
    int page_ = 0;
    int y_ = 20;
    bool band_ = false;
};

} // namespace

int ov_journalPrintSollX(const ovJournalPrintSheet &sheet)
{
    int saldoWidth = 0;
    for (const Placed &p : placeColumns(sheet, &saldoWidth))
        if (p.spec->column == OVJ_COL_SOLL)
            return p.x;
    return 10;
}

std::vector<std::vector<ovJournalPrintOp>> ov_journalPrintLayout(const ovJournalPrintSheet &sheet)
{
    std::vector<std::vector<ovJournalPrintOp>> pages;
    ov_journalPrintPages(sheet, [&pages](std::vector<ovJournalPrintOp> &page) { pages.push_back(std::move(page)); });
    return pages;
}

void ov_journalPrintPages(const ovJournalPrintSheet &sheet,
                          const std::function<void(std::vector<ovJournalPrintOp> &page)> &page)
{
    Pages(sheet, page).run();
}
