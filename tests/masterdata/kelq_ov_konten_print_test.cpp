// The printed chart of accounts as laid out, with a fixed measure: sections,
// class headings, wrapping, the column quota and the page headers.
#include "masterdata/kelq_ov_konten_print.h"

#include "base/kel_format.h"

#include <Qt>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<kelqOVPrintRow>;

// Every character is 5 units wide: 80 characters fill the wrap width.
double measure(const std::string &text, int, bool)
{
    // size() counts bytes, not letters; the underline check further down measures its heading the
    // same way, so both agree.
    return 5.0 * static_cast<double>(text.size());
}

// The fixed company number 4711 prints as "FKN 004711"; the measure makes text widths predictable.
kelqOVPrintInput input(Rows rows, const std::string &kplan = "SKR03")
{
    kelqOVPrintInput in;
    in.rows = std::move(rows);
    in.kplan = kplan;
    in.fkn = 4711;
    in.firmaName = "Muster GmbH";
    in.measure = measure;
    return in;
}

kelqOVPrintRow group(const char *typ, int digit)
{
    // A group row has no number or text and carries true in its last field; each type's rows
    // follow their group row.
    return {typ, digit, "", "", true};
}

kelqOVPrintRow account(const char *typ, int digit, std::string konto, std::string desc)
{
    return {typ, digit, std::move(konto), std::move(desc), false};
}

// The directory lines of a page: (column x, left text, right text, bold).
struct Line {
    double x, y;
    std::string left, right;
    bool bold;
};
std::vector<Line> lines(const kelqOVPrintPage &page)
{
    std::vector<Line> out;
    // Directory text is set at 7 points and comes in pairs, number then description; ++i skips the
    // pair's second half, and i + 1 < size() drops an unpaired last one.
    for (size_t i = 0; i + 1 < page.size(); ++i) {
        const kelqOVPrintCmd &a = page[i];
        if (a.kind != kelqOVPrintCmd::Text || a.pointSize != 7)
            continue;
        const kelqOVPrintCmd &b = page[i + 1];
        out.push_back({a.x, a.y, a.text, b.text, a.bold});
        ++i;
    }
    return out;
}

std::vector<std::string> texts(const kelqOVPrintPage &page)
{
    std::vector<std::string> out;
    // Keeps the header boxes, the section title and the page number, that is everything neither a
    // rule nor a 7-point directory line.
    for (const kelqOVPrintCmd &c : page)
        if (c.kind != kelqOVPrintCmd::Line && c.pointSize != 7)
            out.push_back(c.text);
    return out;
}

// The number of directory lines in the left and right column of a page.
std::pair<int, int> columns(const kelqOVPrintPage &page)
{
    std::pair<int, int> n{0, 0};
    for (const Line &l : lines(page))
        (l.x < 100 ? n.first : n.second)++;
    return n;
}

Rows customers(int count)
{
    // The group row followed by count customers numbered "0001" upward.
    Rows r{group("Kunde", 4)};
    for (int i = 1; i <= count; ++i)
        r.push_back(account("Kunde", 4, kel_format("%04d", i), "Kunde"));
    return r;
}

