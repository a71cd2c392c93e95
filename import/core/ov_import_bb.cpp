// Reading the Buchungsbeleg files into bookings; see ov_import_bb.h.
#include "import/core/ov_import_bb.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_split.h"

#include <algorithm>
#include <optional>

namespace {

std::string withoutSlash(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '/'), s.end());
    return s;
}

std::string account(const std::string &text) { return kel_format("%05d", ov_import_atoi(withoutSlash(text))); }

// A line that refuses the whole file: its reason pushed with location and
// kept among the file's refusals. Answers -1 for take().
int bbRefuse(const std::string &why, const char *location, kel_el_estack *st, std::vector<std::string> &refused)
{
    kel_err_push(st, KEL_ERR_NOCODE, "%s: %s", location, why.c_str());
    refused.push_back(why);
    return -1;
}

// SH and BETRAG from the Soll and Haben columns; false when one of them is
// no amount (why then names it).
// The booking's record is that of the Konto column's partner: it books the
// other side than the line names.
bool sides(ov_xml_buchung &b, ovImportType type, const std::string &sollField, const std::string &habenField, int lineNo,
           const ovImportLines &lines, std::string &why)
{
    const std::string sollText = lines.latin1(sollField), habenText = lines.latin1(habenField);
    const std::optional<ovImportSide> side = ov_import_format_side(type, ovImportSideText::ofColumns(sollText, habenText));
    if (!side) {
        const std::string &bad = ov_import_format_amount(type, sollText) ? habenField : sollField;
        why = kel_format("Zeile %d: Ungültiger Betrag '%s'", lineNo, lines.text(bad).c_str());
        return false;
    }
    b.SH = side->mark == 'S' ? "H" : "S";
    b.BETRAG = kel_cents_text(side->cents);
    return true;
}

