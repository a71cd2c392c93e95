// Checks and bookings of the mapping table.
#include "import/core/ov_import_csv.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_rules.h"

#include <set>

namespace {

using M = ovImportMeaning;

// Column index (from 0) of the last column with the meaning, -1 without.
int columnOf(const ovImportTable &t, M meaning)
{
    // Walks from the last column down, so when two columns carry the same meaning the rightmost
    // one is used; with Betrag on columns 1 and 3 it returns 3.
    for (int c = static_cast<int>(t.columns.size()) - 1; c >= 0; --c)
        if (ov_import_meaning_of(t.columns[c]) == meaning)
            return c;
    return -1;
}

std::string cell(const ovImportRow &row, int col)
{
    // A column of -1 (meaning absent) or one past a short row's cells gives an empty string, so
    // callers need not check the row's width first.
    return col >= 0 && col < static_cast<int>(row.cells.size()) ? row.cells[col] : std::string();
}

// The rule of a checked meaning but "Datum" and "Betrag" (which take the
// table's format and decimal mark); NULL for meanings that pass unchecked.
using Rule = std::string (*)(std::string_view);
// Datum and Betrag also get nullptr here; ov_import_check_table tests those two by meaning before
// it skips a column without a rule.
Rule ruleOf(M meaning)
{
    switch (meaning) {
    case M::SH: return ov_import_check_sh;
    case M::GKonto: return ov_import_check_gkonto;
    case M::Konto: return ov_import_check_konto;
    default: return nullptr;
    }
}

// "Kunden", "Lieferanten", or empty for the accounts' own journals.
std::string partnerJournal(const std::string &konto, const std::string &gkonto, int kunde, int lieferant)
{
    // Only the first character of the account text is compared with the class digit; with kunde 1,
    // "10000" goes to Kunden. Kunden is tested first, so a pair that touches both classes goes
    // there.
    auto first = [](const std::string &a, int digit) { return !a.empty() && a[0] == '0' + digit; };
    if (first(konto, kunde) || first(gkonto, kunde))
        return "Kunden";
    if (first(konto, lieferant) || first(gkonto, lieferant))
        return "Lieferanten";
    return std::string();
}

} // namespace

ovImportTableMark ov_import_table_mark(const ovImportTable &t)
{
    ovImportTableMark m;
    const int betrag = columnOf(t, M::Betrag);
    m.amounts = betrag >= 0;
    // A format that brings its own mark keeps it unchanged, and without a Betrag column no cell
    // can vote; amounts still records whether that column exists.
    if (t.mark != ovImportMark::None || betrag < 0) {
        m.mark = t.mark;
        return m;
    }
    // Only the amounts to be booked vote: a balance line left unticked
    // decides nothing. Those that write decimals after the mark they show
    // tell how many the file writes.
    bool comma = false, point = false, three = false, other = false;
    // Each ticked, unbroken Betrag cell votes: comma and point record which mark some cell shows,
    // three and other whether a cell writes three decimals or another count; a negative decimals
    // count adds to neither.
    for (const ovImportRow &row : t.rows) {
        if (!row.ticked || row.broken)
            continue;
        const ovImportAmountRead read = ov_import_cell_read(cell(row, betrag));
        comma |= read.shows == ovImportMark::Comma;
        point |= read.shows == ovImportMark::Point;
        three |= read.decimals == 3;
        other |= read.decimals >= 0 && read.decimals != 3;
    }
    // A comma in one cell and a point in another leave the mark None with disagree set: "1,50" and
    // "2.75" give None, "1,50" alone gives Comma. threeDecimals holds only when every counted cell
    // wrote three decimals.
    m.disagree = comma && point;
    m.mark = m.disagree ? ovImportMark::None : comma ? ovImportMark::Comma : point ? ovImportMark::Point
                                                                                  : ovImportMark::None;
    m.threeDecimals = three && !other;
    return m;
}

std::vector<int> ov_import_table_unread_lines(const ovImportTable &t)
{
    std::vector<int> lines;
    const int betrag = columnOf(t, M::Betrag);
    if (betrag < 0)
        return lines;
    const ovImportTableMark m = ov_import_table_mark(t);
    // Unlike the vote, this takes unticked rows too; broken rows are left out. The file line is
    // used when positive, else the table row from 1.
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const ovImportRow &row = t.rows[r];
        if (!row.broken && ov_import_cell_two_ways(cell(row, betrag), m.mark, m.threeDecimals))
            lines.push_back(row.line > 0 ? row.line : static_cast<int>(r) + 1);
    }
    return lines;
}

