// Drawing the printout's steps. A text in a box goes through the layout the
// painter's drawText makes for it (one line, left-aligned, the box's
// alignment applied to the line, clipped to the box only where it does not
// fit); made once for a text that comes again, it leaves the same steps in
// the printer's output. On a painter, texts drawText would first rewrite
// (line breaks, tabs) and texts that need the clip are left to drawText
// itself; into the journal's own PDF they are laid out as drawText lays
// them out.
#include "journal/kelq_ov_print_painter.h"

#include "base/kel_amount.h"
#include "ui/kelq_page_pdf.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

// Set by tests to compare the texts put together with those laid out whole.
std::atomic<bool> wholeTexts{false};

} // namespace

QPointF ov_journalPrintScale(int width, int height)
{
    return {kel_amount_trunc(2, width / 595.0), kel_amount_trunc(2, height / 842.0)};
}

namespace {

// The pages laid out and not yet drawn, handed from the thread that lays
// them out to the one that draws them. Six at most: a page's steps are
// some hundred kilobytes, and enough of them wait that the drawing goes on
// while the layout waits for its turn on the cores.
class PageQueue {
public:
    void put(std::vector<ovJournalPrintOp> &page)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return pages_.size() < 6 || stopped_; });
        if (stopped_) {
            page.clear();
            return;
        }
        pages_.emplace_back();
        pages_.back().swap(page);
        // The list of a page drawn before, its room kept (a page's list
        // grows to some thousand steps), its steps for the caller to drop.
        if (!spare_.empty()) {
            page.swap(spare_.back());
            spare_.pop_back();
        }
        ready_.notify_one();
    }
    // The next page into page; false once the last was taken. The page
    // drawn before goes back with its steps, which the thread that lays
    // out drops: it has time to spare, the drawing has not.
    bool take(std::vector<ovJournalPrintOp> &page)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (page.capacity() > 0 && spare_.size() < 2)
                spare_.push_back(std::move(page));
        }
        page.clear();
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !pages_.empty() || ended_; });
        if (pages_.empty())
            return false;
        page.swap(pages_.front());
        pages_.pop_front();
        room_.notify_one();
        return true;
    }
    // No more pages come.
    void end()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        ready_.notify_one();
    }
    // The drawing ended early: what is put is dropped.
    void stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        pages_.clear();
        room_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::deque<std::vector<ovJournalPrintOp>> pages_;
    std::vector<std::vector<ovJournalPrintOp>> spare_;
    bool ended_ = false, stopped_ = false;
};

} // namespace

int ov_journalPrintPdf(ovJournalPrintSheet sheet, const QPrinter &printer, kel_el_estack *st)
{
    // Laying out a page needs the widths of its texts, drawing it their
    // glyphs: each is a good half of a long print, so the pages are drawn
    // on a thread of their own while the next are laid out here. The two
    // share no font, layout or painter. The PDF lives on the drawing thread
    // from its start to its end: its fonts are that thread's, which go with
    // it.
    PageQueue queue;
    int result = 0;
    std::thread drawer([&] {
        const QPageLayout page = printer.pageLayout();
        const double unit = 72.0 / printer.resolution();
        kelqPagePdf pdf(QFile::encodeName(printer.outputFileName()).toStdString(), page.fullRectPoints().size(),
                        QPointF(page.paintRectPixels(printer.resolution()).topLeft()) * unit, unit);
        const QPointF scale = ov_journalPrintScale(printer.width(), printer.height());
        pdf.setScale(scale.x(), scale.y());
        if (pdf.open(st) != 0) {
            result = 1;
            queue.stop();
            return;
        }
        bool complete = true;
        {
            kelqOVPrintPainter draw(pdf, printer);
            // The row font's figures go into the PDF first, as the widths'
            // measuring takes them: the fonts keep their numbers.
            draw.cellWidth(QStringLiteral("0"));
            std::vector<ovJournalPrintOp> ops;
            for (bool first = true; queue.take(ops); first = false) {
                if (!first)
                    pdf.newPage();
                draw.drawPage(ops);
                if (!draw.complete()) {
                    queue.stop();
                    break;
                }
            }
            complete = draw.complete();
        }
        result = !complete ? 2 : pdf.finish(st) != 0 ? 1 : 0;
    });
    {
        kelqOVPrintPainter measure(printer);
        sheet.textWidth = [&measure](const QString &t) { return measure.textWidth(t); };
        sheet.cellWidth = [&measure](const QString &t) { return measure.cellWidth(t); };
        sheet.cellWidthAside = [&printer] {
            auto aside = std::make_shared<kelqOVPrintPainter>(printer);
            return std::function<double(const QString &)>(
                [aside](const QString &t) { return aside->cellWidth(t); });
        };
        sheet.rowsAside = true;
        sheet.rowLines = true;
        ov_journalPrintPages(sheet, [&queue](std::vector<ovJournalPrintOp> &ops) { queue.put(ops); });
        queue.end();
    }
    drawer.join();
    return result;
}