// A line with nothing but blanks: no booking was meant.
bool blankBbLine(std::string_view line)
{
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The header check (the format's first line) and the split of every
// further line; take() makes the
// record of one line's fields. take() answers 1 for a booking made, 0 for a
// line passed over, -1 for a line that refuses the file (bbRefuse: its
// reason pushed and kept in the refusals given to it); the reading goes on,
// so that every such line is named. A line the split or the reader cannot
// hold stops the reading.
template <class Take>
int readLines(ovImportLines &lines, ovImportType type, std::vector<ovImportPair> &pairs, const char *location,
              kel_el_estack *st, ovImportReadNotes *notes, Take take)
{
    pairs.clear();
    if (notes)
        *notes = ovImportReadNotes();
    std::string line;
    if (!lines.next(line) || ov_import_chomp(line) != ov_import_format(type).firstLine)
        return OV_IMPORT_READ_UNKNOWN;
    std::vector<std::string> refused;
    auto refuse = [&] {
        if (notes)
            notes->refusal = ov_import_refusal_text(refused);
        pairs.clear();
        return OV_IMPORT_READ_FAILED;
    };
    std::vector<std::string> f;
    for (int lineNo = 2; lines.next(line); ++lineNo) {
        if (lines.cut()) {
            // Said to the user as plainly as a date that is no day.
            const std::string why = kel_format("Zeile %d: länger als %zu Bytes", lineNo, OV_IMPORT_LINE_MAX);
            kel_err_push(st, KEL_ERR_SPLIT, "%s: %s", location, why.c_str());
            refused.push_back(why);
            return refuse();
        }
        std::string why;
        if (ov_import_split(type, ov_import_chomp(line), f, st, nullptr, &why) < 0) {
            kel_err_push(st, KEL_ERR_SPLIT, "%s: kel_split() fails", location);
            refused.push_back(kel_format("Zeile %d: %s", lineNo, why.c_str()));
            return refuse();
        }
        const int took = take(f, lineNo, refused);
        if (took > 0)
            pairs.back().place = kel_format("Zeile %d", lineNo);
        if (took == 0 && notes && !blankBbLine(line))
            notes->passedOver.push_back(lineNo);
    }
    if (!refused.empty())
        return refuse();
    return OV_IMPORT_READ_OK;
}

} // namespace

std::optional<int64_t> ov_import_bb_amount(std::string_view field)
{
    return ov_import_format_amount(OV_IMPORT_BB, field);
}

std::optional<ovImportBbSide> ov_import_bb_side(std::string_view sollText, std::string_view habenText)
{
    const std::optional<ovImportSide> side =
        ov_import_format_side(OV_IMPORT_BB, ovImportSideText::ofColumns(sollText, habenText));
    if (!side)
        return std::nullopt;
    return ovImportBbSide{side->fromSoll, side->cents};
}

int ov_import_bb_bookings(ovImportLines &lines, int year, int monthFrom, int monthTo, std::vector<ovImportPair> &pairs,
                          const char *location, kel_el_estack *st, ovImportReadNotes *notes)
{
    const int month = monthTo > 0 ? monthTo : monthFrom;
    const std::string datum = ov_import_format_date(OV_IMPORT_BB, {}, {year, month}).value_or(std::string());
    return readLines(lines, OV_IMPORT_BB, pairs, location, st, notes,
                     [&](const std::vector<std::string> &f, int lineNo, std::vector<std::string> &refused) {
                         const std::string &konto = ov_import_field(f, 5);
                         if (konto.empty() || konto.size() > 4 || ov_import_field(f, 6).empty())
                             return 0;
                         auto b = ov_xml_buchung_new();
                         b->JID = "Umbuchungen";
                         b->DATUM = datum;
                         b->GKONTO = account(konto);
                         b->KONTO = account(ov_import_field(f, 6));
                         std::string why;
                         if (!sides(*b, OV_IMPORT_BB, ov_import_field(f, 3), ov_import_field(f, 4), lineNo, lines,
                                    why))
                             return bbRefuse(why, location, st, refused);
                         b->TEXT = lines.text(ov_import_field(f, 7));
                         b->IMP = "1";
                         b->PRF = "1";
                         pairs.push_back({std::move(b), nullptr});
                         return 1;
                     });
}

int ov_import_ebb_bookings(ovImportLines &lines, bool counter, std::vector<ovImportPair> &pairs, const char *location,
                           kel_el_estack *st, ovImportReadNotes *notes)
{
    return readLines(
        lines, OV_IMPORT_EBB, pairs, location, st, notes, [&](const std::vector<std::string> &f, int lineNo, std::vector<std::string> &refused) {
            if (ov_import_field(f, 5).empty() || ov_import_field(f, 6).empty())
                return 0;
            const std::optional<std::string> datum = ov_import_format_date(OV_IMPORT_EBB, ov_import_field(f, 1));
            if (!datum)
                return bbRefuse(kel_format("Zeile %d: Ungültiges Datum '%s'", lineNo,
                                           lines.text(ov_import_field(f, 1)).c_str()),
                                location, st, refused);
            auto b = ov_xml_buchung_new();
            b->JID = "Umbuchungen";
            b->DATUM = *datum;
            // The key written with the Konto goes on the record whose KONTO
            // that account is: the counter-booking when one is made, else the
            // booking (the evaluation run hands it to the partner of a pair
            // and swaps the accounts of a lone record), as a DATEV batch's BU
            // key does.
            const std::string konto = withoutSlash(ov_import_field(f, 5));
            std::string key;
            if (konto.size() == 6) {
                b->GKONTO = account(konto.substr(0, 5));
                key = lines.text(konto.substr(5));
            } else {
                b->GKONTO = account(konto);
            }
            if (!key.empty() && !counter)
                b->STKZ2 = key;
            b->KONTO = account(ov_import_field(f, 6));
            std::string why;
            if (!sides(*b, OV_IMPORT_EBB, ov_import_field(f, 3), ov_import_field(f, 4), lineNo, lines, why))
                return bbRefuse(why, location, st, refused);
            b->TEXT = lines.text(ov_import_field(f, 9));
            b->IMP = "1";
            ovImportPair pair;
            if (counter) {
                pair.counter = ov_import_counter_booking(*b);
                pair.counter->JID = "Umbuchungen";
                pair.counter->TEXT = b->TEXT;
                if (!key.empty())
                    pair.counter->STKZ2 = key;
                pair.counter->IMP = "1";
                pair.counter->PRF = "1";
            }
            pair.main = std::move(b);
            pairs.push_back(std::move(pair));
            return 1;
        });
}
