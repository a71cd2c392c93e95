// Reading a corpus file through the import; see ov_import_corpus_testutil.h.
#include "ov_import_corpus_testutil.h"

#include "base/kel_cents.h"
#include "base/kel_err.h"
#include "base/kel_string.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_buchungen_old.h"
#include "datafiles/ov_steuer.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_ov2.h"
#include "import/core/ov_import_preview.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>

namespace ov_test {

namespace {

// Strips spaces, tabs and CR from both ends, so manifest files with CRLF line endings parse. A
// string that is blank throughout gives an empty string.
std::string corpusTrim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Joins the numbers with ", ", so {3, 7} gives "3, 7".
std::string corpusLines(const std::vector<int> &lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? ", " : "") + std::to_string(lines[i]);
    return out;
}

// Being a function-local static, this is one process-wide slot. It stays empty until
// corpusSetBookingSink fills it.
std::function<void(const ov_xml_buchung &)> &corpusSink()
{
    static std::function<void(const ov_xml_buchung &)> sink;
    return sink;
}

// Every field an importer may fill, present ones only, in one order.
std::string corpusBooking(const ov_xml_buchung &b)
{
    // The sink sees each booking before it is formatted. Main, counter, discount and OV2 bookings
    // all pass through here, so a sink sees exactly the bookings the reading shows.
    if (corpusSink())
        corpusSink()(b);
    const std::pair<const char *, const kel_xml2_str *> fields[] = {
        {"JID", &b.JID},       {"DATUM", &b.DATUM},         {"KONTO", &b.KONTO},     {"GKONTO", &b.GKONTO},
        {"SH", &b.SH},         {"BETRAG", &b.BETRAG},       {"STKZ2", &b.STKZ2},     {"STAT2", &b.STAT2},
        {"BELEG", &b.BELEG},   {"TEXT", &b.TEXT},           {"SK_BETRAG", &b.SK_BETRAG}, {"SK_STKZ", &b.SK_STKZ},
        {"BID", &b.BID},       {"GID", &b.GID},             {"SID", &b.SID},         {"IMP", &b.IMP},
        {"PRF", &b.PRF},
    };
    std::string out;
    for (const auto &[name, value] : fields) {
        // Absent fields are left out. The fixed array order keeps each line stable, so stored
        // readings compare as text.
        if (!*value)
            continue;
        if (!out.empty())
            out += " | ";
        out += std::string(name) + "=" + kel_str_shown(**value);
    }
    return out;
}

// Booking n and its counter-booking, when it has one.
void corpusPair(std::ostringstream &out, int n, const ov_xml_buchung &main, const ov_xml_buchung *counter)
{
    out << "booking " << n << ": " << corpusBooking(main) << "\n";
    if (counter)
        out << "counter " << n << ": " << corpusBooking(*counter) << "\n";
}

// Numbering restarts at 1 with each call.
void corpusPairs(std::ostringstream &out, const std::vector<ovImportPair> &pairs)
{
    int n = 0;
    for (const ovImportPair &p : pairs)
        corpusPair(out, ++n, *p.main, p.counter.get());
}

void corpusNotes(std::ostringstream &out, const ovImportReadNotes &notes)
{
    if (!notes.passedOver.empty())
        out << "passed over: lines " << corpusLines(notes.passedOver) << "\n";
    if (!notes.unreadable.empty())
        out << "not surely readable: lines " << corpusLines(notes.unreadable) << "\n";
}

std::string corpusMoney(int64_t cents)
{
    return kel_cents_text(cents);
}

// The meaning columns and unticking of a semicolon table or statement, as
// a user does them, then the bookings.
void corpusTable(std::ostringstream &out, ovImportTable t, const CorpusSettings &s)
{
    out << "table: " << t.rows.size() << " rows, " << t.columns.size() << " columns\n";
    // The header: the first row that holds every header text named.
    std::vector<std::string> names;
    // A column given as "#n" is picked by position and is not a header text. Only named columns
    // are used to find the header row.
    for (const auto &[meaning, column] : s.columns)
        if (!column.starts_with('#'))
            names.push_back(column);
    int header = -1;
    if (!names.empty()) {
        // The header is the first row whose cells contain every name, in any order. The loop stops
        // at the first match because header >= 0 ends it.
        for (size_t r = 0; r < t.rows.size() && header < 0; ++r) {
            bool all = true;
            for (const std::string &name : names) {
                bool found = false;
                for (const std::string &cell : t.rows[r].cells)
                    found = found || cell == name;
                all = all && found;
            }
            if (all)
                header = static_cast<int>(r);
        }
        if (header < 0) {
            out << "header not found\n";
            return;
        }
        out << "header: row " << header + 1 << " (line " << t.rows[header].line << ")\n";
        // A line before the header that the preview ticks would be imported
        // unless the user sees it.
        std::vector<int> early;
        for (int r = 0; r < header; ++r)
            if (t.rows[static_cast<size_t>(r)].ticked)
                early.push_back(r + 1);
        if (!early.empty())
            out << "ticked by the preview before the header: rows " << corpusLines(early) << "\n";
    }
    // Every meaning is cleared first, so only the manifest's mappings count and the preview's
    // guesses are dropped.
    for (auto &c : t.columns)
        c.clear();
    for (const auto &[meaning, column] : s.columns) {
        size_t at = t.columns.size();
        if (column.starts_with('#')) {
            // "#3" selects index 2.
            at = static_cast<size_t>(std::stoi(column.substr(1)) - 1);
        } else {
            // This branch runs only when names is non-empty, so header is a row that was found.
            const auto &cells = t.rows[static_cast<size_t>(header)].cells;
            for (size_t c = 0; c < cells.size() && at == t.columns.size(); ++c)
                if (cells[c] == column)
                    at = c;
        }
        // A name that is not in the header, or a number beyond the column count, ends the table
        // reading.
        if (at >= t.columns.size()) {
            out << "no column " << column << "\n";
            return;
        }
        t.columns[at] = meaning;
    }
    // Rows up to and including the header are unticked. With header = -1 the loop does nothing.
    for (int r = 0; r <= header; ++r)
        t.rows[static_cast<size_t>(r)].ticked = false;
    if (header > 0)
        out << "unticked: rows 1-" << header << " before the header\n";
    if (header >= 0)
        out << "unticked: row " << header + 1 << ", the header\n";

    const ovImportDefaults d{s.gkonto, s.konto};
    // Each failure located in a cell unticks that row, and the check runs again until it passes. A
    // failure that is not in a cell, or that names a row out of range, refuses the whole table.
    for (;;) {
        const std::optional<ovImportCheckFailure> f = ov_import_check_table(t, d);
        if (!f)
            break;
        if (f->where != ovImportCheckFailure::Cell || f->row < 1 || f->row > static_cast<int>(t.rows.size())) {
            out << "refused: " << f->message << "\n";
            return;
        }
        ovImportRow &row = t.rows[static_cast<size_t>(f->row - 1)];
        // f->col is 1-based. A column outside the row shows as an empty cell.
        const std::string cell =
            f->col >= 1 && f->col <= static_cast<int>(row.cells.size()) ? row.cells[static_cast<size_t>(f->col - 1)] : "";
        out << "unticked: row " << f->row << " (line " << row.line << "): " << f->message << " '" << kel_str_shown(cell)
            << "'" << (row.broken ? " (broken row)" : "") << "\n";
        row.ticked = false;
    }
    ovImportPeriod period;
    corpusPairs(out, ov_import_csv_bookings(t, d, period.kunde, period.lieferant));
}

void corpusOld(std::ostringstream &out, const std::string &path, int type, kel_el_estack *st)
{
    auto doc = ov_xml_buchungen_old_read(path, st);
    if (!doc) {
        out << "does not read\n";
        return;
    }
    std::vector<ovImportOldBooking> bookings;
    std::vector<ovImportOldName> names;
    std::vector<int> passedOver;
    std::string refusal;
    int rc = 0;
    if (type == OV_IMPORT_FAKTURA) {
        rc = ov_import_faktura_bookings(*doc, 4, bookings, "corpus", st, &refusal);
    } else {
        ovImportOldAccounts accounts;
        // Discount accounts depend on the kunde flag alone, and type names map digit 4 to Kunde, 6
        // to Lieferant, and anything else to Sachkonto.
        accounts.skonto = [](bool kunde, const std::string &) { return kunde ? 8730 : 3730; };
        accounts.typName = [](int digit) {
            return std::string(digit == 4 ? "Kunde" : digit == 6 ? "Lieferant" : "Sachkonto");
        };
        ovImportOldResult result;
        rc = ov_import_dizo_old_bookings(*doc, accounts, result, "corpus", st, &refusal);
        bookings = std::move(result.bookings);
        names = std::move(result.names);
        passedOver = std::move(result.passedOver);
    }
    // A nonzero rc prints only the refusal text, and no bookings.
    if (rc) {
        out << "refused: " << refusal << "\n";
        return;
    }
    if (!passedOver.empty())
        out << "passed over: records " << corpusLines(passedOver) << "\n";
    int n = 0;
    for (const ovImportOldBooking &b : bookings) {
        corpusPair(out, ++n, *b.main, b.counter.get());
        // Discount entries can be null. Only the ones that are set are printed, under their
        // booking's number.
        for (const auto &k : b.skonto)
            if (k)
                out << "discount " << n << ": " << corpusBooking(*k) << "\n";
    }
    for (const ovImportOldName &name : names)
        out << "name: " << name.type << " " << name.konto << " " << kel_str_shown(name.desc.value_or("")) << "\n";
}

} // namespace

