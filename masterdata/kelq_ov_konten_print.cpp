// Layout of the printed chart of accounts.
#include "masterdata/kelq_ov_konten_print.h"

#include "base/kel_format.h"

#include <Qt>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Descriptions are measured at 10 points, not bold, although they are printed at 7 points.
constexpr double wrapWidth = 400;
constexpr int maxLines = 10;
// Entries start at y 65 and move down 10 per line. A column ends once y passes 800, so it holds at
// most 74 lines (65 + 74 × 10 = 805).
constexpr double firstLine = 65, lastLine = 800, lineStep = 10;
constexpr double leftColumn = 20, rightColumn = 290, numberWidth = 40;

// Class titles of the general-ledger classes 0-9.
constexpr std::array<const char *, 10> titlesA = {
    "ANLAGE- UND KAPITALKONTEN", "FINANZ- UND PRIVATKONTEN", "ABGRENZUNGSKONTEN",
    "WAREN-, ROH-, HILFS- UND BETRIEBSSTOFFE", "KONTEN DER KOSTENARTEN", "", "", "", "ERLÖSKONTEN", "ABSCHLUßKONTEN",
};
// Used for every chart other than "Einzelfirmen" and "SKR03". Both tables are indexed by the class
// digit.
constexpr std::array<const char *, 10> titlesB = {
    "ANLAGEVERMÖGENSKONTEN", "UMLAUFVERMÖGENSKONTEN", "PASSIVA", "PASSIVA", "BETRIEBLICHE ERTRÄGE",
    "WARE, ROH-, HILFS- UND BETRIEBSSTOFFE", "BETRIEBLICHE AUFWENDUNGEN", "WEITERE ERTRÄGE UND AUFWENDUNGEN", "",
    "VORTRAGSKONTEN",
};

struct Section {
    const char *typ;
    const char *title;
};
// The printout follows this order. Each section with entries starts on a new page.
constexpr Section sections[] = {{"Sachkonto", "Sachkonten"}, {"Kunde", "Kunden"}, {"Lieferant", "Lieferanten"}};

// One line of the directory: a number column and a text column. Only
// accounts and class headings have a number part; the lines without one
// (continuations, separators) stay with the line before them.
struct Entry {
    enum Kind { Account, Continuation, Separator, Heading } kind;
    std::string left, right;
};

// The class of a general-ledger number: its first character as a digit.
int classOf(const std::string &konto)
{
    // An empty number, or one not starting with a digit, counts as class 0. For example, "4400" is
    // class 4.
    return !konto.empty() && std::isdigit(static_cast<unsigned char>(konto[0])) ? konto[0] - '0' : 0;
}

// The description in lines no wider than the wrap width, at most ten.
std::vector<std::string> wrapped(const kelqOVPrintInput &in, const std::string &desc)
{
    // A description that fits is returned whole, including an empty one, so the result always has
    // at least one line.
    if (in.measure(desc, 10, false) <= wrapWidth)
        return {desc};
    std::vector<std::string> words;
    size_t from = 0;
    // Consecutive spaces yield no empty words. When no space is left, `to` is the size and `from`
    // runs past the end.
    while (from < desc.size()) {
        const size_t to = std::min(desc.find(' ', from), desc.size());
        if (to > from)
            words.push_back(desc.substr(from, to - from));
        from = to + 1;
    }
    std::vector<std::string> lines(maxLines);
    size_t line = 0;
    for (const std::string &w : words) {
        // Each line keeps a trailing space, which is included in the measure. A word that does not
        // fit moves to the next line. Words left over once ten lines are used are dropped.
        if (in.measure(lines[line] + w, 10, false) > wrapWidth && ++line == lines.size())
            break;
        lines[line] += w + " ";
    }
    std::vector<std::string> out;
    // Lines never filled are skipped. This includes an empty line left when a single word is wider
    // than the wrap width.
    for (const std::string &l : lines)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// Rows belong to a section from its type's heading row to the next heading row; rows before any
// heading are skipped. Numbers print as "%d/%s" with digit 0 for general-ledger accounts, so
// "4400" gives "0/4400" and customer "10001" with digit 1 gives "1/10001".
std::vector<Entry> sectionEntries(const kelqOVPrintInput &in, const char *typ)
{
    std::vector<Entry> out;
    const bool sach = std::string(typ) == "Sachkonto";
    const bool tableA = in.kplan == "Einzelfirmen" || in.kplan == "SKR03";
    bool inSection = false;
    int prevClass = -1;
    for (const kelqOVPrintRow &r : in.rows) {
        if (r.heading) {
            inSection = r.typ == typ;
            continue;
        }
        if (!inSection)
            continue;
        const int cls = classOf(r.konto);
        // The first class gets no separator. Customers and suppliers also get separators where the
        // first digit changes.
        if (prevClass >= 0 && cls != prevClass)
            out.push_back({Entry::Separator, "", ""});
        // Only general-ledger sections get class headings, and none for the "Eigenen" chart. With
        // "SKR03", "4400" gives the heading "4" with "KONTEN DER KOSTENARTEN".
        if (cls != prevClass && sach && in.kplan != "Eigenen")
            out.push_back({Entry::Heading, r.konto.substr(0, 1), (tableA ? titlesA : titlesB)[cls]});
        prevClass = cls;
        const std::string number = kel_format("%d/%s", sach ? 0 : r.digit, r.konto.c_str());
        const std::vector<std::string> lines = wrapped(in, r.desc);
        out.push_back({Entry::Account, number, lines.empty() ? std::string() : lines[0]});
        for (size_t i = 1; i < lines.size(); ++i)
            out.push_back({Entry::Continuation, "", lines[i]});
    }
    return out;
}

int quotaFor(int remaining)
{
    // This is the number of lines per column. With 126 or fewer entries left, they are split
    // evenly over two columns; for example, 100 gives 50 each.
    return remaining > 126 ? 75 : remaining / 2;
}

kelqOVPrintCmd boxText(double x, double y, double w, double h, int align, int pt, std::string text)
{
    kelqOVPrintCmd c;
    c.kind = kelqOVPrintCmd::BoxText;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.align = align;
    c.pointSize = pt;
    c.text = std::move(text);
    return c;
}

// The kind stays `Text`, the default.
kelqOVPrintCmd text(double x, double y, int pt, bool bold, std::string t)
{
    kelqOVPrintCmd c;
    c.x = x;
    c.y = y;
    c.pointSize = pt;
    c.bold = bold;
    c.text = std::move(t);
    return c;
}

kelqOVPrintCmd line(double x, double y, double x2, double y2)
{
    kelqOVPrintCmd c;
    c.kind = kelqOVPrintCmd::Line;
    c.x = x;
    c.y = y;
    c.x2 = x2;
    c.y2 = y2;
    return c;
}

} // namespace

