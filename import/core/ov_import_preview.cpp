// Recognition of the eight import formats and their previews.
#include "import/core/ov_import_preview.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_string.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_buchungen_old.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_mt940.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_ov2.h"
#include "import/core/ov_import_split.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

// The most bytes of a semicolon file's field kept: enough for
// OV_IMPORT_TEXT_MAX characters of four bytes each.
constexpr size_t kFieldBytes = 4 * (OV_IMPORT_TEXT_MAX + 1);
// Lines a bank export may put before its header.
constexpr int kPreambleLines = 30;

// False when the file cannot be an XML document: its first byte after
// white space is neither '<' nor one of a byte-order mark or of UTF-16.
// Spares the XML readers a text file of many megabytes.
bool mayBeXml(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return true; // the readers say why
    int c;
    while ((c = std::fgetc(f)) == ' ' || c == '\t' || c == '\r' || c == '\n')
        ;
    std::fclose(f);
    return c == '<' || c == 0xEF || c == 0xFE || c == 0xFF || c == 0;
}

// A semicolon file's table begins at a line with at least four ';'.
bool headerLike(const std::string &line)
{
    return std::count(line.begin(), line.end(), ';') >= 4;
}

// A stored amount in cents (0 for none), as the journal reads it.
int64_t centsOf(const kel_xml2_str &s)
{
    return s ? kel_cents_read(*s).value_or(0) : 0;
}

void addTo(int64_t &sum, int64_t cents)
{
    sum = kel_cents_add(sum, cents);
}

// The old records' type: the first one in date order decides.
int oldType(const ov_xml_buchungen_old &doc)
{
    if (doc.F_BUCHUNG_LIST.empty())
        return OV_IMPORT_OV_OLD;
    const ov_xml_buchung_old &b = *doc.F_BUCHUNG_LIST.front();
    const bool faktura = !b.F_BUCHUNG_KREIS && b.F_BUCHUNG_GEBUCHT && b.F_BUCHUNG_BETRAG && b.F_BUCHUNG_SH;
    return faktura ? OV_IMPORT_FAKTURA : OV_IMPORT_OV_OLD;
}

// The summary of an older bookings XML file, made from the bookings its
// importer's reader makes of it: one for each record booked from, its amount
// under the column it came from (a Soll amount is booked as SH "H"; the
// counter-booking and a cash-discount pair that follow it add nothing), and
// the records passed over named. False when the reader refuses the file (a
// date that is no day), with the reason in refusal.
bool oldReaderSummary(const ov_xml_buchungen_old &doc, int type, const ovImportPeriod &period, ovImportSummary &s,
                      std::string &refusal, kel_el_estack *st)
{
    static constexpr char where[] = "ov_import_preview()";
    s.typeName = type == OV_IMPORT_FAKTURA ? "k.e.l. Faktura" : "Ovanta Alte Version";
    s.byRecord = true;
    ovImportOldResult result;
    if (type == OV_IMPORT_FAKTURA) {
        if (ov_import_faktura_bookings(doc, period.kunde, result.bookings, where, st, &refusal))
            return false;
    } else {
        ovImportOldAccounts accounts;
        accounts.kunde = period.kunde;
        accounts.lieferant = period.lieferant;
        if (ov_import_dizo_old_bookings(doc, accounts, result, where, st, &refusal))
            return false;
    }
    for (const ovImportOldBooking &one : result.bookings) {
        const ov_xml_buchung &b = *one.main;
        addTo(b.SH && *b.SH == "H" ? s.soll : s.haben, centsOf(b.BETRAG));
        ++s.count;
    }
    s.passedOver = std::move(result.passedOver);
    return true;
}

// The summary of a plain bookings file, made from the bookings its importer
// takes; false when it refuses the file (a date that is no day), with the
// reason in refusal.
bool ov2Summary(const ov_xml_buchungen &doc, ovImportSummary &s, std::string &refusal, kel_el_estack *st)
{
    s.typeName = "Ovanta 2";
    std::vector<std::unique_ptr<ov_xml_buchung>> bookings;
    if (ov_import_ov2_read_bookings(doc, bookings, "ov_import_preview()", st, &refusal))
        return false;
    for (const auto &b : bookings) {
        addTo(b->SH && *b->SH == "S" ? s.soll : s.haben, centsOf(b->BETRAG));
        ++s.count;
    }
    return true;
}

