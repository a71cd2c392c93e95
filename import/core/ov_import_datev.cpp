// Reading a DATEV booking batch into bookings; see ov_import_datev.h.
#include "import/core/ov_import_datev.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "base/kel_time.h"
#include "datafiles/ov_steuer.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_rules.h"
#include "import/core/ov_import_split.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

std::string without(std::string s, std::string_view chars)
{
    s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return chars.find(c) != std::string_view::npos; }),
            s.end());
    return s;
}

std::string datev_account(const std::string &text)
{
    return kel_format("%05d", ov_import_atoi(without(text, "/\"")));
}

// The booking text's letter table back to ISO-8859-1 letters, then the
// file's text as stored. The split has already taken the field's own quotes
// and undoubled the inner ones, so a '"' left here belongs to the text. A
// UTF-8 batch has no letter table: its bytes 0x80-0xBF belong to letters.
std::string bookingText(std::string s, const ovImportLines &lines)
{
    if (lines.encoding() == kelTextEncoding::Utf8)
        return lines.text(s);
    for (char &c : s) {
        switch (static_cast<unsigned char>(c)) {
        case 0xE1: c = '\xDF'; break;
        case 0x84: c = '\xE4'; break;
        case 0x81: c = '\xFC'; break;
        case 0x80: c = '\xF6'; break;
        case 0x8E: c = '\xC4'; break;
        case 0x9A: c = '\xDC'; break;
        case 0x99: c = '\xD6'; break;
        default: break;
        }
    }
    return lines.text(s);
}

bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "DD.MM.<year>" of a Belegdatum by the batch's date rule; false when it is
// no real day (datum then holds the field as a refusal shows it: blanks
// inside the field's quotes aside, TMM with its leading zero, or the day
// the digits named).
bool bookingDate(std::string belegdatum, int year, std::string &datum, const ovImportLines &lines)
{
    if (std::optional<std::string> day = ov_import_format_date(OV_IMPORT_DATEV, belegdatum, {year, 0})) {
        datum = std::move(*day);
        return true;
    }
    const size_t from = belegdatum.find_first_not_of(" \t\r\n");
    belegdatum = from == std::string::npos ? std::string()
                                           : belegdatum.substr(from, belegdatum.find_last_not_of(" \t\r\n") + 1 - from);
    if (belegdatum.size() == 3)
        belegdatum.insert(0, "0");
    datum = belegdatum.size() == 4 && allDigits(belegdatum)
                ? kel_format("%.2s.%.2s.%04d", belegdatum.c_str(), belegdatum.c_str() + 2, year)
                : lines.text(belegdatum);
    return false;
}

// A line with nothing but blanks and its line end: no booking was meant.
// A line of nothing but white space is no booking line passed over.
bool blankDatevRecord(const ovImportCsvRecord &record)
{
    for (size_t i = 0; i < record.fields.size(); ++i)
        if ((i < record.quoted.size() && record.quoted[i]) ||
            record.fields[i].find_first_not_of(" \t\r\n") != std::string::npos)
            return false;
    return true;
}

// "DD.MM.YYYY" as YYYYMMDD, 0 when it is none.
int dayNumber(std::string_view datum)
{
    if (datum.size() != 10 || datum[2] != '.' || datum[5] != '.')
        return 0;
    const std::string d(datum);
    if (!allDigits(d.substr(0, 2)) || !allDigits(d.substr(3, 2)) || !allDigits(d.substr(6, 4)))
        return 0;
    return ov_import_atoi(d.substr(6, 4)) * 10000 + ov_import_atoi(d.substr(3, 2)) * 100 + ov_import_atoi(d.substr(0, 2));
}

// Whether a tax-rate entry's description names input or output tax; the
// words as the list shipped writes them, and their short forms.
std::optional<bool> inputTaxOf(const kel_xml2_str &desc)
{
    if (!desc)
        return std::nullopt;
    std::string words;
    for (unsigned char c : *desc)
        words += std::isalpha(c) ? static_cast<char>(std::tolower(c)) : ' ';
    words = " " + words + " ";
    if (words.find("vorsteuer") != std::string::npos || words.find(" vst ") != std::string::npos)
        return true;
    if (words.find("umsatzsteuer") != std::string::npos || words.find(" ust ") != std::string::npos ||
        words.find(" mwst ") != std::string::npos || words.find("mehrwertsteuer") != std::string::npos)
        return false;
    return std::nullopt;
}