void ov_journalPrintSetWhole(bool whole)
{
    wholeTexts = whole;
}

QFont ov_journalPrintFont(ovJournalPrintOp::Font f)
{
    QFont font(QStringLiteral("helvetica"));
    font.setPointSize(f == ovJournalPrintOp::Row ? 6 : 7);
    font.setWeight(f == ovJournalPrintOp::HeaderBold ? QFont::Bold : QFont::Normal);
    return font;
}

namespace {

// How many texts of a font are kept laid out before the older half is let
// go: a page holds some 800 texts, most of them its own (amounts, Belege,
// booking texts); what comes again (dates, accounts, keys, the headers)
// comes again within a few pages. Measuring the column widths walks all
// rows first, so a text of its own is laid out once for the widths and
// once more on its page.
constexpr size_t keepTexts = 4096;

// A text laid out as the painter lays out a text in a box: its one line and
// the size drawText measures it by.
struct Laid {
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;
    // How its glyphs go into a PDF, once asked.
    mutable std::optional<kelqPagePdf::Text> learnt;
    Laid(const QString &t, const QFont &font, const QPaintDevice *device) : layout(t, font, device) {}
};

// Whether drawText would draw t otherwise than as one plain line: it turns
// line breaks and tabs into other characters first and takes U+009C as the
// separator of length variants.
bool plainLine(const QString &t)
{
    for (QChar c : t)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return true;
}

// Two generations of entries: a look-up that finds an entry of the older
// one takes it into the newer; when the newer is full, the older is let go.
template <class V>
class Kept {
public:
    V *find(const QString &key)
    {
        if (auto at = young_.find(key); at != young_.end())
            return &at->second;
        auto at = old_.find(key);
        if (at == old_.end())
            return nullptr;
        V value = std::move(at->second);
        old_.erase(at);
        return &put(key, std::move(value));
    }
    V &put(const QString &key, V value)
    {
        if (young_.size() >= keepTexts / 2) {
            old_ = std::move(young_);
            young_.clear();
        }
        return young_.emplace(key, std::move(value)).first->second;
    }

private:
    std::unordered_map<QString, V> young_, old_;
};

// Lays l out as one line at (0, 0), as long as its text: a text drawn in a
// box it fits.
QTextLine oneLine(QTextLayout &l)
{
    l.beginLayout();
    QTextLine line = l.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    l.endLayout();
    return line;
}

// The characters of amounts, dates, accounts and keys.
constexpr char16_t figureChars[] = u"0123456789,.-+/: ";

// A font that sets each of the figure characters on its own advance: no
// kerning between any two of them, no glyph made of two. A text of them
// then lays out as the sum of its characters, so its width and its glyphs
// come from one table instead of a layout of its own (the amounts of a
// long printout are each on one row only).
struct Figures {
    bool ok = false;
    QRawFont raw;
    quint32 glyph[128] = {};
    qreal advance[128] = {};
    qreal ascent = 0, height = 0;

    Figures(const QFont &font, const QPaintDevice *device)
    {
        auto laid = [](QTextLayout &l) {
            const QList<QGlyphRun> runs = oneLine(l).glyphRuns();
            return runs.size() == 1 ? runs.first() : QGlyphRun();
        };
        for (char16_t c : std::u16string_view(figureChars)) {
            QTextLayout l(QString(QChar(c)), font, device);
            const QGlyphRun run = laid(l);
            if (run.glyphIndexes().size() != 1)
                return;
            if (raw.isValid() && !(run.rawFont() == raw))
                return; // a character from a fallback font
            raw = run.rawFont();
            glyph[c] = run.glyphIndexes().first();
            advance[c] = raw.advancesForGlyphIndexes(run.glyphIndexes()).first().x();
            ascent = l.lineAt(0).ascent();
            height = l.lineAt(0).ascent() + l.lineAt(0).descent();
        }
        for (char16_t a : std::u16string_view(figureChars))
            for (char16_t b : std::u16string_view(figureChars)) {
                const QString t = QString(QChar(a)) + QChar(b);
                QTextLayout l(t, font, device);
                const QGlyphRun run = laid(l);
                const QList<quint32> g = run.glyphIndexes();
                const QList<QPointF> at = run.positions();
                if (g.size() != 2 || g[0] != glyph[a] || g[1] != glyph[b] || at[0].x() != 0 ||
                    at[1].x() != advance[a] || at[0].y() != ascent || at[1].y() != ascent)
                    return;
            }
        ok = true;
    }