// The summary of a booking file of types 3, 6 and 7, made from the pairs
// its importer's reader makes of it: the main bookings counted, each amount
// under the column (or DATEV side) it came from as the booked side shows
// it. -1 when the reader refuses the file (a split, a line too long, a date
// or an amount), with the refusal in *refusal.
int readerSummary(ovImportLines &lines, int type, const ovImportPeriod &period, ovImportSummary &s,
                  std::string *refusal, kel_el_estack *st)
{
    static constexpr char where[] = "ov_import_preview()";
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    int rc;
    if (type == OV_IMPORT_DATEV)
        rc = ov_import_datev_bookings(lines, period.year, false, pairs, where, st, &notes);
    else if (type == OV_IMPORT_BB)
        rc = ov_import_bb_bookings(lines, period.year, period.monthFrom, period.monthTo, pairs, where, st, &notes);
    else
        rc = ov_import_ebb_bookings(lines, false, pairs, where, st, &notes);
    if (rc != OV_IMPORT_READ_OK) {
        *refusal = notes.refusal;
        return -1;
    }
    for (const ovImportPair &pair : pairs) {
        const ov_xml_buchung &b = *pair.main;
        const bool sollSide = b.SH && *b.SH == "S";
        // The Buchungsbeleg files book a Soll amount as SH "H": their Konto
        // is the booking's GKONTO.
        addTo(sollSide == (type == OV_IMPORT_DATEV) ? s.soll : s.haben, centsOf(b.BETRAG));
        ++s.count;
    }
    s.passedOver = std::move(notes.passedOver);
    s.unreadable = std::move(notes.unreadable);
    return 0;
}

