// The journal printout's page layout read as drawing steps: rows per page
// and page breaks, wrapped texts with their bands and grid, heading rows,
// hidden columns moving the Soll column and the totals, the empty journal,
// decimal commas and the page header.
#include "journal/ov_journal_print.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace {

using Op = ovJournalPrintOp;
using Page = std::vector<Op>;

// Text widths like a narrow print font's: digits, points, commas and dashes
// 3.5 units, every other character 5.
double fakeWidth(const QString &t)
{
    double w = 0;
    for (QChar c : t)
        w += c.isDigit() || c == u'.' || c == u',' || c == u'-' ? 3.5 : 5.0;
    return w;
}

// Every list column printed.
ovJournalPrintSheet sheet(int rows = 0, const QString &text = QStringLiteral("Miete"))
{
    ovJournalPrintSheet s;
    for (int c = 0; c < OVJ_COLUMNS; ++c) {
        s.widths[static_cast<size_t>(c)] = c == 4 || c == 13 || c == 14 ? 0 : 30;
        s.headers[static_cast<size_t>(c)] = QStringLiteral("H%1").arg(c);
    }
    s.headers[2] = s.headers[9] = QStringLiteral("U");
    s.headers[6] = QStringLiteral("Soll");
    for (int i = 0; i < rows; ++i) {
        ovJournalPrintRow r;
        r.texts[0] = QStringLiteral("%1.05.2015").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        r.texts[3] = QStringLiteral("0   1200");
        r.texts[6] = QStringLiteral("1234.50");
        r.texts[12] = text;
        s.rows.push_back(r);
    }
    for (int i = 0; i < 10; ++i)
        s.totals[static_cast<size_t>(i)] = QStringLiteral("%1.00").arg(i);
    s.title = QStringLiteral("01200/Bank");
    s.fkn = 123456;
    s.monthFrom = 5;
    s.year = 2015;
    s.today = QStringLiteral("01.06.2015");
    s.textWidth = fakeWidth;
    return s;
}

// Texts in boxes at x, from y minY down.
std::vector<const Op *> texts(const Page &p, double x, double minY = 0)
{
    std::vector<const Op *> out;
    for (const Op &op : p)
        if (op.kind == Op::Text && op.rect.x() == x && op.rect.y() >= minY)
            out.push_back(&op);
    return out;
}

const Op *textOf(const Page &p, const QString &t)
{
    for (const Op &op : p)
        if ((op.kind == Op::Text || op.kind == Op::BaselineText) && op.text == t)
            return &op;
    return nullptr;
}

bool hasFill(const Page &p, double y, const QColor &c)
{
    return std::any_of(p.begin(), p.end(), [&](const Op &op) {
        return op.kind == Op::Fill && op.rect == QRectF(10, y, 585, 12) && op.colour == c;
    });
}

// Vertical grid lines of a row line at y.
int gridLines(const Page &p, double y)
{
    return static_cast<int>(std::count_if(p.begin(), p.end(), [&](const Op &op) {
        return op.kind == Op::Line && op.line.y1() == y && op.line.y2() == y + 12 && op.line.x1() == op.line.x2();
    }));
}

// A row of a sheet as made for a pass that asks for columns: the others'
// texts are not the row's, so a pass that reads them shows.
ovJournalPrintRow askedOnly(const ovJournalPrintRow &row, unsigned columns)
{
    ovJournalPrintRow r = row;
    for (int c = 0; c < OVJ_COLUMNS; ++c)
        if (!(columns & (1u << c)))
            r.texts[static_cast<size_t>(c)] = QStringLiteral("not asked for");
    return r;
}

void expectSamePages(const std::vector<Page> &got, const std::vector<Page> &expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_EQ(got[i].size(), expected[i].size());
        for (size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_EQ(got[i][k].kind, expected[i][k].kind);
            EXPECT_EQ(got[i][k].rect, expected[i][k].rect);
            EXPECT_EQ(got[i][k].line, expected[i][k].line);
            EXPECT_EQ(got[i][k].text, expected[i][k].text);
            EXPECT_EQ(got[i][k].colour, expected[i][k].colour);
            EXPECT_EQ(got[i][k].align, expected[i][k].align);
            EXPECT_EQ(got[i][k].font, expected[i][k].font);
        }
    }
}

