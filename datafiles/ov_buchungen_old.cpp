// Old bookings: tables and the reader with its date order. Not the import.
#include "datafiles/ov_buchungen_old.h"

#include "base/kel_string.h"
#include "datafiles/ov_record.h"
#include "xml/kel_xml2_parse.h"

#include <tuple>

// O(f) turns a member of ov_xml_buchung_old into its element description, with #f making the
// member's own name the XML tag. It is undefined right after the table so no later code picks it
// up.
#define O(f) kel_xml2_d_el<&ov_xml_buchung_old::f>(#f)
const kel_xml2_el_desc ov_xml_buchung_old_desc[] = {
    O(F_BUCHUNG_KREIS), O(F_BUCHUNG_GKONTO), O(F_BUCHUNG_STAT1),  O(F_BUCHUNG_GEBUCHT), O(F_BUCHUNG_DD),
    O(F_BUCHUNG_MM),    O(F_BUCHUNG_YY),     O(F_BUCHUNG_SOLL),   O(F_BUCHUNG_HABEN),   O(F_BUCHUNG_BETRAG),
    O(F_BUCHUNG_SH),    O(F_BUCHUNG_KONTO),  O(F_BUCHUNG_STEUER), O(F_BUCHUNG_STKZ),    O(F_BUCHUNG_STAT2),
    O(F_BUCHUNG_BELNR), O(F_BUCHUNG_TEXT),   O(F_BUCHUNG_SKONTO), O(F_BUCHUNG_SKU),     O(F_BUCHUNG_PRF),
    kel_xml2_d_end(),
};
#undef O

// The list tag names the container, then after the colon each item element; every item is
// described by ov_xml_buchung_old_desc.
const kel_xml2_el_desc ov_xml_buchungen_old_desc[] = {
    kel_xml2_d_list<&ov_xml_buchungen_old::F_BUCHUNG_LIST>("F_BUCHUNG_LIST:F_BUCHUNG_LIST_EL", ov_xml_buchung_old_desc,
                                                           KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_buchungen_old::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// Defines the new and free functions the header declares for the document and for a single
// booking.
OV_XML_RECORD_NEW_FREE(ov_xml_buchungen_old, ov_xml_buchungen_old)
OV_XML_RECORD_NEW_FREE(ov_xml_buchung_old, ov_xml_buchung_old)

namespace {

// An absent field counts as 0, so a booking without a month sorts first within its year: YY "24",
// MM absent gives (24,0,0), ahead of (24,1,5).
long long field_int(const kel_xml2_str &s)
{
    return s ? kel_atoll(*s) : 0;
}

// Year, month, day compared as numbers one after the other: no text
// concatenation that could overflow or need a length limit.
int date_cmp(const ov_xml_buchung_old *a, const ov_xml_buchung_old *b)
{
    // The key compares numbers, not texts: MM "3" against "12" gives 3 < 12, where a text
    // comparison would put "12" first.
    auto key = [](const ov_xml_buchung_old *r) {
        return std::tuple(field_int(r->F_BUCHUNG_YY), field_int(r->F_BUCHUNG_MM), field_int(r->F_BUCHUNG_DD));
    };
    auto ka = key(a), kb = key(b);
    // Only less-than is used on the tuples; two equal dates give 0 from both tests.
    return ka < kb ? -1 : kb < ka ? 1 : 0;
}

} // namespace

std::unique_ptr<ov_xml_buchungen_old> ov_xml_buchungen_old_read(const std::string &path, kel_el_estack *st)
{
    auto rec = ov_xml_buchungen_old_new();
    // Flags 0 and no cipher, so the old file is read as plain XML only.
    if (kel_xml2_parse(path.c_str(), rec.get(), ov_xml_buchungen_old_desc, 0, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    // Sorting runs only after a successful parse; on failure rec is freed by its unique_ptr when
    // the function returns.
    kel_xml2_el_list_sort_cmp(rec->F_BUCHUNG_LIST, date_cmp);
    return rec;
}