// Blank lines and lines starting with '#' are skipped. "[path]" opens a section, and repeating the
// same path reuses its entry. Other lines are "key: value", split at the first colon. A setting
// before any section is an error. Only the first error is kept, and parsing goes on after it.
std::map<std::string, CorpusSettings> corpusManifest(const std::string &text, std::string *error)
{
    std::map<std::string, CorpusSettings> out;
    std::istringstream in(text);
    CorpusSettings *current = nullptr;
    int lineNo = 0;
    auto fail = [&](const std::string &why) {
        if (error && error->empty())
            *error = "line " + std::to_string(lineNo) + ": " + why;
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        line = corpusTrim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &out[line.substr(1, line.size() - 2)];
            continue;
        }
        const size_t colon = line.find(':');
        if (!current || colon == std::string::npos) {
            fail("not a setting: " + line);
            continue;
        }
        const std::string key = corpusTrim(line.substr(0, colon));
        const std::string value = corpusTrim(line.substr(colon + 1));
        if (key == "Zeitraum") {
            std::istringstream v(value);
            // For example, "Zeitraum: 2015 1 3" sets year 2015 and months 1 to 3.
            if (!(v >> current->year >> current->monthFrom >> current->monthTo))
                fail("Zeitraum: year, first and last month");
        } else if (key == "Standard-Gegenkonto") {
            current->gkonto = value;
        } else if (key == "Standard-Konto") {
            current->konto = value;
        } else if (key == "Gegenbuchungen") {
            // Any value other than "nein", including an empty one, turns counter-bookings on.
            current->counterBookings = value != "nein";
        } else {
            const auto &meanings = ov_import_csv_meanings();
            // An unknown meaning is reported, but it is still added to the columns.
            if (std::find(meanings.begin(), meanings.end(), key) == meanings.end() || key.empty())
                fail("no meaning: " + key);
            current->columns.emplace_back(key, value);
        }
    }
    return out;
}