TEST(JournalPrintLayout, SixtyFourRowsFillAPageAndTheNextRepeatsBothHeaders)
{
    const auto pages = ov_journalPrintLayout(sheet(65));
    ASSERT_EQ(pages.size(), 2u);
    const auto dates1 = texts(pages[0], 12);
    // The column header's "H0" stands at x 12 too.
    ASSERT_EQ(dates1.size(), 65u);
    EXPECT_EQ(dates1[1]->rect.y(), 42) << "the first row at y 40";
    EXPECT_EQ(dates1.back()->rect.y(), 796 + 2) << "the 64th at y 796";
    const auto dates2 = texts(pages[1], 12);
    ASSERT_EQ(dates2.size(), 2u);
    EXPECT_EQ(dates2[1]->rect.y(), 42);
    for (const Page &p : pages) {
        EXPECT_TRUE(textOf(p, "FKN: 123456"));
        EXPECT_TRUE(textOf(p, "Soll"));
    }
    EXPECT_TRUE(textOf(pages[0], "Seite:   1"));
    EXPECT_TRUE(textOf(pages[1], "Seite:   2"));
    const Op *title = textOf(pages[1], "01200/Bank");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, Op::HeaderBold);
    EXPECT_EQ(title->rect.topLeft(), QPointF(250, 20));
    // The totals stand below the last row on the same page.
    EXPECT_TRUE(textOf(pages[1], "Gesamt"));
    EXPECT_FALSE(textOf(pages[0], "Gesamt"));
}

// Rows made one at a time, each with only the texts a pass asks for, and
// pages handed over one at a time give the pages of the whole sheet laid
// out at once, step for step; each page is handed over before the rows of
// the next are asked for.
TEST(JournalPrintLayout, PageByPageGivesTheSamePages)
{
    ovJournalPrintSheet whole = sheet(200);
    whole.rows[70].heading = true;
    whole.rows[130].texts[12] = QString(300, u'x');
    const auto expected = ov_journalPrintLayout(whole);
    ASSERT_GT(expected.size(), 3u);

    ovJournalPrintSheet lazy = whole;
    lazy.rows.clear();
    lazy.rowCount = whole.rows.size();
    size_t calls = 0;
    std::vector<unsigned> asked;
    lazy.rowAt = [&](size_t i, unsigned columns) {
        ++calls;
        if (asked.empty() || asked.back() != columns)
            asked.push_back(columns);
        return askedOnly(whole.rows[i], columns);
    };
    std::vector<Page> got;
    std::vector<size_t> laidOut; // rows of the pages pass made when a page came
    ov_journalPrintPages(lazy, [&](Page &page) {
        got.push_back(page);
        laidOut.push_back(calls - whole.rows.size());
    });
    expectSamePages(got, expected);
    // The widths pass asks for every row first; then each page comes as
    // soon as its rows are laid out.
    for (size_t i = 0; i + 1 < laidOut.size(); ++i)
        EXPECT_LT(laidOut[i], laidOut[i + 1]);
    EXPECT_LT(laidOut.front(), 70u);
    EXPECT_EQ(laidOut.back(), whole.rows.size());
    // The widths pass reads the printed columns but the text; the pages
    // pass the text too; neither the columns that never print.
    const auto columns = [](std::initializer_list<int> cs) {
        unsigned m = 0;
        for (int c : cs)
            m |= 1u << c;
        return m;
    };
    EXPECT_EQ(asked, (std::vector<unsigned>{columns({0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11}),
                                            columns({0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12})}));
}