std::string kelq_ovChartLabel(const std::string &kplan)
{
    if (kplan == "Einzelfirmen")
        return "k.e.l.";
    if (kplan == "Kapitalgesellschaften")
        return "GmbH";
    return kplan;
}

std::vector<kelqOVPrintPage> kelq_ovKontenPrintLayout(const kelqOVPrintInput &in)
{
    std::vector<kelqOVPrintPage> pages;
    int pageNo = 1;
    auto startPage = [&](const char *title) {
        kelqOVPrintPage &p = pages.emplace_back();
        const int top = Qt::AlignTop;
        // Each page gets a header (the company number zero-padded to six digits, the company name
        // and the chart label), a title and a page number.
        p.push_back(boxText(20, 10, 530, 22, Qt::AlignLeft | top, 10, kel_format("FKN %06d", in.fkn)));
        p.push_back(boxText(20, 10, 530, 22, Qt::AlignHCenter | top, 10, in.firmaName));
        p.push_back(boxText(20, 10, 530, 22, Qt::AlignRight | top, 10,
                            "Kontenrahmen " + kelq_ovChartLabel(in.kplan)));
        p.push_back(text(250, 50, 10, false, title));
        // Page numbers continue across sections.
        p.push_back(boxText(20, 830, 530, 22, Qt::AlignRight | top, 8, kel_format("- Seite %d -", pageNo++)));
    };

    for (const Section &s : sections) {
        const std::vector<Entry> entries = sectionEntries(in, s.typ);
        if (entries.empty())
            continue;
        startPage(s.title);
        int remaining = static_cast<int>(entries.size());
        int quota = quotaFor(remaining);
        int count = 0;
        double x = leftColumn, y = firstLine;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            const bool heading = e.kind == Entry::Heading;
            kelqOVPrintPage &page = pages.back();
            // Headings print bold and are underlined below the number column and below the title's
            // measured bold width.
            page.push_back(text(x, y, 7, heading, e.left));
            page.push_back(text(x + numberWidth, y, 7, heading, e.right));
            if (heading) {
                page.push_back(line(x, y + 1, x + numberWidth, y + 1));
                const double w = in.measure(e.right, 7, true);
                page.push_back(line(x + numberWidth, y + 1, x + numberWidth + w, y + 1));
            }
            y += lineStep;
            ++count;
            // A column only breaks before an entry with a number part. This keeps continuation and
            // separator lines in the column, even past the quota or y 800.
            const bool nextStartsLine = i + 1 < entries.size() && !entries[i + 1].left.empty();
            if (!((y > lastLine || count >= quota) && nextStartsLine))
                continue;
            remaining -= count;
            count = 0;
            // With at most one entry left, the break is skipped, and that entry goes below the
            // current column.
            if (remaining <= 1)
                continue;
            // The right column keeps the left column's quota; only a new page recomputes it. For
            // example, 100 entries give quota 50: the left column takes 50 and the right column
            // takes the rest.
            if (x == leftColumn) {
                x = rightColumn;
            } else {
                x = leftColumn;
                quota = quotaFor(remaining);
                startPage(s.title);
            }
            y = firstLine;
        }
    }
    return pages;
}
