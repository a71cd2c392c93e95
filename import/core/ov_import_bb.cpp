// Reading the Buchungsbeleg files into bookings; see ov_import_bb.h.
#include "import/core/ov_import_bb.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "base/kel_time.h"
#include "import/core/ov_datev_export.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_split.h"

#include <algorithm>

namespace {

std::string withoutSlash(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '/'), s.end());
    return s;
}

std::string account(const std::string &text) { return kel_format("%05d", ov_import_atoi(withoutSlash(text))); }

void sides(ov_xml_buchung &b, const std::string &sollText, const std::string &habenText)
{
    const ovImportBbSide side = ov_import_bb_side(sollText, habenText);
    b.SH = side.fromSoll ? "H" : "S";
    b.BETRAG = kel_cents_text(side.cents);
}

// A line with nothing but blanks: no booking was meant.
bool blankBbLine(std::string_view line)
{
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The header check and the split of every further line; take() makes the
// record of one line's fields (false: stop, reason pushed).
// take() answers 1 for a booking made, 0 for a line passed over, -1 to
// stop (reason pushed).
template <class Take>
int readLines(ovImportLines &lines, int type, std::string_view header, std::vector<ovImportPair> &pairs,
              const char *location, kel_el_estack *st, ovImportReadNotes *notes, Take take)
{
    pairs.clear();
    if (notes)
        *notes = ovImportReadNotes();
    std::string line;
    if (!lines.next(line) || ov_import_chomp(line) != header)
        return OV_IMPORT_READ_UNKNOWN;
    std::vector<std::string> f;
    for (int lineNo = 2; lines.next(line); ++lineNo) {
        if (lines.cut()) {
            // Said to the user as plainly as a date that is no day.
            const std::string why = kel_format("Zeile %d: länger als %zu Bytes", lineNo, OV_IMPORT_LINE_MAX);
            kel_err_push(st, KEL_ERR_SPLIT, "%s: %s", location, why.c_str());
            if (notes)
                notes->refusal = why;
            pairs.clear();
            return OV_IMPORT_READ_FAILED;
        }
        std::string why;
        if (ov_import_split(type, ov_import_chomp(line), f, st, nullptr, &why) < 0) {
            kel_err_push(st, KEL_ERR_SPLIT, "%s: kel_split() fails", location);
            if (notes)
                notes->refusal = kel_format("Zeile %d: %s", lineNo, why.c_str());
            pairs.clear();
            return OV_IMPORT_READ_FAILED;
        }
        const int took = take(f, lineNo);
        if (took < 0) {
            pairs.clear();
            return OV_IMPORT_READ_FAILED;
        }
        if (took == 0 && notes && !blankBbLine(line))
            notes->passedOver.push_back(lineNo);
    }
    return OV_IMPORT_READ_OK;
}

} // namespace

int64_t ov_import_bb_amount(std::string_view field)
{
    std::string s(field);
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    std::replace(s.begin(), s.end(), ',', '.');
    return kel_cents_read(s).value_or(0);
}

ovImportBbSide ov_import_bb_side(std::string_view sollText, std::string_view habenText)
{
    int64_t soll = ov_import_bb_amount(sollText), haben = ov_import_bb_amount(habenText);
    if (soll < 0) {
        haben = -soll;
        soll = 0;
    }
    if (haben < 0) {
        soll = -haben;
        haben = 0;
    }
    return soll > 0 ? ovImportBbSide{true, soll} : ovImportBbSide{false, haben};
}

int ov_import_bb_bookings(ovImportLines &lines, int year, int monthFrom, int monthTo, std::vector<ovImportPair> &pairs,
                          const char *location, kel_el_estack *st, ovImportReadNotes *notes)
{
    const int month = monthTo > 0 ? monthTo : monthFrom;
    const std::string datum = kel_format("%02d.%02d.%04d", ov_datev_last_day(year, month), month, year);
    return readLines(lines, 3, "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text", pairs, location, st, notes,
                     [&](const std::vector<std::string> &f, int) {
                         const std::string &konto = ov_import_field(f, 5);
                         if (konto.empty() || konto.size() > 4 || ov_import_field(f, 6).empty())
                             return 0;
                         auto b = ov_xml_buchung_new();
                         b->JID = "Umbuchungen";
                         b->DATUM = datum;
                         b->GKONTO = account(konto);
                         b->KONTO = account(ov_import_field(f, 6));
                         sides(*b, ov_import_field(f, 3), ov_import_field(f, 4));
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
        lines, 7, "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text", pairs, location, st,
        notes, [&](const std::vector<std::string> &f, int lineNo) {
            if (ov_import_field(f, 5).empty() || ov_import_field(f, 6).empty())
                return 0;
            const std::string &datum = ov_import_field(f, 1);
            if (!kel_date_text_valid(datum)) {
                const std::string why = kel_format("Zeile %d: Ungültiges Datum '%s'", lineNo, lines.text(datum).c_str());
                kel_err_push(st, KEL_ERR_NOCODE, "%s: %s", location, why.c_str());
                if (notes)
                    notes->refusal = why;
                return -1;
            }
            auto b = ov_xml_buchung_new();
            b->JID = "Umbuchungen";
            b->DATUM = datum;
            const std::string konto = withoutSlash(ov_import_field(f, 5));
            if (konto.size() == 6) {
                b->GKONTO = account(konto.substr(0, 5));
                b->STKZ2 = lines.text(konto.substr(5));
            } else {
                b->GKONTO = account(konto);
            }
            b->KONTO = account(ov_import_field(f, 6));
            sides(*b, ov_import_field(f, 3), ov_import_field(f, 4));
            b->TEXT = lines.text(ov_import_field(f, 9));
            b->IMP = "1";
            ovImportPair pair;
            if (counter) {
                pair.counter = ov_import_counter_booking(*b);
                pair.counter->JID = "Umbuchungen";
                pair.counter->TEXT = b->TEXT;
                pair.counter->IMP = "1";
                pair.counter->PRF = "1";
            }
            pair.main = std::move(b);
            pairs.push_back(std::move(pair));
            return 1;
        });
}