    // Whether t is made of figure characters only.
    bool holds(const QString &t) const
    {
        if (!ok || t.isEmpty())
            return false;
        for (QChar c : t)
            if (!figure(c.unicode()))
                return false;
        return true;
    }
    bool figure(char16_t c) const { return c < 128 && glyph[c]; }
};

// Whether t may be put together from its runs (see Runs): Latin-1 letters,
// figures and the other printable characters, neither starting nor ending
// with a space (a line's width leaves trailing spaces out). Not the
// no-break space and the soft hyphen, which fonts draw with the glyphs of
// other characters.
bool composable(const QString &t)
{
    if (t.isEmpty() || t.front() == u' ' || t.back() == u' ' || wholeTexts)
        return false;
    for (QChar ch : t) {
        const char16_t c = ch.unicode();
        if (!((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFF && c != 0xAD)))
            return false;
    }
    return true;
}

// Calls fn(from, length, figures) for each run of t: the longest pieces of
// figure characters and of other characters. Where the two characters of a
// boundary between them are not set side by side unchanged (apart(a, b)
// false: "R-" is kerned), the run of other characters takes the figures
// that follow up to the next boundary of two figures, which the figure
// table sets apart always ("ER-" and "4711" of "ER-4711").
template <class Apart, class Fn>
void eachRun(const Figures &f, const QString &t, Apart &&apart, Fn &&fn)
{
    qsizetype from = 0;
    while (from < t.size()) {
        bool fig = f.figure(t[from].unicode());
        qsizetype end = from + 1;
        for (; end < t.size(); ++end) {
            const char16_t a = t[end - 1].unicode(), b = t[end].unicode();
            const bool next = f.figure(b);
            if (next == fig && (!fig || f.figure(a)))
                continue; // within a run
            if (next && f.figure(a))
                break; // two figures: always apart
            if (apart(a, b))
                break;
            fig = false; // the boundary stays within a run of other characters
        }
        fn(from, end - from, fig);
        from = end;
    }
}

// How many runs of letters each font keeps shaped before it starts anew:
// the words of a journal's texts and the letters of its Belege.
constexpr size_t keepRuns = 65536;

// Runs are looked up as pieces of their texts, without a copy of each.
struct ViewHash {
    using is_transparent = void;
    size_t operator()(QStringView v) const noexcept { return qHash(v); }
};
struct ViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};
template <class V>
using RunMap = std::unordered_map<QString, V, ViewHash, ViewEqual>;

} // namespace

struct kelqOVPrintPainter::Impl {
    QPainter *p = nullptr;     // the painter drawn on, or
    kelqPagePdf *pdf = nullptr; // the PDF drawn into, or neither: measures only
    const QPaintDevice *device = nullptr;
    const QFont fonts[3] = {ov_journalPrintFont(ovJournalPrintOp::Header),
                            ov_journalPrintFont(ovJournalPrintOp::HeaderBold),
                            ov_journalPrintFont(ovJournalPrintOp::Row)};
    // The fonts as the device takes them (the painter's font once set).
    QFont deviceFonts[3];
    Kept<std::unique_ptr<Laid>> laid[3];
    std::optional<QFontMetricsF> rowMetrics; // of the row font on the device
    std::optional<Figures> figures[3];       // of each font, for the PDF
    bool complete = true;

    // Texts put together from their runs. Booking texts and Belege differ
    // in their numbers but share their words and letters ("Zahlung
    // Rechnung 4711", "RE-4711"): shaped whole, each was shaped anew, and
    // that was half of a long print. Where a font sets the characters on
    // both sides of every boundary between two runs side by side unchanged
    // (no kerning between them, no glyph made of both: checked once per
    // pair, as the figure table checks its characters), such a text lays
    // out as its runs one after the other: the figure runs from the figure
    // table, each other run shaped once.
    struct RunShape {
        bool ok = false;
        qreal width = 0;
        QList<quint32> glyphs;
        QList<qreal> x;
    };
    RunMap<RunShape> runShapes[3]; // for drawing
    RunMap<qreal> runWidths[3];    // for measuring
    std::unordered_map<quint32, bool> setPairs[3];      // pairs set side by side
    std::unordered_map<quint32, bool> widePairs[3];     // pairs as wide as their two
    std::optional<QFontMetricsF> metrics[3];
    // A drawn text's glyphs and their places, the room kept from one text
    // to the next.
    std::vector<quint32> glyphBuf;
    std::vector<qreal> xBuf;