// A long list's cells are measured on two threads, each with a width
// function of its own, and its rows for the pages are made on a thread of
// their own ahead of the layout: the widest text of a column in either
// half widens it, and the pages are those of one thread doing it all.
TEST(JournalPrintLayout, ALongListMeasuredAndMadeOnOtherThreadsGivesTheSamePages)
{
    ovJournalPrintSheet whole = sheet(4000);
    whole.rows[5].texts[6] = QStringLiteral("9876543.21");                 // Soll: first half
    whole.rows[3999].texts[3] = QStringLiteral("0   1200   4711 Kasse");  // Konto: the last row
    whole.rows[2001].texts[11] = QStringLiteral("RE-2015-000001");        // Beleg: second half
    whole.rows[1999].texts[0] = QStringLiteral("31.12.2015 (Korrektur)"); // date: first half
    whole.rows[3000].heading = true;
    whole.rows[3500].texts[12] = QString(300, u'x');
    const auto expected = ov_journalPrintLayout(whole);

    ovJournalPrintSheet lazy = whole;
    lazy.rows.clear();
    lazy.rowCount = whole.rows.size();
    // The rows each thread asked for, by pass (the pages pass asks for the
    // text column too): the first and the last, and how many.
    struct Asked {
        size_t first = SIZE_MAX, last = 0, count = 0;
    };
    std::mutex mutex;
    std::map<std::pair<std::thread::id, bool>, Asked> asked;
    lazy.rowAt = [&](size_t i, unsigned columns) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            Asked &a = asked[{std::this_thread::get_id(), (columns & (1u << OVJ_COL_TEXT)) != 0}];
            a.first = std::min(a.first, i);
            a.last = std::max(a.last, i);
            ++a.count;
        }
        return whole.rows[i];
    };
    std::thread::id asideThread;
    lazy.cellWidthAside = [&] {
        asideThread = std::this_thread::get_id();
        return std::function<double(const QString &)>(fakeWidth);
    };
    lazy.rowsAside = true;
    std::vector<Page> got;
    ov_journalPrintPages(lazy, [&](Page &page) { got.push_back(page); });
    expectSamePages(got, expected);

    const std::thread::id self = std::this_thread::get_id();
    ASSERT_NE(asideThread, std::thread::id());
    EXPECT_NE(asideThread, self);
    ASSERT_EQ(asked.size(), 3u);
    const Asked &widthsHere = asked[{self, false}];
    EXPECT_EQ(std::tie(widthsHere.first, widthsHere.last, widthsHere.count), std::make_tuple(0, 1999, 2000));
    const Asked &widthsAside = asked[{asideThread, false}];
    EXPECT_EQ(std::tie(widthsAside.first, widthsAside.last, widthsAside.count), std::make_tuple(2000, 3999, 2000));
    for (const auto &[key, a] : asked)
        if (key.second) {
            EXPECT_NE(key.first, self) << "the pages' rows are made on a thread of their own";
            EXPECT_EQ(std::tie(a.first, a.last, a.count), std::make_tuple(0, 3999, 4000));
        }
}

// Rows made once: every text of every row is asked for once in all (the
// widths pass the measured columns, the pages pass only the text), the
// measured ones kept between the passes, and the pages are those of the
// whole sheet, on one thread and on several, also for texts kept beside the
// compact store (beyond ISO-8859-1, longer than 254 characters) and empty
// ones.
TEST(JournalPrintLayout, RowsMadeOnceGiveTheSamePagesAskingForEachTextOnce)
{
    for (const size_t rows : {size_t(200), size_t(4000)}) {
        SCOPED_TRACE(rows);
        ovJournalPrintSheet whole = sheet(static_cast<int>(rows));
        whole.rows[3].texts[8] = QStringLiteral("8 \u20ac 4711");
        whole.rows[rows - 1].texts[11] = QString(300, u'b');
        whole.rows[rows / 2].texts[0] = QString();
        whole.rows[rows / 2 + 1].texts[10] = QStringLiteral("K\u00e4se \u00fc\u00df");
        whole.rows[rows / 3].heading = true;
        whole.rows[rows / 4].texts[12] = QString(300, u'x');
        const auto expected = ov_journalPrintLayout(whole);

        ovJournalPrintSheet lazy = whole;
        lazy.rows.clear();
        lazy.rowCount = rows;
        lazy.rowsOnce = true;
        if (rows >= 2000) {
            lazy.cellWidthAside = [] { return std::function<double(const QString &)>(fakeWidth); };
            lazy.rowsAside = true;
        }
        std::mutex mutex;
        std::vector<std::array<int, OVJ_COLUMNS>> asked(rows);
        std::set<unsigned> masks;
        lazy.rowAt = [&](size_t i, unsigned columns) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                masks.insert(columns);
                for (int c = 0; c < OVJ_COLUMNS; ++c)
                    if (columns & (1u << c))
                        ++asked[i][static_cast<size_t>(c)];
            }
            return askedOnly(whole.rows[i], columns);
        };
        std::vector<Page> got;
        ov_journalPrintPages(lazy, [&](Page &page) { got.push_back(page); });
        expectSamePages(got, expected);

        const unsigned text = 1u << OVJ_COL_TEXT;
        EXPECT_EQ(masks, (std::set<unsigned>{0x0FEFu, text}));
        for (size_t i = 0; i < rows; ++i)
            for (int c = 0; c < OVJ_COLUMNS; ++c)
                ASSERT_EQ(asked[i][static_cast<size_t>(c)], c == 4 || c == 13 || c == 14 ? 0 : 1)
                    << "row " << i << ", column " << c;
    }
}

