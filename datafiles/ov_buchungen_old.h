// The bookings of the program's older version (and of the invoicing
// export in the same format): schema and reader, which hands the bookings
// over in date order. Plain, read only.
// Not the import of these bookings (the import assistant gives the fields
// their meaning).
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

// One old booking (element F_BUCHUNG_LIST_EL): twenty optional texts. The
// file has F_BUCHUNG_BETRAG and F_BUCHUNG_SH before F_BUCHUNG_KONTO.
struct ov_xml_buchung_old {
    kel_xml2_str F_BUCHUNG_KREIS, F_BUCHUNG_GKONTO, F_BUCHUNG_STAT1, F_BUCHUNG_GEBUCHT;
    kel_xml2_str F_BUCHUNG_DD, F_BUCHUNG_MM, F_BUCHUNG_YY; // day, month, two-digit year
    kel_xml2_str F_BUCHUNG_SOLL, F_BUCHUNG_HABEN, F_BUCHUNG_KONTO, F_BUCHUNG_BETRAG, F_BUCHUNG_SH;
    kel_xml2_str F_BUCHUNG_STEUER, F_BUCHUNG_STKZ, F_BUCHUNG_STAT2, F_BUCHUNG_BELNR, F_BUCHUNG_TEXT;
    kel_xml2_str F_BUCHUNG_SKONTO, F_BUCHUNG_SKU, F_BUCHUNG_PRF;
};
extern const kel_xml2_el_desc ov_xml_buchung_old_desc[];

// The old bookings document.
struct ov_xml_buchungen_old {
    kel_xml2_list<ov_xml_buchung_old> F_BUCHUNG_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_buchungen_old_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_buchungen_old> ov_xml_buchungen_old_new();
void ov_xml_buchungen_old_free(ov_xml_buchungen_old *rec);
std::unique_ptr<ov_xml_buchung_old> ov_xml_buchung_old_new();
void ov_xml_buchung_old_free(ov_xml_buchung_old *rec);

// Reads the plain file at path and sorts the bookings by date: by year,
// then month, then day, each text read as an integer (absent or no digits:
// 0). Two-digit years sort by their digits, so year 00 comes before 99.
// Bookings of the same date keep their file order. NULL after pushing
// "%s: kel_xml2_parse() fails" on top of the parser's reasons.
std::unique_ptr<ov_xml_buchungen_old> ov_xml_buchungen_old_read(const std::string &path, kel_el_estack *st);
