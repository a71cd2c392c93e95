// libFuzzer target: arbitrary bytes as a semicolon file into the mapping
// table, a fixed meaning for each column, the row checks and the bookings
// of the ticked rows. The first byte unticks rows and chooses the meanings'
// order; the rest is the file. Every cell and booking text must be storable
// and within its length, every booked amount a stored one, a table whose
// checks pass must hold no ticked broken row (a file cut inside a quoted
// field books nothing of it) and book no amount of 0.00 or beyond the
// journal's digits, and no broken row may give a booking. Every booked date
// is a day in the journal's form and every booked amount, as the journal
// writes it with its decimal point, reads back through the one amount
// reader as the same number.
#include "base/kel_cents.h"
#include "base/kel_err.h"
#include "base/kel_latin1.h"
#include "base/kel_time.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_preview.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool storable(const kel_xml2_str &s)
{
    return !s || kel_utf8_is_storable(*s);
}

// An amount as the program stores it, whatever the file held.
bool storedAmount(const kel_xml2_str &s)
{
    return s && kel_cents_stored(*s).has_value();
}

// A booking's date is a day as the journal writes it, and its amount reads
// back through the import's own reader as the number stored.
bool bookedReadsBack(const ov_xml_buchung &b)
{
    if (!b.DATUM || !kel_date_text_valid(*b.DATUM) || !b.BETRAG)
        return false;
    const std::optional<int64_t> stored = kel_cents_stored(*b.BETRAG);
    return stored && ov_import_amount_value(*b.BETRAG, ovImportAmountIn::Cell) == stored;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ovImportTextLines lines(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
    kel_el_estack *st = kel_err_new();
    ovImportTable t;
    std::string refusal;
    const int rc = ov_import_table(lines, OV_IMPORT_CSV, t, st, &refusal);
    // A table that cannot be read says why, for the user.
    if ((rc < 0) == refusal.empty())
        std::abort();
    if (rc == 0) {
        const auto &meanings = ov_import_csv_meanings();
        for (size_t c = 0; c < t.columns.size(); ++c)
            t.columns[c] = meanings[(c + mode) % meanings.size()];
        size_t bookable = 0;
        bool brokenTicked = false;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            ovImportRow &row = t.rows[r];
            row.ticked = ((mode >> 4) & (1u << (r % 4))) == 0;
            for (const std::string &c : row.cells)
                if (!kel_utf8_is_storable(c) || c.size() > 4 * OV_IMPORT_TEXT_MAX)
                    std::abort();
            if (row.ticked && row.broken)
                brokenTicked = true;
            else if (row.ticked)
                ++bookable;
        }
        const ovImportDefaults d{(mode & 8) ? "1200" : "", (mode & 8) ? "" : "8400"};
        const bool passed = !ov_import_check_table(t, d);
        if (passed && brokenTicked)
            std::abort();
        const auto pairs = ov_import_csv_bookings(t, d, 4, 6);
        if (pairs.size() > bookable)
            std::abort();
        for (const ovImportPair &p : pairs)
            if (!storable(p.main->TEXT) || !storable(p.main->BELEG) || !storable(p.main->STAT2) ||
                !storable(p.main->STKZ2) || (p.main->TEXT && p.main->TEXT->size() > 4 * OV_IMPORT_TEXT_MAX) ||
                !storedAmount(p.main->BETRAG))
                std::abort();
        for (const ovImportPair &p : pairs)
            for (const ov_xml_buchung *b : {p.main.get(), p.counter.get()})
                if (!bookedReadsBack(*b))
                    std::abort();
        // A checked amount is booked as the number the cell holds.
        for (const ovImportPair &p : pairs) {
            const int64_t cents = kel_cents_stored(*p.main->BETRAG).value_or(0);
            if (passed && (cents == 0 || cents > OV_IMPORT_CENTS_MAX || cents < -OV_IMPORT_CENTS_MAX))
                std::abort();
        }
    }
    kel_err_free(st);
    return 0;
}
