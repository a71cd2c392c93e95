// libFuzzer target: arbitrary bytes as a Buchungsbeleg and as an Erweiterter
// Buchungsbeleg into bookings, each also behind its own header line. A file
// the reader refuses must say why, for the user, and give no booking; every
// booked date is a day in the journal's form and every booked amount, as
// the journal writes it with its decimal point, reads back through the one
// amount reader as the same number.
#include "base/kel_cents.h"
#include "base/kel_err.h"
#include "base/kel_time.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_number.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

bool bbBookedReadsBack(const ov_xml_buchung *b)
{
    if (!b)
        return true;
    if (!b->DATUM || !kel_date_text_valid(*b->DATUM) || !b->BETRAG)
        return false;
    const std::optional<int64_t> stored = kel_cents_stored(*b->BETRAG);
    return stored && *stored >= 0 && *stored <= OV_IMPORT_CENTS_MAX &&
           ov_import_amount_value(*b->BETRAG, ovImportAmountIn::Cell) == stored;
}

// The reader's answer judged: a refusal says why and books nothing, and
// what is booked reads back.
void bbJudge(int rc, const ovImportReadNotes &notes, const std::vector<ovImportPair> &pairs)
{
    if ((rc == OV_IMPORT_READ_FAILED) == notes.refusal.empty())
        std::abort();
    if (rc != OV_IMPORT_READ_OK && !pairs.empty())
        std::abort();
    for (const ovImportPair &p : pairs)
        if (!bbBookedReadsBack(p.main.get()) || !bbBookedReadsBack(p.counter.get()))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    kel_el_estack *st = kel_err_new();
    std::vector<ovImportPair> pairs;
    for (const std::string &text : {body, "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n" + body}) {
        ovImportTextLines lines(text);
        ovImportReadNotes notes;
        bbJudge(ov_import_bb_bookings(lines, 2016, 2, 0, pairs, "fuzz", st, &notes), notes, pairs);
        kel_err_clear(st);
    }
    for (const std::string &text :
         {body, "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n" + body}) {
        for (bool counter : {false, true}) {
            ovImportTextLines lines(text);
            ovImportReadNotes notes;
            bbJudge(ov_import_ebb_bookings(lines, counter, pairs, "fuzz", st, &notes), notes, pairs);
            kel_err_clear(st);
        }
    }
    kel_err_free(st);
    return 0;
}