// The table of a semicolon file whose lines from firstLine on (counted from
// 1) are given; a record it cannot read refuses the file in *refusal.
int csvTable(ovImportLines &lines, int firstLine, ovImportTable &t, std::string *refusal, kel_el_estack *st)
{
    std::vector<ovImportCsvRecord> records;
    std::vector<int> firsts; // each record's first line in the file
    ovImportCsvRecord record;
    int r;
    int lineNo = firstLine - 1; // the last line read
    while ((r = ov_import_csv_record(lines, record, kFieldBytes, st)) > 0) {
        firsts.push_back(lineNo + 1);
        lineNo += record.lineCount;
        records.push_back(std::move(record));
    }
    if (r < 0) {
        if (refusal)
            *refusal = kel_format("Zeile %d: %s", lineNo + record.lineCount, record.refusal.c_str());
        return -1;
    }
    // A row is booked only with exactly its table's number of fields: a
    // row with one more or one less has a field that holds what belongs to
    // its neighbour (a purpose holding ';', a quote out of place), so an
    // amount column could hold the balance. The number is the header
    // line's, or, when that line has a quote out of place, that of most
    // rows read without one. A ';' ending the header line, or most rows, is
    // no field, and a row may leave its last fields empty; but a row one
    // field wider than its table with an empty last one is not whole
    // elsewhere (a ';' inside its text moved every field after it on).
    // A row made narrower by a field with an odd quote that took a ';' fits
    // when taking that field's opening quote for a stray one too makes it
    // fit (`"07.03.2015;Gast "Zur Post";...`).
    // A quoted field that ran on to later lines and took ';' there holds a
    // text with a line break and a ';', or the records of the lines it
    // swallowed (an opening quote with no closing one until a stray quote
    // lines later): it is broken when it took as many ';' as a record has.
    // A blank line holds no row: it is not named.
    auto blank = [](const ovImportCsvRecord &rec) {
        return rec.fields.size() == 1 && rec.fields[0].empty() && !rec.quoted[0] && !rec.broken;
    };
    // Rows read without a stray quote (a text over line ends holding ';'
    // among them) tell the layout; the header line not when it is such a
    // text.
    auto clean = [&](const ovImportCsvRecord &rec) { return !rec.odd && !rec.broken && !rec.torn && !blank(rec); };
    auto endsEmpty = [](const std::vector<std::string> &fields, const std::vector<bool> &quoted) {
        return !fields.empty() && fields.back().empty() && (quoted.size() < fields.size() || !quoted.back());
    };
    // width: the table's number of fields; rowsEnd: its rows end in a ';'
    // that is no field.
    size_t width = 0;
    bool rowsEnd = false;
    if (!records.empty() && clean(records.front()) && records.front().ranOnSeparators == 0) {
        const ovImportCsvRecord &header = records.front();
        const bool headerEnds = endsEmpty(header.fields, header.quoted);
        width = header.fields.size() - (headerEnds ? 1 : 0);
        // A row one field wider with an empty last field shows that the
        // rows end in a ';'; one as wide with text in its last shows that
        // they do not (one as wide ending empty shows neither). Where the
        // header line does not end in one, it takes rows that clearly do:
        // a ';' in a text of a row whose last field is empty looks the same.
        int ending = 0, notEnding = 0;
        for (size_t n = 1; n < records.size(); ++n) {
            const ovImportCsvRecord &rec = records[n];
            if (!clean(rec))
                continue;
            const bool empty = endsEmpty(rec.fields, rec.quoted);
            ending += rec.fields.size() == width + 1 && empty;
            notEnding += rec.fields.size() == width && !empty;
        }
        rowsEnd = headerEnds ? ending > notEnding : ending >= 2 && ending > 2 * notEnding;
    } else {
        std::map<size_t, int> seen; // clean rows per number of fields
        for (const auto &rec : records)
            if (clean(rec))
                ++seen[rec.fields.size()];
        int most = 0;
        for (const auto &[n, count] : seen)
            if (count >= most) {
                width = n;
                most = count;
            }
    }
    // In a file whose rows end in a ';', a row without it has all its
    // fields only when the last holds text: `a;b;c;d;` there is a row one
    // field short.
    auto fits = [&](const std::vector<std::string> &fields, const std::vector<bool> &quoted) {
        if (width == 0)
            return false;
        const bool empty = endsEmpty(fields, quoted);
        if (rowsEnd)
            return (fields.size() == width + 1 && empty) || (fields.size() == width && !empty);
        return fields.size() == width;
    };
    std::vector<bool> broken;
    for (auto &rec : records) {
        // The header line gives the number; it is whole when it can be
        // trusted.
        if (blank(rec) || (&rec == &records.front() && clean(rec) && rec.ranOnSeparators == 0)) {
            broken.push_back(false);
            continue;
        }
        bool whole = fits(rec.fields, rec.quoted);
        if (!whole && rec.oddSeparator && !rec.splitFields.empty() && fits(rec.splitFields, {})) {
            rec.fields = std::move(rec.splitFields);
            whole = true;
        }
        if (rec.ranOnSeparators > 0 && rec.ranOnSeparators + 1 >= width)
            whole = false;
        broken.push_back(rec.broken || rec.torn || !whole);
    }
    std::set<size_t> used;
    for (const auto &rec : records)
        for (size_t k = 0; k < rec.fields.size(); ++k)
            if (!rec.fields[k].empty())
                used.insert(k);
    t.columns.assign(used.size(), std::string());
    t.rows.reserve(records.size());
    for (size_t n = 0; n < records.size(); ++n) {
        const ovImportCsvRecord &rec = records[n];
        ovImportRow row;
        row.broken = broken[n];
        row.line = firsts[n];
        row.lineCount = rec.lineCount;
        for (size_t k : used) {
            std::string cell = k < rec.fields.size() ? lines.text(rec.fields[k]) : std::string();
            ov_import_cut_chars(cell, OV_IMPORT_TEXT_MAX, kelTextEncoding::Utf8);
            row.cells.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
    }
    return 0;
}

} // namespace