    explicit Impl(QPainter &painter) : p(&painter), device(painter.device()) {}
    Impl(kelqPagePdf *to, const QPaintDevice &on) : pdf(to), device(&on)
    {
        for (int k = 0; k < 3; ++k)
            deviceFonts[k] = QFont(fonts[k], &on);
    }

    const QFont &fontOf(int kind)
    {
        if (!p)
            return deviceFonts[kind];
        p->setFont(fonts[kind]);
        return p->font();
    }

    // The figure table of a kind of text, made at its first use; null
    // where the font does not set figures on their own advances.
    const Figures *figuresOf(int kind)
    {
        if (p)
            return nullptr;
        if (!figures[kind]) {
            figures[kind].emplace(fontOf(kind), device);
            if (figures[kind]->ok && pdf) {
                // Their characters learnt once: they are drawn without a
                // text beside them from now on.
                const Figures &f = *figures[kind];
                QGlyphRun run;
                QList<quint32> glyphs;
                QList<QPointF> at;
                QString all;
                for (char16_t c : std::u16string_view(figureChars)) {
                    glyphs.append(f.glyph[c]);
                    at.append(QPointF(0, 0));
                    all += QChar(c);
                }
                run.setRawFont(f.raw);
                run.setGlyphIndexes(glyphs);
                run.setPositions(at);
                if (pdf->learn({run}, all) != kelqPagePdf::Mapped)
                    figures[kind]->ok = false;
            }
        }
        return figures[kind]->ok ? &*figures[kind] : nullptr;
    }

    QFontMetricsF &metricsOf(int kind)
    {
        if (!metrics[kind])
            metrics[kind].emplace(fontOf(kind), device);
        return *metrics[kind];
    }

    // The width of a character alone as a line of its own.
    qreal charWidth(int kind, const Figures &f, char16_t c)
    {
        return f.figure(c) ? f.advance[c] : metricsOf(kind).horizontalAdvance(QString(QChar(c)));
    }

    // The width of t as the sum of its runs' widths; none where a boundary
    // between two of its runs is not as wide as its two characters alone.
    std::optional<qreal> runsWidth(int kind, const QString &t)
    {
        const Figures *f = composable(t) ? figuresOf(kind) : nullptr;
        if (!f)
            return std::nullopt;
        qreal width = 0;
        const auto apart = [&](char16_t a, char16_t b) { return widePair(kind, *f, a, b); };
        eachRun(*f, t, apart, [&](qsizetype from, qsizetype n, bool fig) {
            if (fig) {
                for (qsizetype i = from; i < from + n; ++i)
                    width += f->advance[t[i].unicode()];
                return;
            }
            const QStringView run = QStringView(t).mid(from, n);
            auto at = runWidths[kind].find(run);
            if (at == runWidths[kind].end()) {
                if (runWidths[kind].size() >= keepRuns)
                    runWidths[kind].clear();
                const QString text = run.toString();
                at = runWidths[kind].emplace(text, metricsOf(kind).horizontalAdvance(text)).first;
            }
            width += at->second;
        });
        return width;
    }

    bool widePair(int kind, const Figures &f, char16_t a, char16_t b)
    {
        const quint32 key = quint32(a) << 16 | b;
        auto at = widePairs[kind].find(key);
        if (at == widePairs[kind].end()) {
            const qreal pair = metricsOf(kind).horizontalAdvance(QString(QChar(a)) + QChar(b));
            at = widePairs[kind].emplace(key, pair == charWidth(kind, f, a) + charWidth(kind, f, b)).first;
        }
        return at->second;
    }