std::string ov_import_table_summary_html(const ovImportTable &t, const ovImportSummary &preview)
{
    ovImportSummary named;
    // The set merges and sorts both lists, so a line named by the preview and as unread appears
    // once, in ascending order.
    std::set<int> lines(preview.passedOver.begin(), preview.passedOver.end());
    for (int line : ov_import_table_unread_lines(t))
        lines.insert(line);
    named.passedOver.assign(lines.begin(), lines.end());
    return ov_import_table_mark_html(t) + ov_import_passed_over_html(named);
}

namespace {

std::string markHtml(const char *shown)
{
    return kel_format("<table><tr><td>Dezimalzeichen:&nbsp;&nbsp;</td><td>%s</td></tr></table>", shown);
}

} // namespace

std::string ov_import_table_mark_html(const ovImportTable &t)
{
    const ovImportTableMark m = ov_import_table_mark(t);
    // Nothing is shown when there are no amounts or when the format fixes the mark, since the
    // cells then decide nothing.
    if (!m.amounts || t.mark != ovImportMark::None)
        return std::string();
    return markHtml(m.mark == ovImportMark::Comma   ? "Komma"
                    : m.mark == ovImportMark::Point ? "Punkt"
                    : m.disagree                    ? "uneinheitlich"
                                                    : "nicht erkennbar");
}

std::string ov_import_table_summary_longest_html()
{
    ovImportSummary named;
    // Ten lines of six digits named, and five digits of more.
    named.passedOver.assign(10 + 99999, 999999);
    return markHtml("nicht erkennbar") + ov_import_passed_over_html(named);
}

std::optional<ovImportCheckFailure> ov_import_check_table(const ovImportTable &t, const ovImportDefaults &d)
{
    using F = ovImportCheckFailure;
    // The returns follow the order in which the user meets failures: missing columns, default
    // field values, cells, then empty defaults; a table with neither Datum nor Betrag reports only
    // Datum.
    if (columnOf(t, M::Datum) < 0)
        return F{F::Box, "Datum ist nicht definiert"};
    if (columnOf(t, M::Betrag) < 0)
        return F{F::Box, "Betrag ist nicht definiert"};
    // A filled default must read as a number above 0; an empty one passes here and is refused at
    // the end only when no column supplies that account.
    if (!d.gkonto.empty() && ov_import_atoi(d.gkonto) <= 0)
        return F{F::GkontoField, "Ungültiges Gegenkonto"};
    if (!d.konto.empty() && ov_import_atoi(d.konto) <= 0)
        return F{F::KontoField, "Ungültiges Konto"};
    // The mark is found once, before the cell loop, so every Betrag cell is checked under the same
    // mark that ov_import_csv_bookings reads it with.
    const ovImportTableMark mark = ov_import_table_mark(t);
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const M meaning = ov_import_meaning_of(t.columns[c]);
        const Rule rule = ruleOf(meaning);
        // Columns are the outer loop and rows the inner, so the failure reported is the first
        // failing row of the leftmost failing column, not the first failing row overall.
        if (!rule && meaning != M::Betrag && meaning != M::Datum)
            continue;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            if (!t.rows[r].ticked)
                continue;
            // A broken row's cells cannot be trusted: it is named for why,
            // at the first cell checked, not for what a cell happens to hold.
            const ovImportRow &row = t.rows[r];
            const std::string value = cell(row, static_cast<int>(c));
            // An empty message means the cell passes; a broken row without a why still fails, with
            // a fixed text.
            std::string message =
                !row.broken ? (rule                    ? rule(value)
                               : meaning == M::Datum ? ov_import_check_date(value, t.type)
                                                     : ov_import_check_amount(value, mark.mark, mark.threeDecimals, t.type))
                : row.why.empty() ? std::string("Felder nicht sicher lesbar")
                                  : row.why;
            if (!message.empty())
                return F{F::Cell, std::move(message), static_cast<int>(r) + 1, static_cast<int>(c) + 1,
                         row.line > 0 ? row.line : static_cast<int>(r) + 1};
        }
    }
    // With a Gegenkonto column an empty default is allowed, because every row supplies its own
    // account.
    if (columnOf(t, M::GKonto) < 0 && d.gkonto.empty())
        return F{F::GkontoField, "Das Feld darf nicht leer sein"};
    if (columnOf(t, M::Konto) < 0 && d.konto.empty())
        return F{F::KontoField, "Das Feld darf nicht leer sein"};
    return std::nullopt;
}

std::unique_ptr<ov_xml_buchung> ov_import_counter_booking(const ov_xml_buchung &main)
{
    auto c = ov_xml_buchung_new();
    c->KONTO = main.GKONTO;
    c->GKONTO = main.KONTO;
    c->SH = main.SH && *main.SH == "S" ? "H" : "S";
    c->DATUM = main.DATUM;
    c->BETRAG = main.BETRAG;
    return c;
}

