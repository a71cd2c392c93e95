// libFuzzer target: arbitrary bytes as a DATEV booking batch into bookings,
// with and without counter-bookings. Every text a booking takes from the
// batch must be storable, every amount a stored one the journal can hold,
// a refused batch gives no booking and says why, and a batch read names
// the lines it passed over once each, in order. Every booked date is a day
// in the journal's form and every booked amount, as the journal writes it
// with its decimal point, reads back through the one amount reader as the
// same number. Read with a tax-rate list too, a BU key books as one of the
// list's codes, once per pair.
#include "base/kel_cents.h"
#include "base/kel_err.h"
#include "base/kel_latin1.h"
#include "base/kel_time.h"
#include "datafiles/ov_steuer.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_number.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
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

// An edited list: output tax full under 5 as well as 3, input tax full
// under 9, reduced output tax only from 2021, no reduced input tax.
const ov_xml_steuer &rates()
{
    static const std::unique_ptr<ov_xml_steuer> list = [] {
        auto l = ov_xml_steuer_new();
        const char *entries[][4] = {{"01.01.2007", "3", "Umsatzsteuer voll", "19.00"},
                                    {"01.01.2007", "5", "USt 19 %", "19.00"},
                                    {"01.01.2007", "9", "Vorsteuer voll", "19.00"},
                                    {"01.07.2020", "3", "Umsatzsteuer voll", "16.00"},
                                    {"01.01.2021", "3", "Umsatzsteuer voll", "19.00"},
                                    {"01.01.2021", "2", "Umsatzsteuer erm\xC3\xA4\xC3\x9Figt", "7.00"}};
        for (const auto &[from, kz, desc, proz] : entries) {
            auto r = ov_xml_steuersatz_new();
            r->VALID_FROM = from;
            r->KZ = kz;
            r->DESC = desc;
            r->PROZ = proz;
            l->STEUER_LIST.push_back(std::move(r));
        }
        return l;
    }();
    return *list;
}

// A key as the list books it: one of its codes, on one record of the pair.
bool listedKey(const ovImportPair &p)
{
    const kel_xml2_str &main = p.main->STKZ2;
    const kel_xml2_str none;
    const kel_xml2_str &counter = p.counter ? p.counter->STKZ2 : none;
    if (main && counter)
        return false;
    const kel_xml2_str &key = main ? main : counter;
    return !key || *key == "2" || *key == "3" || *key == "5" || *key == "9";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    kel_el_estack *st = kel_err_new();
    for (int run = 0; run < 4; ++run) {
        const bool counter = run % 2 == 1;
        const ov_xml_steuer *list = run >= 2 ? &rates() : nullptr;
        ovImportTextLines lines(text);
        std::vector<ovImportPair> pairs;
        ovImportReadNotes notes;
        const int rc = ov_import_datev_bookings(lines, list ? 2020 : 2016, counter, pairs, "fuzz", st, &notes, list);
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
                (p.counter && (!storedAmount(p.counter->BETRAG) || !storedDay(p.counter->DATUM))) ||
                (list && !listedKey(p)))
                std::abort();
        kel_err_clear(st);
    }
    kel_err_free(st);
    return 0;
}