    // A run of letters laid out alone: one glyph run in the figures' font
    // on the figures' baseline, a glyph for each character; not ok
    // otherwise.
    const RunShape &runShape(int kind, const Figures &f, QStringView piece)
    {
        auto at = runShapes[kind].find(piece);
        if (at != runShapes[kind].end())
            return at->second;
        if (runShapes[kind].size() >= keepRuns)
            runShapes[kind].clear();
        const QString run = piece.toString();
        RunShape shape;
        QTextLayout layout(run, fontOf(kind), device);
        QTextOption option(Qt::AlignLeft);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        const QTextLine line = oneLine(layout);
        const QList<QGlyphRun> runs = line.glyphRuns();
        // One glyph for each character: what the PDF learns of a text drawn
        // from runs is then what it learns of the text laid out whole.
        if (runs.size() == 1 && runs.first().rawFont() == f.raw &&
            runs.first().glyphIndexes() == f.raw.glyphIndexesForString(run) &&
            runs.first().glyphIndexes().size() == run.size()) {
            shape.ok = true;
            shape.glyphs = runs.first().glyphIndexes();
            for (const QPointF &p : runs.first().positions()) {
                shape.x.append(p.x());
                shape.ok = shape.ok && p.y() == f.ascent;
            }
            shape.width = line.naturalTextWidth();
        }
        return runShapes[kind].emplace(run, std::move(shape)).first->second;
    }

    // Whether a and b laid out together give the glyphs of each alone, the
    // second at the first one's advance.
    bool setPair(int kind, const Figures &f, char16_t a, char16_t b)
    {
        const quint32 key = quint32(a) << 16 | b;
        auto at = setPairs[kind].find(key);
        if (at != setPairs[kind].end())
            return at->second;
        const auto alone = [&](char16_t c, quint32 &glyph, qreal &advance) {
            if (f.figure(c)) {
                glyph = f.glyph[c];
                advance = f.advance[c];
                return true;
            }
            const RunShape &s = runShape(kind, f, QString(QChar(c)));
            if (!s.ok || s.glyphs.size() != 1)
                return false;
            glyph = s.glyphs.first();
            advance = s.width;
            return true;
        };
        quint32 ga = 0, gb = 0;
        qreal aa = 0, ab = 0;
        bool same = alone(a, ga, aa) && alone(b, gb, ab);
        if (same) {
            const RunShape &both = runShape(kind, f, QString(QChar(a)) + QChar(b));
            same = both.ok && both.glyphs == QList<quint32>{ga, gb} && both.x.first() == 0 && both.x.last() == aa;
        }
        return setPairs[kind].emplace(key, same).first->second;
    }

    // The glyphs of t put together from its runs into glyphs, at their
    // places from the line's start (x; all on the figures' baseline), and
    // the line's width; none where a run or a boundary does not allow it.
    std::optional<qreal> runsGlyphs(int kind, const QString &t, std::vector<quint32> &glyphs, std::vector<qreal> &x)
    {
        const Figures *f = composable(t) ? figuresOf(kind) : nullptr;
        if (!f)
            return std::nullopt;
        glyphs.clear();
        x.clear();
        qreal pen = 0;
        bool ok = true;
        const auto apart = [&](char16_t a, char16_t b) { return setPair(kind, *f, a, b); };
        eachRun(*f, t, apart, [&](qsizetype from, qsizetype n, bool fig) {
            if (!ok)
                return;
            if (fig) {
                for (qsizetype i = from; i < from + n; ++i) {
                    glyphs.push_back(f->glyph[t[i].unicode()]);
                    x.push_back(pen);
                    pen += f->advance[t[i].unicode()];
                }
                return;
            }
            const RunShape &s = runShape(kind, *f, QStringView(t).mid(from, n));
            if (!s.ok) {
                ok = false;
                return;
            }
            for (qsizetype i = 0; i < s.glyphs.size(); ++i) {
                glyphs.push_back(s.glyphs[i]);
                x.push_back(pen + s.x[i]);
            }
            pen += s.width;
        });
        return ok ? std::optional<qreal>(pen) : std::nullopt;
    }

    // The width of a text of figures as its one line gives it: the sum of
    // its characters' advances, the spaces it ends in too.
    static qreal figureWidth(const Figures &f, const QString &t)
    {
        qreal width = 0;
        for (QChar c : t)
            width += f.advance[c.unicode()];
        return width;
    }

    // Draws a text of figures with its line's left end at x and its top at y.
    void drawFigures(const Figures &f, const QString &t, qreal x, qreal y, const QColor &c)
    {
        glyphBuf.clear();
        xBuf.clear();
        qreal pen = 0;
        for (QChar ch : t) {
            glyphBuf.push_back(f.glyph[ch.unicode()]);
            xBuf.push_back(pen);
            pen += f.advance[ch.unicode()];
        }
        pdf->drawChars(f.raw, glyphBuf.data(), xBuf.data(), static_cast<qsizetype>(glyphBuf.size()), f.ascent,
                       QPointF(x, y), c, nullptr);
    }