// A PROZ text ("19.00") in hundredths of a percent.
std::optional<int> percentOf(const kel_xml2_str &proz)
{
    if (!proz)
        return std::nullopt;
    const std::optional<int64_t> v = kel_cents_stored(*proz);
    if (!v || *v < 0 || *v > 10000)
        return std::nullopt;
    return static_cast<int>(*v);
}

} // namespace

bool ov_import_datev_key_without_tax(int bu)
{
    return bu == 1 || bu == 40;
}

std::optional<ovDatevTaxKey> ov_import_datev_tax_meaning(int bu, std::string_view datum)
{
    if (bu != 2 && bu != 3 && bu != 8 && bu != 9)
        return std::nullopt;
    // The rates in force from each day on.
    struct Law {
        int from, full, reduced;
    };
    static constexpr Law laws[] = {{19830701, 1400, 700}, {19930101, 1500, 700}, {19980401, 1600, 700},
                                   {20070101, 1900, 700}, {20200701, 1600, 500}, {20210101, 1900, 700}};
    const int day = dayNumber(datum);
    const Law *law = nullptr;
    for (const Law &l : laws)
        if (day >= l.from)
            law = &l;
    if (!law)
        return std::nullopt;
    const bool full = bu == 3 || bu == 9;
    return ovDatevTaxKey{bu >= 8, full ? law->full : law->reduced};
}

std::optional<int> ov_import_datev_tax_code(const ov_xml_steuer &rates, int bu, std::string_view datum)
{
    const std::optional<ovDatevTaxKey> meant = ov_import_datev_tax_meaning(bu, datum);
    if (!meant)
        return std::nullopt;
    std::optional<int> found;
    for (int kz = 1; kz <= 9; ++kz) {
        // A damaged entry of the list matches nothing; the list's own form
        // reports it.
        kel_el_estack scratch;
        const ov_xml_steuersatz *in = ov_xml_steuersatz_lookup(&rates, kz, datum, &scratch);
        if (!in || inputTaxOf(in->DESC) != meant->input || percentOf(in->PROZ) != meant->percent)
            continue;
        if (kz == bu)
            return kz;
        if (!found)
            found = kz;
    }
    return found;
}

std::optional<int64_t> ov_import_datev_amount(std::string_view field)
{
    return ov_import_format_amount(OV_IMPORT_DATEV, field);
}