void corpusSetBookingSink(std::function<void(const ov_xml_buchung &)> sink)
{
    corpusSink() = std::move(sink);
}

std::string corpusReading(const std::string &path, const CorpusSettings &s)
{
    std::ostringstream out;
    // kel_err_free releases the stack on every return path.
    std::unique_ptr<kel_el_estack, void (*)(kel_el_estack *)> stack(kel_err_new(), kel_err_free);
    kel_el_estack *st = stack.get();
    const int type = ov_import_detect(path, st);
    out << "type " << type << "\n";
    // A non-positive type means the file was not recognised, and the reading is just the "type"
    // line.
    if (type <= 0)
        return out.str();

    ovImportPeriod period;
    period.year = s.year;
    period.monthFrom = s.monthFrom;
    period.monthTo = s.monthTo;
    // A batch's tax keys are booked by the list a new data directory has.
    static const std::unique_ptr<ov_xml_steuer> rates =
        ov_xml_steuer_read(std::string(OV_SOURCE_DIR) + "/share/data/etc/steuer.xml", st);
    period.rates = rates.get();
    ovImportPreview preview;
    if (ov_import_preview(path, type, preview, st, nullptr, period)) {
        out << "preview fails" << (preview.refusal.empty() ? "" : ": " + preview.refusal) << "\n";
        return out.str();
    }
    if (preview.hasSummary)
        out << "summary: " << preview.summary.count << " records, Soll " << corpusMoney(preview.summary.soll)
            << ", Haben " << corpusMoney(preview.summary.haben) << "\n";

    switch (type) {
    case OV_IMPORT_CSV:
    case OV_IMPORT_MT940:
        // For tables, the summary's passedOver lists lines that could not be split into a row.
        if (!preview.summary.passedOver.empty())
            out << "broken: lines " << corpusLines(preview.summary.passedOver) << "\n";
        corpusTable(out, preview.table, s);
        break;
    case OV_IMPORT_BB:
    case OV_IMPORT_DATEV:
    case OV_IMPORT_EBB: {
        // These three types are read again from the file by their own readers. BB gets the
        // settings' year and months. DATEV gets the year, the counter-booking flag and the rates.
        // EBB gets only the flag.
        ovImportFileLines lines(path);
        std::vector<ovImportPair> pairs;
        ovImportReadNotes notes;
        const int rc = type == OV_IMPORT_BB
                           ? ov_import_bb_bookings(lines, s.year, s.monthFrom, s.monthTo, pairs, "corpus", st, &notes)
                       : type == OV_IMPORT_DATEV
                           ? ov_import_datev_bookings(lines, s.year, s.counterBookings, pairs, "corpus", st, &notes,
                                                      period.rates)
                           : ov_import_ebb_bookings(lines, s.counterBookings, pairs, "corpus", st, &notes);
        // Notes are written before the rc check, so skipped and doubtful lines show even when the
        // file is refused.
        corpusNotes(out, notes);
        if (rc != OV_IMPORT_READ_OK) {
            out << "refused" << (notes.refusal.empty() ? "" : ": " + notes.refusal) << "\n";
            break;
        }
        corpusPairs(out, pairs);
        break;
    }
    case OV_IMPORT_FAKTURA:
    case OV_IMPORT_OV_OLD:
        corpusOld(out, path, type, st);
        break;
    case OV_IMPORT_OV2: {
        // A document that cannot be read and a nonzero return from the OV2 reader both print
        // "refused".
        auto doc = ov_xml_buchungen_read(path, nullptr, st);
        std::vector<std::unique_ptr<ov_xml_buchung>> copies;
        std::string refusal;
        if (!doc || ov_import_ov2_read_bookings(*doc, copies, "corpus", st, &refusal)) {
            out << "refused" << (refusal.empty() ? "" : ": " + refusal) << "\n";
            break;
        }
        int n = 0;
        for (const auto &b : copies)
            out << "booking " << ++n << ": " << corpusBooking(*b) << "\n";
        break;
    }
    // Any other type yields only the type line and the summary, if there is one.
    default:
        break;
    }
    return out.str();
}

} // namespace ov_test