// A row's vertical lines as one step are the row's lines, in their order,
// on every kind of row line (banded, heading, the lines of a wrapped text
// or Beleg), with every column printed and with the Beleg hidden.
TEST(JournalPrintLayout, ARowsLinesAsOneStepAreItsLinesOneByOne)
{
    for (const bool belegShown : {true, false}) {
        SCOPED_TRACE(belegShown);
        ovJournalPrintSheet s = sheet(150);
        if (!belegShown)
            s.widths[OVJ_COL_BELEG] = 0;
        s.rows[10].heading = true;
        s.rows[20].texts[OVJ_COL_TEXT] = QStringLiteral("Zahlung Rechnung 4711 ").repeated(8);
        s.rows[30].texts[OVJ_COL_BELEG] = QString(90, u'7');
        const auto expected = ov_journalPrintLayout(s);

        s.rowLines = true;
        std::vector<Page> got = ov_journalPrintLayout(s);
        size_t steps = 0;
        for (Page &page : got) {
            Page lines;
            for (const Op &op : page) {
                if (op.kind != Op::RowLines) {
                    lines.push_back(op);
                    continue;
                }
                ++steps;
                ASSERT_TRUE(op.xs);
                for (int x : *op.xs) {
                    Op &line = lines.emplace_back();
                    line.kind = Op::Line;
                    line.line = QLineF(x, op.rect.top(), x, op.rect.bottom());
                    line.colour = op.colour;
                }
            }
            page.swap(lines);
        }
        EXPECT_GT(steps, 150u) << "every row line takes the one step";
        expectSamePages(got, expected);
    }
}

TEST(JournalPrintLayout, ALongTextWrapsIntoLinesOfTheirOwn)
{
    struct Case {
        const char *name;
        QString text;
        std::vector<QString> lines;
    };
    // 212 units hold 42 letters: twelve words of four make 295 units.
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("abcd");
    const QString tooWide = QString(50, u'x');
    const Case cases[] = {
        {"300 units in two lines", twelve.join(u' '),
         {QStringLiteral("abcd ").repeated(8), QStringLiteral("abcd ").repeated(4)}},
        {"a first word wider than the column", tooWide + QStringLiteral(" ab"), {QString(), tooWide + u' '}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ovJournalPrintSheet s = sheet(2, c.text);
        s.rows[1].texts[12] = QStringLiteral("next");
        const auto pages = ov_journalPrintLayout(s);
        ASSERT_EQ(pages.size(), 1u);
        const Page &p = pages[0];
        const auto lines = texts(p, 380, 40);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0]->rect.y(), 42);
        EXPECT_EQ(lines[0]->rect.width(), 212);
        if (c.lines[0].isEmpty())
            EXPECT_EQ(lines[0]->text, QString()) << "the row's own cell stays empty";
        else
            EXPECT_EQ(lines[0]->text, c.lines[0]);
        EXPECT_EQ(lines[1]->rect.y(), 54);
        EXPECT_EQ(lines[1]->text, c.lines[1]) << "a word wider than the box prints clipped to it";
        EXPECT_EQ(gridLines(p, 52), 13) << "the second line has its own grid";
        EXPECT_TRUE(hasFill(p, 52, QColor(240, 240, 240))) << "and its own band";
        EXPECT_EQ(lines.back()->text, "next");
        EXPECT_EQ(lines.back()->rect.y(), 54 + 12 * (static_cast<double>(lines.size()) - 2))
            << "the next row continues below";
    }
}