TEST(KontenPrint, OneSectionPerShownTypeWithHeaderAndRunningPageNumbers)
{
    Rows rows = {group("Sachkonto", 0), account("Sachkonto", 0, "1000", "Kasse"),
                 group("Kunde", 4),     account("Kunde", 4, "0001 05", "Meier"),
                 group("Lieferant", 6)};
    const auto pages = kelq_ovKontenPrintLayout(input(rows));
    // Each section with accounts starts its own page, and the page number runs on across sections;
    // the supplier group without accounts prints nothing.
    ASSERT_EQ(pages.size(), 2u) << "no section for suppliers without rows";
    EXPECT_EQ(texts(pages[0]), (std::vector<std::string>{"FKN 004711", "Muster GmbH", "Kontenrahmen SKR03",
                                                         "Sachkonten", "- Seite 1 -"}));
    EXPECT_EQ(texts(pages[1]), (std::vector<std::string>{"FKN 004711", "Muster GmbH", "Kontenrahmen SKR03",
                                                         "Kunden", "- Seite 2 -"}));
    const auto l = lines(pages[1]);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].left, "4/0001 05");
    EXPECT_EQ(l[0].right, "Meier");
    // The first directory line sits at y 65.
    EXPECT_EQ(l[0].y, 65);
    // The header boxes and their alignment.
    EXPECT_EQ(pages[0][0].kind, kelqOVPrintCmd::BoxText);
    EXPECT_EQ(pages[0][0].align, Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(pages[0][1].align, Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(pages[0][2].align, Qt::AlignRight | Qt::AlignTop);
    EXPECT_EQ(pages[0][4].pointSize, 8);

    const auto onlyCustomers = kelq_ovKontenPrintLayout(input({group("Kunde", 4), account("Kunde", 4, "0001", "M")}));
    ASSERT_EQ(onlyCustomers.size(), 1u);
    EXPECT_EQ(texts(onlyCustomers[0])[4], "- Seite 1 -");
    // A group row alone gives no page at all.
    EXPECT_TRUE(kelq_ovKontenPrintLayout(input({group("Kunde", 4)})).empty());
}

TEST(KontenPrint, ClassHeadingsBySectionAndChart)
{
    Rows rows = {group("Sachkonto", 0), account("Sachkonto", 0, "1000", "Kasse"),
                 account("Sachkonto", 0, "1200", "Bank"), account("Sachkonto", 0, "8400", "Erlöse")};
    struct Case {
        const char *kplan;
        std::vector<std::string> lefts;
        std::vector<std::string> rights;
        const char *label;
    } cases[] = {
        {"SKR03", {"1", "0/1000", "0/1200", "", "8", "0/8400"},
         {"FINANZ- UND PRIVATKONTEN", "Kasse", "Bank", "", "ERLÖSKONTEN", "Erlöse"}, "Kontenrahmen SKR03"},
        {"Einzelfirmen", {"1", "0/1000", "0/1200", "", "8", "0/8400"},
         {"FINANZ- UND PRIVATKONTEN", "Kasse", "Bank", "", "ERLÖSKONTEN", "Erlöse"}, "Kontenrahmen k.e.l."},
        {"SKR04", {"1", "0/1000", "0/1200", "", "8", "0/8400"},
         {"UMLAUFVERMÖGENSKONTEN", "Kasse", "Bank", "", "", "Erlöse"}, "Kontenrahmen SKR04"},
        {"Kapitalgesellschaften", {"1", "0/1000", "0/1200", "", "8", "0/8400"},
         {"UMLAUFVERMÖGENSKONTEN", "Kasse", "Bank", "", "", "Erlöse"}, "Kontenrahmen GmbH"},
        {"Eigenen", {"0/1000", "0/1200", "", "0/8400"}, {"Kasse", "Bank", "", "Erlöse"}, "Kontenrahmen Eigenen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kplan);
        const auto pages = kelq_ovKontenPrintLayout(input(rows, c.kplan));
        ASSERT_EQ(pages.size(), 1u);
        std::vector<std::string> lefts, rights;
        for (const Line &l : lines(pages[0])) {
            lefts.push_back(l.left);
            rights.push_back(l.right);
            // A one-character left text is a heading, and only headings are bold.
            EXPECT_EQ(l.bold, l.left.size() == 1) << l.left;
        }
        EXPECT_EQ(lefts, c.lefts);
        EXPECT_EQ(rights, c.rights);
        EXPECT_EQ(texts(pages[0])[2], c.label);
    }
    // A heading is underlined under the number and over the title's width;
    // an empty title gives a line of no length.
    const auto pages = kelq_ovKontenPrintLayout(input(rows, "SKR04"));
    std::vector<kelqOVPrintCmd> underlines;
    for (const kelqOVPrintCmd &c : pages[0])
        if (c.kind == kelqOVPrintCmd::Line)
            underlines.push_back(c);
    // Under SKR04, each of the two headings gets a 40-unit rule under its digit and one under its
    // title. The fourth rule belongs to class 8, whose title is empty; it lies one unit below that
    // heading, the fifth directory line.
    ASSERT_EQ(underlines.size(), 4u);
    EXPECT_EQ(underlines[0].x2 - underlines[0].x, 40);
    EXPECT_EQ(underlines[1].x2 - underlines[1].x, 5.0 * std::string("UMLAUFVERMÖGENSKONTEN").size());
    EXPECT_EQ(underlines[3].x2, underlines[3].x) << "class 8 has no title under SKR04";
    EXPECT_EQ(underlines[3].y, lines(pages[0])[4].y + 1);
}

// The headings that name several goods, for both kinds of chart.
TEST(KontenPrint, GoodsHeadingsAreSetWithBlanksAfterTheirCommas)
{
    const struct {
        const char *kplan;
        const char *number;
        const char *heading;
    } cases[] = {{"SKR03", "3000", "WAREN-, ROH-, HILFS- UND BETRIEBSSTOFFE"},
                 {"SKR04", "5000", "WARE, ROH-, HILFS- UND BETRIEBSSTOFFE"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kplan);
        const auto pages = kelq_ovKontenPrintLayout(
            input({group("Sachkonto", 0), account("Sachkonto", 0, c.number, "Wareneingang")}, c.kplan));
        ASSERT_EQ(pages.size(), 1u);
        const auto l = lines(pages[0]);
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l[0].right, c.heading);
    }
}

TEST(KontenPrint, CustomersAndSuppliersGetSeparatorsButNoHeadings)
{
    const auto pages = kelq_ovKontenPrintLayout(
        input({group("Lieferant", 6), account("Lieferant", 6, "1001", "A"), account("Lieferant", 6, "2001", "B")}));
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> lefts;
    for (const Line &l : lines(pages[0]))
        lefts.push_back(l.left);
    // A blank line separates the two suppliers, whose numbers start with different digits; no
    // class heading is printed for this type.
    EXPECT_EQ(lefts, (std::vector<std::string>{"6/1001", "", "6/2001"}));
}

TEST(KontenPrint, WideDescriptionsWrapIntoAtMostTenLines)
{
    std::string wide;
    for (int i = 0; i < 30; ++i)
        wide += "Wort" + std::to_string(i % 10) + "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ";
    // 38 characters a word: two words to a line, fifteen lines needed.
    const auto pages = kelq_ovKontenPrintLayout(input({group("Kunde", 4), account("Kunde", 4, "0001", wide)}));
    ASSERT_EQ(pages.size(), 1u);
    const auto l = lines(pages[0]);
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0].left, "4/0001");
    for (size_t i = 1; i < l.size(); ++i)
        EXPECT_EQ(l[i].left, "");
    for (const Line &x : l)
        EXPECT_LE(measure(x.right, 10, false), 400 + 5);

    // Exactly 80 characters, or 400 units, still fit on one line.
    const std::string narrow(80, 'x');
    const auto whole = lines(kelq_ovKontenPrintLayout(input({group("Kunde", 4), account("Kunde", 4, "1", narrow)}))[0]);
    ASSERT_EQ(whole.size(), 1u) << "400 units fit";
    EXPECT_EQ(whole[0].right, narrow);
}