std::string ov_import_summary_html(const ovImportSummary &s)
{
    auto named = [&](const char *label, const std::vector<int> &which) {
        if (which.empty())
            return std::string();
        constexpr size_t kNamed = 10;
        std::string numbers;
        for (size_t i = 0; i < which.size() && i < kNamed; ++i)
            numbers += kel_format(i ? ", %d" : "%d", which[i]);
        if (which.size() > kNamed)
            numbers += kel_format(" und %zu weitere", which.size() - kNamed);
        const bool one = which.size() == 1;
        const char *unit = s.byRecord ? (one ? "Datensatz" : "Datensätze") : (one ? "Zeile" : "Zeilen");
        return kel_format("<tr><td>%s&nbsp;&nbsp;</td><td>%s %s</td></tr>", label, unit, numbers.c_str());
    };
    const std::string passed =
        named("Nicht importiert:", s.passedOver) + named("Davon nicht sicher lesbar:", s.unreadable);
    // The blanks keep a value off its label at every font size.
    return kel_format("<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>%s</td></tr>"
                      "<tr><td>Anzahl der Datensätze:&nbsp;&nbsp;</td><td>%d</td></tr>"
                      "<tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>%s / %s</td></tr>%s</table>",
                      s.typeName.c_str(), s.count, kel_cents_text(s.soll).c_str(), kel_cents_text(s.haben).c_str(),
                      passed.c_str());
}

std::string ov_import_passed_over_html(const ovImportSummary &s)
{
    const std::string full = ov_import_summary_html(s);
    const size_t rows = full.find("<tr><td>Nicht importiert:");
    if (rows == std::string::npos)
        return std::string();
    return "<table>" + full.substr(rows);
}

ovImportSummary ov_import_summary_shown(const ovImportSummary &s, bool counterBookings)
{
    if (!counterBookings)
        return s;
    ovImportSummary shown = s;
    shown.count = s.count * 2;
    shown.soll = shown.haben = kel_cents_add(s.soll, s.haben);
    return shown;
}

const std::vector<std::string> &ov_import_csv_meanings()
{
    static const std::vector<std::string> m = {"",       "Datum", "Konto", "Betrag", "S/H",
                                               "GKonto", "Steuer-KZ", "KST", "Beleg", "Text"};
    return m;
}

const std::vector<std::string> &ov_import_mt940_meanings()
{
    static const std::vector<std::string> m = {"",          "Datum", "Konto", "Betrag", "GKonto",
                                               "Steuer-KZ", "KST",   "Beleg", "Text"};
    return m;
}

int ov_import_detect(const std::string &path, kel_el_estack *st, std::string *openError)
{
    const int mark = st ? st->n : 0;
    auto forget = [&] {
        if (st)
            kel_err_pop_to(st, mark);
    };
    if (mayBeXml(path)) {
        if (auto old = ov_xml_buchungen_old_read(path, st))
            return oldType(*old);
        forget();
        if (ov_xml_buchungen_read(path, nullptr, st))
            return OV_IMPORT_OV2;
        forget();
    }
    if (ov_import_file_first_line_is(path, OV_IMPORT_BB_HEADER))
        return OV_IMPORT_BB;
    if (ov_import_file_begins_with(path, OV_IMPORT_DATEV_EXTF) || ov_import_file_begins_with(path, OV_IMPORT_DATEV_TITLES))
        return OV_IMPORT_DATEV;
    if (ov_import_file_first_line_is(path, OV_IMPORT_EBB_HEADER))
        return OV_IMPORT_EBB;
    const int separators = ov_import_file_first_line_count(path, ';', 4);
    if (separators < 0) {
        if (openError)
            *openError = kel_errno_text("fopen()");
        return -1;
    }
    if (separators >= 4)
        return OV_IMPORT_CSV;
    if (ovImportFileLines lines(path, false); ov_import_mt940_recognised(lines))
        return OV_IMPORT_MT940;
    if (ovImportFileLines lines(path, false); ov_import_csv_header_line(lines) >= 0)
        return OV_IMPORT_CSV;
    return OV_IMPORT_NONE;
}

