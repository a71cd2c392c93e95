// Removing the imported bookings; see ov_import_delete.h.
#include "import/core/ov_import_delete.h"

#include "base/kel_format.h"
#include "import/core/ov_import_number.h"

namespace {

// A missing string counts as 0, so a sum or booking without the value changes nothing in the
// arithmetic below.
double number(const kel_xml2_str &s) { return s ? ov_import_atof(*s) : 0; }

} // namespace

// Imported bookings are dropped and their amounts taken off the copied journal sums; the kept
// bookings are copied and added up into fresh totals.
std::unique_ptr<ov_xml_buchungen> ov_import_without_imported(const ov_xml_buchungen &doc)
{
    auto out = ov_xml_buchungen_new();
    for (const auto &s : doc.SUMMEN_LIST)
        out->SUMMEN_LIST.push_back(std::make_unique<ov_xml_summe>(*s));
    for (const auto &e : doc.EINSTELLUNGEN_LIST)
        out->EINSTELLUNGEN_LIST.push_back(std::make_unique<ov_xml_einstellung>(*e));

    double soll = 0, haben = 0;
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        const std::string sh = b->SH.value_or("");
        // The sum is looked up in out, so several imported bookings of one JID reduce the same
        // copy in turn: SOLL "100.00" less two S bookings of "30.00" gives "40.00".
        if (b->IMP) {
            // The journal's sums are corrected, not recomputed: a sum that
            // never held the booking is reduced all the same.
            ov_xml_summe *summe = ov_xml_summe_find(out->SUMMEN_LIST, b->JID.value_or(""));
            // A booking with no matching sum or no BETRAG is dropped without touching any sum.
            if (!summe || !b->BETRAG)
                continue;
            if (sh.starts_with('S'))
                summe->SOLL = kel_format("%.2f", number(summe->SOLL) - number(b->BETRAG));
            else if (sh.starts_with('H'))
                summe->HABEN = kel_format("%.2f", number(summe->HABEN) - number(b->BETRAG));
            continue;
        }
        auto copy = ov_xml_buchung_new();
        *copy = *b;
        out->BUCHUNGEN_LIST.push_back(std::move(copy));
        // A kept booking whose SH starts with neither S nor H is copied but counts in neither
        // total.
        if (sh.starts_with('S'))
            soll += number(b->BETRAG);
        else if (sh.starts_with('H'))
            haben += number(b->BETRAG);
    }
    out->SOLL_TOTAL = kel_format("%.2f", soll);
    out->HABEN_TOTAL = kel_format("%.2f", haben);
    return out;
}