TEST(JournalPrintLayout, AHeadingRowIsDarkAndTheRowAfterItUnbanded)
{
    ovJournalPrintSheet s = sheet(3);
    s.rows[0].heading = true;
    const Page p = ov_journalPrintLayout(s)[0];
    EXPECT_TRUE(hasFill(p, 40, QColor(200, 200, 200)));
    EXPECT_FALSE(hasFill(p, 52, QColor(240, 240, 240)));
    EXPECT_TRUE(hasFill(p, 64, QColor(240, 240, 240)));
    // Without a heading the second row is banded.
    const Page plain = ov_journalPrintLayout(sheet(3))[0];
    EXPECT_TRUE(hasFill(plain, 52, QColor(240, 240, 240)));
    EXPECT_FALSE(hasFill(plain, 40, QColor(200, 200, 200)));
}

TEST(JournalPrintLayout, HiddenColumnsMoveSollAndTheTotalsLeft)
{
    ovJournalPrintSheet s = sheet(1);
    EXPECT_EQ(ov_journalPrintSollX(s), 158);
    Page p = ov_journalPrintLayout(s)[0];
    ASSERT_TRUE(textOf(p, "1234,50"));
    EXPECT_EQ(textOf(p, "1234,50")->rect.x(), 158);
    EXPECT_EQ(textOf(p, "0,00")->rect.x(), 158) << "the first total under Soll";
    EXPECT_TRUE(textOf(p, "0 1200")) << "account blanks simplified";

    s.widths[5] = 0;
    s.widths[10] = 0;
    EXPECT_EQ(ov_journalPrintSollX(s), 138);
    p = ov_journalPrintLayout(s)[0];
    EXPECT_EQ(textOf(p, "1234,50")->rect.x(), 138);
    EXPECT_EQ(textOf(p, "0,00")->rect.x(), 138);
    EXPECT_EQ(textOf(p, "Gesamt")->rect.x(), 138 - 52);
    EXPECT_EQ(textOf(p, "Miete")->rect.x(), 340) << "the text column moves up too";
}

// The texts of a row line at y and the grid lines that close their columns.
struct Cell {
    const Op *text;
    double right; // the grid line after the column
};
std::vector<Cell> cellsAt(const Page &p, double y)
{
    std::vector<double> grid;
    for (const Op &op : p)
        if (op.kind == Op::Line && op.line.y1() == y && op.line.y2() == y + 12 && op.line.x1() == op.line.x2())
            grid.push_back(op.line.x1());
    std::sort(grid.begin(), grid.end());
    std::vector<Cell> out;
    for (const Op &op : p) {
        if (op.kind != Op::Text || op.rect.y() != y + 2 || op.text.isEmpty())
            continue;
        const auto next = std::upper_bound(grid.begin(), grid.end(), op.rect.x());
        out.push_back({&op, next == grid.end() ? 595 : *next});
    }
    return out;
}

// Where a text is drawn in its box: from the left, or ending at the right.
double textLeft(const Op &op)
{
    return op.align & Qt::AlignRight ? op.rect.right() - fakeWidth(op.text) : op.rect.x();
}

TEST(JournalPrintLayout, EveryColumnHoldsItsLongestTextWhole)
{
    ovJournalPrintSheet s = sheet(2);
    ovJournalPrintRow &r = s.rows[0];
    r.texts[0] = QStringLiteral("31.12.2015");
    r.texts[1] = QStringLiteral("99999999999.99");
    r.texts[2] = QStringLiteral("9");
    r.texts[3] = QStringLiteral("4   0001   03");
    r.texts[5] = QStringLiteral("999");
    r.texts[6] = QStringLiteral("99999999999.99");
    r.texts[7] = QStringLiteral("12345678910.00");
    r.texts[8] = QStringLiteral("0   8400   01");
    r.texts[9] = QStringLiteral("9");
    r.texts[10] = QStringLiteral("999");
    r.texts[11] = QStringLiteral("RE-2026-001-ABCDEFGH");
    s.totals[2] = QStringLiteral("112345678909.99S");
    s.totals[7] = QStringLiteral("112345678909.99");
    const Page p = ov_journalPrintLayout(s)[0];
    const std::vector<Cell> cells = cellsAt(p, 40);
    ASSERT_EQ(cells.size(), 12u) << "columns 0 to 3 and 5 to 12";
    for (const Cell &c : cells) {
        SCOPED_TRACE(c.text->text.toStdString());
        EXPECT_LE(fakeWidth(c.text->text), c.text->rect.width()) << "the box holds the text";
        EXPECT_GE(textLeft(*c.text), c.text->rect.x());
        EXPECT_LE(textLeft(*c.text) + fakeWidth(c.text->text), c.right) << "short of the grid line";
    }
    // Every amount with a decimal comma, the discount too.
    EXPECT_TRUE(textOf(p, "99999999999,99"));
    EXPECT_TRUE(textOf(p, "12345678910,00"));
    EXPECT_FALSE(textOf(p, "99999999999.99"));
    EXPECT_TRUE(textOf(p, "RE-2026-001-ABCDEFGH"));
    // The totals under Soll and the balance whole as well.
    for (const char *t : {"112345678909,99", "112345678909,99S"}) {
        const Op *op = textOf(p, t);
        ASSERT_TRUE(op) << t;
        EXPECT_LE(fakeWidth(op->text), op->rect.width()) << t;
    }
    EXPECT_GE(textOf(p, "Miete")->rect.x(), textOf(p, "RE-2026-001-ABCDEFGH")->rect.x() + 20 * 3.5)
        << "the text column gives way";
    EXPECT_GE(textOf(p, "Miete")->rect.width(), 100);
}