int ov_import_datev_bookings(ovImportLines &lines, int year, bool counter, std::vector<ovImportPair> &pairs,
                             const char *location, kel_el_estack *st, ovImportReadNotes *notes,
                             const ov_xml_steuer *rates)
{
    pairs.clear();
    ovImportReadNotes ignored;
    ovImportReadNotes &told = notes ? *notes : ignored;
    told = ovImportReadNotes();
    auto refuse = [&](std::vector<std::string> whys) {
        for (const std::string &why : whys)
            kel_err_push(st, KEL_ERR_NOCODE, "%s: %s", location, why.c_str());
        told.refusal = ov_import_refusal_text(whys);
        pairs.clear();
        return OV_IMPORT_READ_FAILED;
    };
    std::string line;
    if (!lines.next(line))
        return OV_IMPORT_READ_UNKNOWN;
    // The EXTF header, with the title line after it, or the title line.
    const ovImportFormat &format = ov_import_format(OV_IMPORT_DATEV);
    int lineNo = 1;
    if (line.starts_with(format.firstLine)) {
        if (!lines.next(line))
            return OV_IMPORT_READ_OK;
        ++lineNo;
    } else if (!line.starts_with(format.firstLineOr)) {
        return OV_IMPORT_READ_UNKNOWN;
    }
    // One booking line made a pair (1), passed over (0) or refusing the
    // batch (-1, the reason in why).
    std::string why;
    auto take = [&](const std::vector<std::string> &f, int first, ovImportPair &pair) {
        // An amount of two quotes is as empty as a bare one. A side that is
        // no mark (an empty one too) says no side: the line books nothing.
        if (ov_import_field(f, 1).find_first_not_of(" \t\r\n") == std::string::npos)
            return 0;
        const std::optional<ovImportSide> side = ov_import_format_side(OV_IMPORT_DATEV, ovImportSideText::ofMark(ov_import_field(f, 2)));
        if (!side)
            return 0;
        std::string datum;
        if (!bookingDate(ov_import_field(f, 10), year, datum, lines)) {
            why = kel_format("Zeile %d: Ungültiges Datum '%s'", first, datum.c_str());
            return -1;
        }
        // An amount that is none would be booked as another number.
        const std::optional<int64_t> amount = ov_import_datev_amount(lines.latin1(ov_import_field(f, 1)));
        if (!amount) {
            why = kel_format("Zeile %d: Ungültiger Betrag '%s'", first, lines.text(ov_import_field(f, 1)).c_str());
            return -1;
        }
        auto main = ov_xml_buchung_new();
        main->JID = "Umbuchungen";
        main->DATUM = datum;
        main->GKONTO = datev_account(ov_import_field(f, 8));
        main->KONTO = datev_account(ov_import_field(f, 7));
        // The batch's amount has no sign of its own: the mark says the side.
        // A negative one can only mean its size on the other side, which is
        // how the journal, its sums and the export hold a posting.
        const bool soll = (side->mark == 'S') == (*amount >= 0);
        main->SH = soll ? "S" : "H";
        main->BETRAG = kel_cents_text(*amount >= 0 ? *amount : -*amount);
        main->STAT2 = lines.text(ov_import_field(f, 37));
        main->BELEG = lines.text(ov_import_field(f, 11));
        main->TEXT = bookingText(ov_import_field(f, 14), lines);
        // The key as the tax-rate list books its kind and rate; a key the
        // list has nothing for would be guessed, so the batch waits for it.
        // A key that says no tax is to be booked books the line without one.
        std::optional<int> code;
        const std::string buText = without(ov_import_field(f, 9), "\" \t");
        if (!buText.empty() && buText.find_first_not_of('0') != std::string::npos) {
            const int bu = allDigits(buText) && buText.size() <= 2 ? ov_import_atoi(buText) : -1;
            if (!ov_import_datev_key_without_tax(bu)) {
                code = rates ? ov_import_datev_tax_code(*rates, bu, datum)
                             : (ov_import_datev_tax_meaning(bu, datum) ? std::optional<int>(bu) : std::nullopt);
                if (!code) {
                    why = kel_format("Zeile %d: BU-Schlüssel '%s' ohne Steuersatz in der Steuerliste", first,
                                     lines.text(buText).c_str());
                    return -1;
                }
            }
        }
        if (code && !counter)
            main->STKZ2 = std::to_string(*code);
        main->IMP = "1";
        main->PRF = "1";
        if (counter) {
            pair.counter = ov_import_counter_booking(*main);
            pair.counter->JID = "Umbuchungen";
            pair.counter->STAT2 = main->STAT2;
            pair.counter->BELEG = main->BELEG;
            pair.counter->TEXT = main->TEXT;
            if (code)
                pair.counter->STKZ2 = std::to_string(*code);
            pair.counter->IMP = "1";
            pair.counter->PRF = "1";
        }
        pair.main = std::move(main);
        return 1;
    };

    // The batch's number of fields is that of most of its booking lines
    // whose quotes stand where a batch puts them (its title line may name
    // fewer columns, and only its first two are ever checked). Fields are
    // taken by their column, so a line of fewer fields books with the ones
    // it leaves out empty, as producers that drop trailing empty fields
    // write them. A line wider than that number had a field cut at a ';'
    // (a text not quoted, a quote out of place that cut a field) and the
    // rest moved on into the columns after it: it books nothing and is
    // named. A quoted field that ran over line ends, or whose quote never
    // closed as a field, may have taken in the fields or records after it
    // or left its own behind: its record books whole (each line end a
    // blank) only with exactly the batch's number of fields and fewer ';'
    // taken past its first line than a line has fields; else every line it
    // spans is named. A batch with no clean line shows no number: its
    // one-line lines are read as they come. So every line waits, as what
    // it made or why it refused, until the number is known.
    struct Waiting {
        int first;
        int lines;
        size_t fields;
        size_t ranOn;
        bool torn;     // read by a split that tore a field in quotes
        bool unclosed; // a quoted field that never closed as a field
        bool odd;      // a quote where a batch puts none
        bool blank;
        int took;
        ovImportPair pair;
        std::string why;
    };
    std::vector<Waiting> waiting;
    // Per number of fields: the clean booking lines that have it.
    std::map<size_t, int> widths;
    auto batchWidth = [&] {
        size_t best = 0;
        int most = 0;
        for (const auto &[n, seen] : widths)
            if (seen >= most) {
                best = n;
                most = seen;
            }
        return best;
    };
    auto fits = [&](const Waiting &w, size_t n) {
        if (w.torn)
            return false;
        if (n == 0)
            return w.lines == 1;
        if (w.fields == n)
            return w.lines == 1 || w.ranOn + 1 < n;
        return w.fields < n && w.lines == 1 && !w.unclosed;
    };
    // Which lines are named, for a batch of n fields. A field whose quote
    // never closed and that is named took no line after its own, but its
    // text may go on there: the narrower lines after it, up to the one
    // whose quote ends the text, are its rest (`Teil 2; Teil 3"`), not
    // bookings of their own.
    auto named = [&](size_t n) {
        std::vector<bool> out(waiting.size());
        bool restOfText = false;
        for (size_t i = 0; i < waiting.size(); ++i) {
            const Waiting &w = waiting[i];
            if (w.blank)
                continue;
            if (restOfText && n > 0 && w.lines == 1 && w.fields < n) {
                out[i] = true;
                restOfText = !w.odd;
                continue;
            }
            out[i] = !fits(w, n);
            restOfText = out[i] && w.unclosed;
        }
        return out;
    };
    // A refusal names every line that refuses, judged by the number of
    // fields seen so far, then what stopped the reading (here), if anything.
    auto refuseAll = [&](std::string here) {
        const std::vector<bool> passed = named(batchWidth());
        std::vector<std::string> whys;
        for (size_t i = 0; i < waiting.size(); ++i)
            if (waiting[i].took < 0 && !passed[i])
                whys.push_back(waiting[i].why);
        if (!here.empty())
            whys.push_back(std::move(here));
        return refuse(std::move(whys));
    };

    ovImportCsvRecord record;
    int r;
    while ((r = ov_import_datev_record(lines, record, st)) > 0) {
        const int first = lineNo + 1; // the booking line's first line in the file
        lineNo += record.lineCount;
        if (record.cutLine >= 0)
            return refuseAll(kel_format("Zeile %d: länger als %zu Bytes", first + record.cutLine, OV_IMPORT_LINE_MAX));
        Waiting w{first, record.lineCount, record.fields.size(), record.ranOnSeparators, record.torn,
                  record.unclosed, record.odd, blankDatevRecord(record), 0, {}, {}};
        if (!w.blank && !record.odd)
            ++widths[w.fields];
        w.took = take(record.fields, first, w.pair);
        if (w.took < 0)
            w.why = why;
        waiting.push_back(std::move(w));
    }
    if (r < 0) {
        kel_err_push(st, KEL_ERR_SPLIT, "%s: kel_split() fails", location);
        return refuseAll(kel_format("Zeile %d: %s", lineNo + record.lineCount, record.refusal.c_str()));
    }

    const std::vector<bool> passed = named(batchWidth());
    for (size_t i = 0; i < waiting.size(); ++i)
        if (!waiting[i].blank && !passed[i] && waiting[i].took < 0)
            return refuseAll(std::string());
    for (size_t i = 0; i < waiting.size(); ++i) {
        Waiting &w = waiting[i];
        if (w.blank)
            continue;
        if (passed[i]) {
            for (int k = 0; k < w.lines; ++k) {
                told.passedOver.push_back(w.first + k);
                told.unreadable.push_back(w.first + k);
            }
        } else if (w.took > 0) {
            w.pair.place = kel_format("Zeile %d", w.first);
            pairs.push_back(std::move(w.pair));
        } else {
            told.passedOver.push_back(w.first);
        }
    }
    return OV_IMPORT_READ_OK;
}