    // Whether t is laid out from the left: so set on the painter, or left
    // to the text, which holds no letter of a script written from the right.
    bool leftToRight(const QString &t) const
    {
        if (!p)
            return composable(t) || !t.isRightToLeft();
        return p->layoutDirection() == Qt::LeftToRight ||
               (p->layoutDirection() == Qt::LayoutDirectionAuto && !t.isRightToLeft());
    }

    // The layout of t at the font of kind, or null where drawText would not
    // draw it as one plain line.
    const Laid *laidOut(int kind, const QString &t)
    {
        if (std::unique_ptr<Laid> *hit = laid[kind].find(t))
            return hit->get();
        if (!plainLine(t))
            return nullptr;
        auto l = std::make_unique<Laid>(t, fontOf(kind), device);
        QTextOption option(Qt::AlignLeft);
        option.setTextDirection(p ? p->layoutDirection() : Qt::LeftToRight);
        l->layout.setTextOption(option);
        l->layout.setCacheEnabled(true);
        const QTextLine line = oneLine(l->layout);
        l->width = line.naturalTextWidth();
        l->height = line.ascent() + line.descent();
        return laid[kind].put(t, std::move(l)).get();
    }

    // Draws a laid-out line of text into the PDF, moved by origin; learnt
    // keeps how its glyphs go in for the next time.
    void drawLine(const QTextLine &line, const QString &text, QPointF origin, const QColor &c,
                  std::optional<kelqPagePdf::Text> *learnt)
    {
        const QList<QGlyphRun> runs = line.glyphRuns();
        std::optional<kelqPagePdf::Text> once;
        std::optional<kelqPagePdf::Text> &how = learnt ? *learnt : once;
        if (!how)
            how = pdf->learn(runs, text);
        if (*how == kelqPagePdf::Unsupported) {
            complete = false;
            return;
        }
        pdf->drawGlyphs(runs, origin, c, *how == kelqPagePdf::NeedsText ? &text : nullptr);
    }