TEST(JournalPrintLayout, ABelegThatLeavesTheTextTooLittleWrapsInItsColumn)
{
    ovJournalPrintSheet s = sheet(2);
    s.rows[0].texts[1] = QStringLiteral("99999999999.99");
    s.rows[0].texts[3] = QStringLiteral("4   0001   03");
    s.rows[0].texts[8] = QStringLiteral("0   8400   01");
    const QString beleg = QString(20, u'W');
    s.rows[0].texts[11] = beleg;
    // A wide W: 8 units.
    s.textWidth = [](const QString &t) { return fakeWidth(t) + 3.0 * t.count(u'W'); };
    const Page p = ov_journalPrintLayout(s)[0];
    const Op *text = textOf(p, "Miete");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rect.width(), 100) << "the text column keeps its least";
    // The Beleg in two lines of its own column, nothing of it lost.
    QString joined;
    double x = -1;
    for (const Op &op : p)
        if (op.kind == Op::Text && op.text.startsWith(u'W')) {
            joined += op.text;
            EXPECT_LE(op.text.size() * 8.0, op.rect.width());
            x = x < 0 ? op.rect.x() : x;
            EXPECT_EQ(op.rect.x(), x);
        }
    EXPECT_EQ(joined, beleg);
    EXPECT_EQ(gridLines(p, 52), 13) << "the second line has its grid";
    EXPECT_EQ(texts(p, 12, 40)[1]->rect.y(), 66) << "the next row below both lines";
}

TEST(JournalPrintLayout, AnEmptyJournalPrintsOnlyTheTotalsFromTheTop)
{
    const auto pages = ov_journalPrintLayout(sheet(0));
    ASSERT_EQ(pages.size(), 1u);
    const Page &p = pages[0];
    EXPECT_FALSE(textOf(p, "FKN: 123456"));
    EXPECT_FALSE(textOf(p, "Soll"));
    ASSERT_TRUE(textOf(p, "0,00"));
    EXPECT_EQ(textOf(p, "0,00")->rect.y(), 32 + 2) << "lines at 20 and 32, the first totals line at 32";
    EXPECT_EQ(textOf(p, "3,00")->rect.y(), 44 + 2);
    EXPECT_EQ(textOf(p, "AB")->rect.y(), 46);
    EXPECT_EQ(textOf(p, "9,00")->rect.x(), 158 + 120);
}

TEST(JournalPrintLayout, ThePageHeaderNamesCompanyPeriodTitleAndDay)
{
    ovJournalPrintSheet s = sheet(1);
    Page p = ov_journalPrintLayout(s)[0];
    for (const char *t : {"FKN: 123456", "Zeitraum: 05/2015", "01200/Bank", "01.06.2015", "Seite:   1"})
        EXPECT_TRUE(textOf(p, t)) << t;
    EXPECT_EQ(textOf(p, "Zeitraum: 05/2015")->rect.topLeft(), QPointF(80, 20));
    EXPECT_EQ(textOf(p, "01.06.2015")->rect.topLeft(), QPointF(490, 20));
    s.monthFrom = 1;
    s.monthTo = 3;
    p = ov_journalPrintLayout(s)[0];
    EXPECT_TRUE(textOf(p, "Zeitraum: 01-03/2015"));
}

} // namespace
