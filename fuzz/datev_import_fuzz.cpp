// libFuzzer target: arbitrary bytes as a DATEV booking batch into bookings,
// with and without counter-bookings. Every text a booking takes from the
// batch must be storable, every amount a stored one the journal can hold,
// a refused batch gives no booking and says why, and a batch read names
// the lines it passed over once each, in order. Every booked date is a day
// in the journal's form and every booked amount, as the journal writes it
// with its decimal point, reads back through the one amount reader as the
// same number.
#include "base/kel_cents.h"
#include "base/kel_err.h"
#include "base/kel_latin1.h"
#include "base/kel_time.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_number.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool storable(const kel_xml2_str &s)
{
    return !s || kel_utf8_is_storable(*s);
}

// An amount as the program stores it, whatever the file held, and one the
// journal's fields take.
bool storedAmount(const kel_xml2_str &s)
{
    const std::optional<int64_t> cents = s ? kel_cents_stored(*s) : std::nullopt;
    return cents && *cents <= OV_IMPORT_CENTS_MAX && *cents >= -OV_IMPORT_CENTS_MAX &&
           ov_import_amount_value(*s, ovImportAmountIn::Cell) == cents;
}

bool storedDay(const kel_xml2_str &s)
{
    return s && kel_date_text_valid(*s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    kel_el_estack *st = kel_err_new();
    for (bool counter : {false, true}) {
        ovImportTextLines lines(text);
        std::vector<ovImportPair> pairs;
        ovImportReadNotes notes;
        const int rc = ov_import_datev_bookings(lines, 2016, counter, pairs, "fuzz", st, &notes);
        if (rc != OV_IMPORT_READ_OK && !pairs.empty())
            std::abort();
        if ((rc == OV_IMPORT_READ_FAILED) == notes.refusal.empty())
            std::abort();
        for (size_t i = 1; rc == OV_IMPORT_READ_OK && i < notes.passedOver.size(); ++i)
            if (notes.passedOver[i - 1] >= notes.passedOver[i])
                std::abort();
        for (const ovImportPair &p : pairs)
            if (!storable(p.main->TEXT) || !storable(p.main->BELEG) || !storable(p.main->STAT2) ||
                !storable(p.main->DATUM) || !storedAmount(p.main->BETRAG) || !storedDay(p.main->DATUM) ||
                (p.counter && (!storedAmount(p.counter->BETRAG) || !storedDay(p.counter->DATUM))))
                std::abort();
        kel_err_clear(st);
    }
    kel_err_free(st);
    return 0;
}