    // A text in a box as drawText lays it out where it is not one plain
    // line: carriage returns and tabs as spaces, a line feed starting a new
    // line, the first of length variants; the lines stacked from the box's
    // top and each aligned in it; clipped where the text leaves the box.
    void formatted(const QRectF &r, int align, const QString &text, int kind, const QColor *c, qreal *width)
    {
        QString t = text;
        if (const qsizetype cut = t.indexOf(QChar(0x9c)); cut >= 0)
            t.truncate(cut);
        for (QChar &ch : t)
            if (ch == u'\r' || ch == u'\t')
                ch = u' ';
            else if (ch == u'\n')
                ch = QChar::LineSeparator;
        QTextLayout layout(t, fontOf(kind), device);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        const qreal leading = QFontMetricsF(fontOf(kind), device).leading();
        qreal height = -leading, wide = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(0x01000000);
            height += leading;
            line.setPosition(QPointF(0, height));
            height += line.height();
            wide = std::max(wide, line.naturalTextWidth());
        }
        layout.endLayout();
        if (width)
            *width = wide;
        if (!c)
            return;
        const int h = align & Qt::AlignHorizontal_Mask, v = align & Qt::AlignVertical_Mask;
        const qreal yoff = v == Qt::AlignBottom ? r.height() - height : v == Qt::AlignVCenter ? (r.height() - height) / 2 : 0;
        const qreal xoff = h == Qt::AlignRight ? r.width() - wide : h == Qt::AlignHCenter ? (r.width() - wide) / 2 : 0;
        const bool clip = !r.contains(QRectF(r.x() + xoff, r.y() + yoff, wide, height));
        if (clip)
            pdf->clip(r);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const qreal lx = h == Qt::AlignRight    ? r.width() - line.naturalTextWidth()
                             : h == Qt::AlignHCenter ? (r.width() - line.naturalTextWidth()) / 2
                                                     : 0;
            drawLine(line, t.mid(line.textStart(), line.textLength()), QPointF(r.x() + lx, r.y() + yoff), *c, nullptr);
        }
        if (clip)
            pdf->unclip();
    }

    void boxText(const ovJournalPrintOp &op)
    {
        if (op.text.isEmpty())
            return;
        const QRectF &r = op.rect;
        const int h = op.align & Qt::AlignHorizontal_Mask;
        const bool known = (op.align & Qt::AlignVertical_Mask) == Qt::AlignTop &&
                           (h == Qt::AlignLeft || h == Qt::AlignRight || h == Qt::AlignHCenter) && leftToRight(op.text);
        if (const Figures *f = known ? figuresOf(op.font) : nullptr; f && f->holds(op.text)) {
            const qreal width = figureWidth(*f, op.text);
            const qreal x = h == Qt::AlignRight ? r.width() - width : h == Qt::AlignHCenter ? (r.width() - width) / 2 : 0;
            if (r.contains(QRectF(r.x() + x, r.y(), width, f->height))) {
                drawFigures(*f, op.text, r.x() + x, r.y(), op.colour);
                return;
            }
        } else if (f && pdf) {
            if (const std::optional<qreal> width = runsGlyphs(op.font, op.text, glyphBuf, xBuf)) {
                const qreal x =
                    h == Qt::AlignRight ? r.width() - *width : h == Qt::AlignHCenter ? (r.width() - *width) / 2 : 0;
                if (r.contains(QRectF(r.x() + x, r.y(), *width, f->height))) {
                    // The runs' glyphs are the character map's, one for each
                    // character (the figure table and every run shape are
                    // checked so): learnt and drawn as one run of them.
                    const kelqPagePdf::Text how = pdf->learnChars(f->raw, glyphBuf.data(), op.text);
                    if (how == kelqPagePdf::Unsupported) {
                        complete = false;
                        return;
                    }
                    pdf->drawChars(f->raw, glyphBuf.data(), xBuf.data(), static_cast<qsizetype>(glyphBuf.size()),
                                   f->ascent, QPointF(r.x() + x, r.y()), op.colour,
                                   how == kelqPagePdf::NeedsText ? &op.text : nullptr);
                    return;
                }
            }
        }
        const Laid *t = known ? laidOut(op.font, op.text) : nullptr;
        if (t) {
            const qreal xoff = h == Qt::AlignRight ? r.width() - t->width
                               : h == Qt::AlignHCenter ? (r.width() - t->width) / 2
                                                        : 0;
            if (!r.contains(QRectF(r.x() + xoff, r.y(), t->width, t->height)))
                t = nullptr;
        }
        if (!t) {
            if (p)
                p->drawText(r, op.align, op.text);
            else
                formatted(r, op.align, op.text, op.font, &op.colour, nullptr);
            return;
        }
        const QTextLine line = t->layout.lineAt(0);
        const qreal advance = line.horizontalAdvance();
        const qreal x = h == Qt::AlignRight ? r.width() - advance : h == Qt::AlignHCenter ? (r.width() - advance) / 2 : 0;
        if (p)
            line.draw(p, QPointF(r.x() + x, r.y()));
        else
            drawLine(line, op.text, QPointF(r.x() + x, r.y()), op.colour, &t->learnt);
    }

    // A text from a point on its baseline, as drawText from a point.
    void baselineText(const ovJournalPrintOp &op)
    {
        if (p) {
            p->drawText(op.rect.topLeft(), op.text);
            return;
        }
        // The page header's texts in the plain font change on every page
        // (its number): put together from their runs like the texts in
        // boxes, they are not laid out anew for each page. Only that font:
        // it is the rows' face, whose characters the PDF has learnt from the
        // figures already, so nothing is learnt in another order.
        if (op.font == ovJournalPrintOp::Header && composable(op.text))
            if (const Figures *f = figuresOf(op.font)) {
                const QPointF top = op.rect.topLeft() - QPointF(0, f->ascent);
                if (f->holds(op.text)) {
                    drawFigures(*f, op.text, top.x(), top.y(), op.colour);
                    return;
                }
                if (runsGlyphs(op.font, op.text, glyphBuf, xBuf)) {
                    const kelqPagePdf::Text how = pdf->learnChars(f->raw, glyphBuf.data(), op.text);
                    if (how == kelqPagePdf::Unsupported) {
                        complete = false;
                        return;
                    }
                    pdf->drawChars(f->raw, glyphBuf.data(), xBuf.data(), static_cast<qsizetype>(glyphBuf.size()),
                                   f->ascent, top, op.colour, how == kelqPagePdf::NeedsText ? &op.text : nullptr);
                    return;
                }
            }
        if (const Laid *t = laidOut(op.font, op.text)) {
            const QTextLine line = t->layout.lineAt(0);
            drawLine(line, op.text, op.rect.topLeft() - QPointF(0, line.ascent()), op.colour, &t->learnt);
            return;
        }
        QString flat = op.text;
        for (QChar &ch : flat)
            if (ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
                ch = u' ';
        QTextLayout layout(flat, fontOf(op.font), device);
        const QTextLine line = oneLine(layout);
        drawLine(line, flat, op.rect.topLeft() - QPointF(0, line.ascent()), op.colour, nullptr);
    }
};

kelqOVPrintPainter::kelqOVPrintPainter(QPainter &painter) : d_(std::make_unique<Impl>(painter)) {}