int ov_import_csv_header_line(ovImportLines &lines)
{
    std::string line;
    for (int i = 0; i < kPreambleLines && lines.next(line); ++i)
        if (headerLike(line))
            return i;
    return -1;
}

int ov_import_table(ovImportLines &lines, int type, ovImportTable &out, kel_el_estack *st, std::string *refusal)
{
    out = ovImportTable();
    if (refusal)
        refusal->clear();
    if (type == OV_IMPORT_MT940) {
        out.meanings = ov_import_mt940_meanings();
        out.columns = {"Datum", "Betrag", "Beleg", "", ""};
        return ov_import_mt940_rows(lines, out.rows, st, refusal);
    }
    out.meanings = ov_import_csv_meanings();
    // The lines before the header are read once to find it, then handed
    // out again from the header on (or all, when there is none).
    std::vector<std::pair<std::string, bool>> preamble;
    std::string line;
    int header = -1;
    while (header < 0 && static_cast<int>(preamble.size()) < kPreambleLines && lines.next(line)) {
        if (headerLike(line))
            header = static_cast<int>(preamble.size());
        preamble.emplace_back(std::move(line), lines.cut());
    }
    const int skipped = std::max(header, 0);
    for (size_t i = preamble.size(); i-- > static_cast<size_t>(skipped);)
        lines.unread(std::move(preamble[i].first), preamble[i].second);
    return csvTable(lines, skipped + 1, out, refusal, st);
}

int ov_import_preview(const std::string &path, int type, ovImportPreview &out, kel_el_estack *st,
                      std::string *failure, const ovImportPeriod &period)
{
    out = ovImportPreview();
    out.type = type;
    auto fail = [&](std::string text) {
        if (failure)
            *failure = std::move(text);
        return 1;
    };
    switch (type) {
    case OV_IMPORT_FAKTURA:
    case OV_IMPORT_OV_OLD: {
        auto old = ov_xml_buchungen_old_read(path, st);
        if (!old)
            return fail("ov_xml_buchungen_old_read() fails");
        if (!oldReaderSummary(*old, type, period, out.summary, out.refusal, st))
            return fail("ov_import_preview() fails");
        out.hasSummary = true;
        return 0;
    }
    case OV_IMPORT_OV2: {
        auto doc = ov_xml_buchungen_read(path, nullptr, st);
        if (!doc)
            return fail("ov_xml_buchungen_read() fails");
        if (!ov2Summary(*doc, out.summary, out.refusal, st))
            return fail("ov_import_preview() fails");
        out.hasSummary = true;
        return 0;
    }
    default: break;
    }
    ovImportFileLines lines(path);
    if (!lines.isOpen())
        return fail(path + "; " + kel_errno_text("fopen()"));
    if (type == OV_IMPORT_CSV || type == OV_IMPORT_MT940) {
        if (ov_import_table(lines, type, out.table, st, &out.refusal) < 0)
            return fail("kel_split() fails");
        // A semicolon file's broken rows are named by every line they took.
        for (const ovImportRow &row : out.table.rows)
            if (row.broken && row.line > 0)
                for (int k = 0; k < row.lineCount; ++k)
                    out.summary.passedOver.push_back(row.line + k);
        return 0;
    }
    if (type != OV_IMPORT_BB && type != OV_IMPORT_DATEV && type != OV_IMPORT_EBB)
        return fail("unknown file type");
    if (readerSummary(lines, type, period, out.summary, &out.refusal, st) < 0)
        return fail(out.refusal.empty() ? "kel_split() fails" : "ov_import_preview() fails");
    switch (type) {
    case OV_IMPORT_BB:
        out.summary.typeName = "k.e.l. Buchungsbeleg";
        out.hasSummary = true;
        break;
    case OV_IMPORT_DATEV:
        out.summary.typeName = "DATEV Schnittstelle";
        out.hasSummary = out.summary.count > 0;
        break;
    case OV_IMPORT_EBB:
        out.summary.typeName = "k.e.l. Erweiterter Buchungsbeleg";
        out.hasSummary = out.summary.count > 0;
        break;
    default: return fail("unknown file type");
    }
    return 0;
}