std::vector<ovImportPair> ov_import_csv_bookings(const ovImportTable &t, const ovImportDefaults &d, int kunde,
                                                 int lieferant)
{
    // Each column is looked up once; a missing one is -1, for which cell() yields empty text.
    const int gkontoCol = columnOf(t, M::GKonto), kontoCol = columnOf(t, M::Konto), datumCol = columnOf(t, M::Datum);
    const int betragCol = columnOf(t, M::Betrag), shCol = columnOf(t, M::SH), kstCol = columnOf(t, M::Kst);
    const int belegCol = columnOf(t, M::Beleg), stkzCol = columnOf(t, M::SteuerKz);
    const ovImportTableMark mark = ov_import_table_mark(t);
    std::vector<ovImportPair> out;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const ovImportRow &row = t.rows[r];
        if (!row.ticked || row.broken)
            continue;
        // A row whose date is no day or whose amount reads as no number is
        // never booked, whoever skipped the checks.
        std::string datum = ov_import_datum(cell(row, datumCol), t.type);
        const std::optional<int64_t> read =
            ov_import_cell_amount(cell(row, betragCol), mark.mark, mark.threeDecimals, t.type);
        const std::string shCell = shCol >= 0 ? cell(row, shCol) : std::string();
        const std::string_view shMark = shCell;
        // The side is read only when the amount was read; the S/H cell's text goes along only when
        // that column exists, else no mark is passed.
        const std::optional<ovImportSide> side =
            read ? ov_import_format_side(t.type, ovImportSideText::ofAmount(*read, shCol >= 0 ? &shMark : nullptr))
                 : std::nullopt;
        if (datum.empty() || !read || !side)
            continue;
        auto m = ov_xml_buchung_new();
        // The columns are crossed: the Gegenkonto column (or default) becomes the booking's KONTO
        // and the Konto column its GKONTO.
        const std::string konto = ov_import_konto5(gkontoCol >= 0 ? cell(row, gkontoCol) : d.gkonto);
        const std::string gkonto = ov_import_konto5(kontoCol >= 0 ? cell(row, kontoCol) : d.konto);
        const std::string partner = partnerJournal(konto, gkonto, kunde, lieferant);
        // An empty partner means neither account starts with a customer or supplier digit; the
        // booking then goes to its GKONTO's journal and the counter-booking to its KONTO's.
        const bool accountJournal = partner.empty();
        m->KONTO = konto;
        m->GKONTO = gkonto;
        m->JID = accountJournal ? gkonto : partner;
        m->DATUM = std::move(datum);
        // The booking's record is that of the partner: it books the other
        // side than the row names; in an account's own journal a bank's
        // sign says the account's side.
        m->SH = side->mark == 'S' ? "H" : "S";
        m->BETRAG = kel_cents_text(side->cents);
        if (shCol < 0 && accountJournal)
            m->SH = *m->SH == "S" ? "H" : "S";
        // The tax key goes on the booking in an account journal and on the counter-booking in a
        // partner journal, never on both.
        if (stkzCol >= 0 && accountJournal)
            m->STKZ2 = cell(row, stkzCol);
        if (kstCol >= 0)
            m->STAT2 = cell(row, kstCol);
        if (belegCol >= 0)
            m->BELEG = cell(row, belegCol);
        std::string text;
        // Every Text column adds its cell and a blank, in column order; the joined text is then
        // cut to OV_IMPORT_TEXT_MAX characters counted as UTF-8.
        for (size_t c = 0; c < t.columns.size(); ++c)
            if (ov_import_meaning_of(t.columns[c]) == M::Text)
                text += cell(row, static_cast<int>(c)) + " ";
        ov_import_cut_chars(text, OV_IMPORT_TEXT_MAX, kelTextEncoding::Utf8);
        m->TEXT = std::move(text);
        m->IMP = "1";
        m->PRF = "1";

        // Built from the finished booking, the counter-booking starts with exchanged accounts, the
        // other side, the date and the amount; cost centre, Beleg and text are copied after it.
        auto g = ov_import_counter_booking(*m);
        g->JID = accountJournal ? konto : partner;
        g->STAT2 = m->STAT2;
        g->BELEG = m->BELEG;
        g->TEXT = m->TEXT;
        if (stkzCol >= 0 && !accountJournal)
            g->STKZ2 = cell(row, stkzCol);
        g->IMP = "1";
        g->PRF = "1";
        const int tableRow = static_cast<int>(r) + 1;
        // place names the file line when known, else the table row; row always holds the table row
        // from 1.
        out.push_back({std::move(m), std::move(g), kel_format("Zeile %d", row.line > 0 ? row.line : tableRow), tableRow});
    }
    return out;
}