kelqOVPrintPainter::kelqOVPrintPainter(kelqPagePdf &pdf, const QPaintDevice &device)
    : d_(std::make_unique<Impl>(&pdf, device))
{
}

kelqOVPrintPainter::kelqOVPrintPainter(const QPaintDevice &device) : d_(std::make_unique<Impl>(nullptr, device)) {}

kelqOVPrintPainter::~kelqOVPrintPainter() = default;

bool kelqOVPrintPainter::complete() const { return d_->complete; }

double kelqOVPrintPainter::textWidth(const QString &t)
{
    if (const Figures *f = d_->figuresOf(ovJournalPrintOp::Row); f && f->holds(t))
        return Impl::figureWidth(*f, t);
    // Measuring only: nothing is drawn from a layout kept.
    if (!d_->p && !d_->pdf)
        return cellWidth(t);
    d_->fontOf(ovJournalPrintOp::Row);
    if (d_->leftToRight(t))
        if (const Laid *l = d_->laidOut(ovJournalPrintOp::Row, t))
            return l->width;
    if (QPainter *p = d_->p)
        return p->boundingRect(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t).width();
    qreal width = 0;
    d_->formatted(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t, ovJournalPrintOp::Row, nullptr, &width);
    return width;
}

double kelqOVPrintPainter::cellWidth(const QString &t)
{
    Impl &d = *d_;
    if (const Figures *f = d.figuresOf(ovJournalPrintOp::Row); f && f->holds(t))
        return Impl::figureWidth(*f, t);
    if (!d.p && !d.pdf)
        if (const std::optional<qreal> width = d.runsWidth(ovJournalPrintOp::Row, t))
            return *width;
    if (const std::unique_ptr<Laid> *hit = d.laid[ovJournalPrintOp::Row].find(t))
        return (*hit)->width;
    // The sum of the shaped glyphs' advances is the width of the one line.
    if (!t.isEmpty() && plainLine(t) && d.leftToRight(t)) {
        if (!d.rowMetrics)
            d.rowMetrics.emplace(d.fontOf(ovJournalPrintOp::Row), d.device);
        return d.rowMetrics->horizontalAdvance(t);
    }
    if (!d.p && !d.pdf) {
        qreal width = 0;
        if (!t.isEmpty())
            d.formatted(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t, ovJournalPrintOp::Row, nullptr, &width);
        return width;
    }
    return textWidth(t);
}

void kelqOVPrintPainter::drawPage(const std::vector<ovJournalPrintOp> &ops)
{
    Impl &d = *d_;
    if (kelqPagePdf *pdf = d.pdf) {
        for (const ovJournalPrintOp &op : ops) {
            switch (op.kind) {
            case ovJournalPrintOp::Text:
                d.boxText(op);
                break;
            case ovJournalPrintOp::BaselineText:
                d.baselineText(op);
                break;
            case ovJournalPrintOp::Fill:
                pdf->fillRect(op.rect, op.colour);
                break;
            case ovJournalPrintOp::Frame:
                pdf->strokeRect(op.rect, op.colour);
                break;
            case ovJournalPrintOp::Line:
                pdf->drawLine(op.line, op.colour);
                break;
            case ovJournalPrintOp::RowLines:
                if (op.xs)
                    pdf->drawVerticalLines(op.xs->data(), static_cast<qsizetype>(op.xs->size()), op.rect.top(),
                                           op.rect.bottom(), op.colour);
                break;
            }
        }
        return;
    }
    QPainter &p = *d.p;
    for (const ovJournalPrintOp &op : ops) {
        switch (op.kind) {
        case ovJournalPrintOp::Text:
            p.setFont(d.fonts[op.font]);
            p.setPen(op.colour);
            d.boxText(op);
            break;
        case ovJournalPrintOp::BaselineText:
            p.setFont(d.fonts[op.font]);
            p.setPen(op.colour);
            d.baselineText(op);
            break;
        case ovJournalPrintOp::Fill:
            p.fillRect(op.rect, op.colour);
            break;
        case ovJournalPrintOp::Frame:
            p.setPen(op.colour);
            p.setBrush(Qt::NoBrush);
            p.drawRect(op.rect);
            break;
        case ovJournalPrintOp::Line:
            p.setPen(op.colour);
            p.drawLine(op.line);
            break;
        case ovJournalPrintOp::RowLines:
            p.setPen(op.colour);
            if (op.xs)
                for (int x : *op.xs)
                    p.drawLine(QLineF(x, op.rect.top(), x, op.rect.bottom()));
            break;
        }
    }
}