TEST(KontenPrint, DescriptionsPrintWholeAndEmptyOnesDoNotEndTheSection)
{
    // The "|" is printed as it is, and the empty description still gives its account a line, so
    // 0003 follows.
    const auto pages = kelq_ovKontenPrintLayout(input({group("Kunde", 4), account("Kunde", 4, "0001", "a|b"),
                                                       account("Kunde", 4, "0002", ""),
                                                       account("Kunde", 4, "0003", "Meier")}));
    ASSERT_EQ(pages.size(), 1u);
    const auto l = lines(pages[0]);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].right, "a|b");
    EXPECT_EQ(l[1].left, "4/0002");
    EXPECT_EQ(l[1].right, "");
    EXPECT_EQ(l[2].left, "4/0003");
}

TEST(KontenPrint, ColumnQuotaSplitsTheSectionOverColumnsAndPages)
{
    struct Case {
        int entries;
        std::vector<std::pair<int, int>> pages;
    } cases[] = {
        {1, {{1, 0}}},
        {3, {{1, 2}}},
        {100, {{50, 50}}},
        {101, {{50, 51}}},
        {200, {{74, 74}, {26, 26}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        const auto pages = kelq_ovKontenPrintLayout(input(customers(c.entries)));
        std::vector<std::pair<int, int>> got;
        for (const auto &p : pages)
            got.push_back(columns(p));
        EXPECT_EQ(got, c.pages);
    }
    // The right column starts at the top again, at x 290.
    const auto page = kelq_ovKontenPrintLayout(input(customers(100)))[0];
    const auto l = lines(page);
    EXPECT_EQ(l[50].x, 290);
    EXPECT_EQ(l[50].y, 65);
    // Lines are 10 units apart, so the 50th left line lies at 65 + 490.
    EXPECT_EQ(l[49].y, 65 + 49 * 10);
    // The second page repeats the header and counts on.
    const auto two = kelq_ovKontenPrintLayout(input(customers(200)));
    EXPECT_EQ(texts(two[1]), (std::vector<std::string>{"FKN 004711", "Muster GmbH", "Kontenrahmen SKR03", "Kunden",
                                                       "- Seite 2 -"}));
}

TEST(KontenPrint, ContinuationLinesStayWithTheirAccount)
{
    // 49 short accounts, then one of three lines: the column breaks after
    // the 50th entry only where the next entry starts an account.
    Rows rows = customers(49);
    // An account whose description wraps into three lines, placed so that the 50th entry falls
    // inside it.
    rows.push_back(account("Kunde", 4, "0050", std::string(90, 'a') + " " + std::string(90, 'b') + " c"));
    for (int i = 51; i <= 99; ++i)
        rows.push_back(account("Kunde", 4, kel_format("%04d", i), "K"));
    const auto pages = kelq_ovKontenPrintLayout(input(rows));
    ASSERT_EQ(pages.size(), 1u);
    const auto l = lines(pages[0]);
    int left = 0;
    while (left < static_cast<int>(l.size()) && l[left].x < 100)
        ++left;
    // 49 short accounts plus the three lines make 52 in the left column; the column breaks only
    // before 4/0051.
    EXPECT_EQ(left, 52) << "the account and its two continuations stay together";
    EXPECT_EQ(l[left].left, "4/0051");
}

} // namespace
