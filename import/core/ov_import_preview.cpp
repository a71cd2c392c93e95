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
#include "import/core/ov_import_rules.h"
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
int preambleLines()
{
    return ov_import_format(OV_IMPORT_CSV).preambleLines;
}
// The fewest columns a header names: a date, a text and an amount.
constexpr size_t kHeaderTitles = 3;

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
    return std::count(line.begin(), line.end(), ';') >= ov_import_format(OV_IMPORT_CSV).separators;
}

// A stored amount in cents (0 for none), as the journal reads it.
int64_t centsOf(const kel_xml2_str &s)
{
    return s ? ov_import_format_amount(OV_IMPORT_OV2, *s).value_or(0) : 0;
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
bool oldReaderSummary(const ov_xml_buchungen_old &doc, ovImportType type, const ovImportPeriod &period,
                      ovImportSummary &s, std::string &refusal, kel_el_estack *st)
{
    static constexpr char where[] = "ov_import_preview()";
    s.typeName = ov_import_format(type).label;
    s.byRecord = true;
    ovImportOldResult result;
    if (ov_import_format(type).reader == ovImportReader::Faktura) {
        if (ov_import_faktura_bookings(doc, period.kunde, result.bookings, where, st, &refusal, &result.passedOver))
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
    s.typeName = ov_import_format(OV_IMPORT_OV2).label;
    s.byRecord = true;
    std::vector<std::unique_ptr<ov_xml_buchung>> bookings;
    if (ov_import_ov2_read_bookings(doc, bookings, "ov_import_preview()", st, &refusal, &s.passedOver))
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
int readerSummary(ovImportLines &lines, ovImportType type, const ovImportPeriod &period, ovImportSummary &s,
                  std::string *refusal, kel_el_estack *st)
{
    static constexpr char where[] = "ov_import_preview()";
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    const ovImportReader reader = ov_import_format(type).reader;
    int rc;
    if (reader == ovImportReader::Datev)
        rc = ov_import_datev_bookings(lines, period.year, false, pairs, where, st, &notes, period.rates);
    else if (reader == ovImportReader::Bb)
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
        // is the booking's GKONTO. A batch's mark names the booking's side.
        addTo(sollSide == (ov_import_format(type).side == ovImportSideRule::Mark) ? s.soll : s.haben,
              centsOf(b.BETRAG));
        ++s.count;
    }
    s.passedOver = std::move(notes.passedOver);
    s.unreadable = std::move(notes.unreadable);
    return 0;
}

// The layout of a semicolon table, as its header line (or most of its
// rows) gives it: width is its number of fields, and padded tells that its
// rows end in a bare empty field beyond it (a ';' ending every line, a
// spreadsheet's empty column).
struct CsvLayout {
    size_t width = 0;
    bool padded = false;
    bool headerEnds = false; // the header line ends in a ';' too
};

bool csvBlank(const ovImportCsvRecord &rec)
{
    return rec.fields.size() == 1 && rec.fields[0].empty() && !rec.quoted[0] && !rec.broken;
}

// Rows read without a stray quote (a text over line ends holding ';' among
// them) tell the layout.
bool csvClean(const ovImportCsvRecord &rec)
{
    return !rec.odd && !rec.broken && !rec.torn && !csvBlank(rec);
}

bool csvBareEmpty(const std::vector<std::string> &fields, const std::vector<bool> &quoted, size_t k)
{
    return fields[k].empty() && !(k < quoted.size() && quoted[k]);
}

bool csvEndsEmpty(const std::vector<std::string> &fields, const std::vector<bool> &quoted)
{
    return !fields.empty() && csvBareEmpty(fields, quoted, fields.size() - 1);
}

// A header line whose ';' at the end, when it has one, is no field. Rows
// one field wider than the header with a bare empty last one show that the
// rows end in a ';'; rows as wide with text in their last field show that
// they do not (a row ending empty shows neither). Where the header line does not
// end in a ';', it takes rows that clearly are: a ';' in a text of a row
// whose last field is empty looks the same as the padding of one row.
CsvLayout csvHeaderLayout(const std::vector<ovImportCsvRecord> &records, size_t header)
{
    const ovImportCsvRecord &h = records[header];
    const bool headerEnds = csvEndsEmpty(h.fields, h.quoted);
    CsvLayout l;
    l.width = h.fields.size() - (headerEnds ? 1 : 0);
    l.headerEnds = headerEnds;
    int ending = 0, notEnding = 0;
    for (size_t n = header + 1; n < records.size(); ++n) {
        const ovImportCsvRecord &rec = records[n];
        if (!csvClean(rec))
            continue;
        ending += rec.fields.size() == l.width + 1 && csvEndsEmpty(rec.fields, rec.quoted);
        notEnding += rec.fields.size() == l.width && !csvEndsEmpty(rec.fields, rec.quoted);
    }
    l.padded = headerEnds ? ending > notEnding : ending >= 2 && ending > 2 * notEnding;
    return l;
}

// A row fits its table when it has the header's number of fields: its last
// fields may be empty, the first row's too, and in a padded table a bare
// empty field beyond the header's width is padding. Where the header line
// ends in a ';' as every row does, a row whose last field is empty and bare
// has no ';' of its own at the end: it is a field short. A row of any other
// number has a field that holds what belongs to its neighbour.
bool csvFits(const CsvLayout &l, const std::vector<std::string> &fields, const std::vector<bool> &quoted)
{
    if (l.width == 0)
        return false;
    if (fields.size() == l.width)
        return !(l.headerEnds && l.padded && csvEndsEmpty(fields, quoted));
    return l.padded && fields.size() == l.width + 1 && csvEndsEmpty(fields, quoted);
}

// Whether a record may be the header line: read whole on one line, and with
// three fields up to its last that holds text or stood in quotes. A line
// padded with empty fields (`Umsätze Girokonto;;;;`, as spreadsheets and
// bank exports write the lines before their table) names fewer columns than
// its ';' say; a title in quotes names one even when blank (`" "` over a
// column of Soll/Haben marks).
bool csvHeaderLike(const ovImportCsvRecord &rec)
{
    return csvClean(rec) && rec.lineCount == 1 && ov_import_filled_width(rec.fields, &rec.quoted) >= kHeaderTitles;
}

// A line that holds a date is a row of the table, or a key beside its value
// before it: a header names its columns with titles.
bool csvDated(const ovImportCsvRecord &rec)
{
    return std::any_of(rec.fields.begin(), rec.fields.end(),
                       [](const std::string &f) { return !f.empty() && ov_import_check_date(f).empty(); });
}

// The fields of a line that hold text.
size_t csvTexts(const ovImportCsvRecord &rec)
{
    return static_cast<size_t>(
        std::count_if(rec.fields.begin(), rec.fields.end(), [](const std::string &f) { return !f.empty(); }));
}

// The columns a line names: by a title, or in quotes even when blank, up to
// its named width (ov_import_filled_width: quoted padding names none).
size_t csvNamed(const ovImportCsvRecord &rec)
{
    const size_t width = ov_import_filled_width(rec.fields, &rec.quoted);
    size_t n = 0;
    for (size_t k = 0; k < width; ++k)
        n += !rec.fields[k].empty() || (k < rec.quoted.size() && rec.quoted[k]);
    return n;
}

// The header of a semicolon table. A line among the first names the columns
// of a row after it that has its number of fields, no text beyond its last
// named column and no more texts than it names columns; each row belongs to
// the first line that names it. The header is, of the lines that have rows
// and hold no date, the one that writes the most titles, the first of
// equals. Lines before the table may name a few lines after them
// (`"Abfrage von:";"Erika Muster";;"Kontoinhaber:";"Muster GmbH"` over
// `"Betrag in EUR:";;"von:";;"bis:"`) but write fewer titles than the
// header; a row with a field too many names the rows of its width after it,
// and may write one title more. Where no line of titles has rows, the table
// is the rows' own: it begins with the first row that has rows. -1 when no
// line has a row.
int csvHeader(const std::vector<ovImportCsvRecord> &records, const std::vector<int> &firsts)
{
    struct Candidate {
        size_t at;
        CsvLayout layout;
        size_t width;   // up to its last named column
        size_t columns; // named: by a title, or in quotes
        size_t titles;
        bool dated;
        bool hasRows;
    };
    std::vector<Candidate> candidates;
    for (size_t h = 0; h < records.size() && firsts[h] <= preambleLines(); ++h) {
        const ovImportCsvRecord &rec = records[h];
        if (!csvHeaderLike(rec))
            continue;
        candidates.push_back({h, csvHeaderLayout(records, h), ov_import_filled_width(rec.fields, &rec.quoted),
                              csvNamed(rec), csvTexts(rec), csvDated(rec), false});
    }
    for (size_t n = 0; n < records.size() && !candidates.empty(); ++n) {
        const ovImportCsvRecord &rec = records[n];
        const size_t filled = ov_import_filled_width(rec.fields);
        if (!csvClean(rec) || filled == 0)
            continue;
        const size_t texts = csvTexts(rec);
        for (Candidate &c : candidates) {
            if (c.at >= n)
                break;
            if (filled <= c.width && texts <= c.columns && csvFits(c.layout, rec.fields, rec.quoted)) {
                c.hasRows = true;
                break;
            }
        }
    }
    const Candidate *header = nullptr;
    for (const Candidate &c : candidates)
        if (c.hasRows && !c.dated && (!header || c.titles > header->titles))
            header = &c;
    for (const Candidate &c : candidates)
        if (c.hasRows && !header)
            header = &c;
    return header ? static_cast<int>(header->at) : -1;
}

// The ';' of a record as its line had them outside quotes and inside.
size_t csvSemicolons(const ovImportCsvRecord &rec)
{
    size_t n = rec.fields.empty() ? 0 : rec.fields.size() - 1;
    for (const std::string &f : rec.fields)
        n += static_cast<size_t>(std::count(f.begin(), f.end(), ';'));
    return n;
}

// The table of a semicolon file whose lines are given from its first. The
// lines before its header are shown, not ticked, and count for nothing; a
// record it cannot read refuses the file in *refusal.
int csvTable(ovImportLines &lines, ovImportTable &t, std::string *refusal, kel_el_estack *st)
{
    std::vector<ovImportCsvRecord> records;
    std::vector<int> firsts; // each record's first line in the file
    ovImportCsvRecord record;
    int r;
    int lineNo = 0; // the last line read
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
    // line's; without a header line that names the columns of the rows
    // after it, the table begins at the first line of four ';' among the
    // first lines (the first line when none has them) and, when that line
    // has a quote out of place, its number is that of most rows read
    // without one. A ';' ending the header line is no field, a row may leave
    // its last fields empty, and bare empty fields beyond the header's width
    // are padding.
    // A row made narrower by a field with an odd quote that took a ';' fits
    // when taking that field's opening quote for a stray one too makes it
    // fit (`"07.03.2015;Gast "Zur Post";...`).
    // A quoted field that ran on to later lines and took ';' there holds a
    // text with a line break and a ';', or the records of the lines it
    // swallowed (an opening quote with no closing one until a stray quote
    // lines later): it is broken when it took as many ';' as a record has.
    // A blank line holds no row: it is not named.
    int found = csvHeader(records, firsts);
    size_t header = 0;
    if (found >= 0) {
        header = static_cast<size_t>(found);
    } else {
        while (header < records.size() && firsts[header] <= preambleLines() &&
               csvSemicolons(records[header]) < static_cast<size_t>(ov_import_format(OV_IMPORT_CSV).separators))
            ++header;
        if (header == records.size() || firsts[header] > preambleLines())
            header = 0;
    }
    const bool trusted = header < records.size() && csvClean(records[header]) && records[header].ranOnSeparators == 0;
    CsvLayout layout;
    if (trusted) {
        layout = csvHeaderLayout(records, header);
    } else {
        std::map<size_t, int> seen; // clean rows per number of fields
        for (size_t n = header; n < records.size(); ++n)
            if (csvClean(records[n]))
                ++seen[records[n].fields.size()];
        int most = 0;
        for (const auto &[n, count] : seen)
            if (count >= most) {
                layout.width = n;
                most = count;
            }
    }
    std::vector<std::string> why(records.size());
    for (size_t n = header; n < records.size(); ++n) {
        ovImportCsvRecord &rec = records[n];
        // The header line gives the number; it is whole when it can be
        // trusted.
        if (csvBlank(rec) || (n == header && trusted))
            continue;
        if (rec.broken) {
            why[n] = rec.cutLine >= 0 ? "Zeile zu lang" : "Anführungszeichen nicht geschlossen";
            continue;
        }
        if (rec.torn || (rec.ranOnSeparators > 0 && rec.ranOnSeparators + 1 >= layout.width)) {
            why[n] = "Felder nicht sicher lesbar";
            continue;
        }
        if (csvFits(layout, rec.fields, rec.quoted))
            continue;
        if (rec.oddSeparator && !rec.splitFields.empty() && csvFits(layout, rec.splitFields, {})) {
            rec.fields = std::move(rec.splitFields);
            continue;
        }
        why[n] = "Falsche Anzahl Felder";
    }
    // The columns are those of the header and the rows: what stands before
    // the header shows in them as far as they reach.
    std::set<size_t> used;
    for (size_t n = header; n < records.size(); ++n)
        for (size_t k = 0; k < records[n].fields.size(); ++k)
            if (!records[n].fields[k].empty())
                used.insert(k);
    t.columns.assign(used.size(), std::string());
    t.rows.reserve(records.size());
    for (size_t n = 0; n < records.size(); ++n) {
        const ovImportCsvRecord &rec = records[n];
        ovImportRow row;
        row.ticked = n >= header;
        row.broken = !why[n].empty();
        row.why = std::move(why[n]);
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

namespace {

std::vector<std::string> meaningTexts(ovImportType type)
{
    std::vector<std::string> out;
    for (const ovImportMeaning m : ov_import_format(type).meanings)
        out.emplace_back(ov_import_meaning_text(m));
    return out;
}

} // namespace

const std::vector<std::string> &ov_import_csv_meanings()
{
    static const std::vector<std::string> m = meaningTexts(OV_IMPORT_CSV);
    return m;
}

const std::vector<std::string> &ov_import_mt940_meanings()
{
    static const std::vector<std::string> m = meaningTexts(OV_IMPORT_MT940);
    return m;
}

int ov_import_detect(const std::string &path, kel_el_estack *st, std::string *openError)
{
    const int mark = st ? st->n : 0;
    auto forget = [&] {
        if (st)
            kel_err_pop_to(st, mark);
    };
    const bool xml = mayBeXml(path);
    std::vector<const ovImportFormat *> byRank;
    for (const ovImportFormat &f : ov_import_formats())
        if (f.rank > 0)
            byRank.push_back(&f);
    std::stable_sort(byRank.begin(), byRank.end(),
                     [](const ovImportFormat *a, const ovImportFormat *b) { return a->rank < b->rank; });
    int tried = 0; // formats of one rank share their test
    for (const ovImportFormat *f : byRank) {
        if (f->rank == tried)
            continue;
        tried = f->rank;
        switch (f->recognise) {
        case ovImportRecognise::None: break;
        case ovImportRecognise::OldXml:
            if (!xml)
                break;
            if (auto old = ov_xml_buchungen_old_read(path, st))
                return oldType(*old);
            forget();
            break;
        case ovImportRecognise::OwnXml:
            if (!xml)
                break;
            if (ov_xml_buchungen_read(path, nullptr, st))
                return f->type;
            forget();
            break;
        case ovImportRecognise::FirstLine:
            if (ov_import_file_first_line_is(path, f->firstLine))
                return f->type;
            break;
        case ovImportRecognise::BeginsWith:
            if (ov_import_file_begins_with(path, f->firstLine) ||
                (*f->firstLineOr && ov_import_file_begins_with(path, f->firstLineOr)))
                return f->type;
            break;
        case ovImportRecognise::Separators: {
            const int separators = ov_import_file_first_line_count(path, ';', f->separators);
            if (separators < 0) {
                if (openError)
                    *openError = kel_errno_text("fopen()");
                return -1;
            }
            if (separators >= f->separators)
                return f->type;
            break;
        }
        case ovImportRecognise::Statement:
            if (ovImportFileLines lines(path, false); ov_import_mt940_recognised(lines))
                return f->type;
            break;
        }
    }
    // Last, a semicolon file whose table follows lines before it.
    for (const ovImportFormat &f : ov_import_formats())
        if (f.preambleLines > 0)
            if (ovImportFileLines lines(path, false); ov_import_csv_header_line(lines) >= 0)
                return f.type;
    return OV_IMPORT_NONE;
}

int ov_import_csv_header_line(ovImportLines &lines)
{
    std::string line;
    for (int i = 0; i < preambleLines() && lines.next(line); ++i)
        if (headerLike(line))
            return i;
    return -1;
}

int ov_import_table(ovImportLines &lines, int type, ovImportTable &out, kel_el_estack *st, std::string *refusal)
{
    out = ovImportTable();
    if (refusal)
        refusal->clear();
    const ovImportFormat &f = ov_import_format(ov_import_type(type));
    out.type = f.type;
    out.mark = f.decimal;
    out.meanings = meaningTexts(f.type);
    if (f.split == ovImportSplitRule::Records)
        return csvTable(lines, out, refusal, st);
    // A statement's rows: its transactions with the columns it presets.
    for (const ovImportMeaning m : f.preset)
        out.columns.emplace_back(ov_import_meaning_text(m));
    return ov_import_mt940_rows(lines, out.rows, st, refusal);
}

int ov_import_preview(const std::string &path, int typeNumber, ovImportPreview &out, kel_el_estack *st,
                      std::string *failure, const ovImportPeriod &period)
{
    const ovImportType type = ov_import_type(typeNumber);
    const ovImportFormat &f = ov_import_format(type);
    out = ovImportPreview();
    out.type = type;
    auto fail = [&](std::string text) {
        if (failure)
            *failure = std::move(text);
        return 1;
    };
    switch (f.reader) {
    case ovImportReader::Faktura:
    case ovImportReader::DizoOld: {
        auto old = ov_xml_buchungen_old_read(path, st);
        if (!old)
            return fail("ov_xml_buchungen_old_read() fails");
        if (!oldReaderSummary(*old, type, period, out.summary, out.refusal, st))
            return fail("ov_import_preview() fails");
        out.hasSummary = true;
        return 0;
    }
    case ovImportReader::Ov2: {
        auto doc = ov_xml_buchungen_read(path, nullptr, st);
        if (!doc)
            return fail("ov_xml_buchungen_read() fails");
        if (!ov2Summary(*doc, out.summary, out.refusal, st))
            return fail("ov_import_preview() fails");
        out.hasSummary = true;
        return 0;
    }
    case ovImportReader::None: return fail("unknown file type");
    default: break;
    }
    ovImportFileLines lines(path);
    if (!lines.isOpen())
        return fail(path + "; " + kel_errno_text("fopen()"));
    if (f.reader == ovImportReader::Table) {
        if (ov_import_table(lines, type, out.table, st, &out.refusal) < 0)
            return fail("kel_split() fails");
        // A semicolon file's broken rows are named by every line they took.
        for (const ovImportRow &row : out.table.rows)
            if (row.broken && row.line > 0)
                for (int k = 0; k < row.lineCount; ++k)
                    out.summary.passedOver.push_back(row.line + k);
        return 0;
    }
    if (readerSummary(lines, type, period, out.summary, &out.refusal, st) < 0)
        return fail(out.refusal.empty() ? "kel_split() fails" : "ov_import_preview() fails");
    out.summary.typeName = f.label;
    out.hasSummary = f.shown == ovImportShown::Summary || out.summary.count > 0;
    return 0;
}
