// The bookings of a period ("buchungen.xml" in the period directory, fully
// encrypted with the company's data key): the booking record, the totals
// per journal, the journal window's entry settings and the grand totals,
// with reader, writer and the two lookups.
// Not the journal's logic (checks, totals, cash discounts).
#pragma once

#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>
#include <string_view>

inline constexpr const char *OV_BUCHUNGEN_FILE = KEL_DD_BUCHUNGEN;

// One booking (element BUCHUNG). Every field is an optional text; the file
// puts SK_BETRAG and SK_STKZ after TEXT.
struct ov_xml_buchung {
    kel_xml2_str JID;       // journal: a journal account's number, "Kunden", "Lieferanten", "Umbuchungen"
    kel_xml2_str SEQ;       // "%s/%08d": JID and running number
    kel_xml2_str BID;       // booking identifier (GUID text)
    kel_xml2_str GID;       // BID of the partner of a counter-booking pair
    kel_xml2_str SID;       // BID of the booking whose cash discount this one carries
    kel_xml2_str DATUM;     // booking date
    kel_xml2_str SK_BETRAG; // cash-discount amount
    kel_xml2_str SK_STKZ;   // tax code of the cash discount
    kel_xml2_str GKONTO;    // own account: type digit and four digits
    kel_xml2_str GKONTO_NZ; // its two-digit suffix
    kel_xml2_str STAT1;     // cost centre of GKONTO
    kel_xml2_str SH;        // "S" or "H": side on which KONTO is booked
    kel_xml2_str BETRAG;    // amount
    kel_xml2_str KONTO;     // counter account
    kel_xml2_str KONTO_NZ;  // its two-digit suffix
    kel_xml2_str STKZ;      // tax code field, left empty by the journal
    kel_xml2_str STKZ2;     // tax code of the booking
    kel_xml2_str STAT2;     // cost centre of KONTO
    kel_xml2_str BELEG;     // voucher number
    kel_xml2_str TEXT;      // booking text
    kel_xml2_str IMP;       // "1": added by an importer
    kel_xml2_str PRF;       // absent/"0" unconfirmed, "1" automatic cash discount, "2" confirmed
    kel_xml2_str DEL;       // "1": deleted (stays in the file)

    // A period holds bookings by the hundred thousand: they are allocated
    // from a slab in huge-page blocks (base/kel_slab.h), so that reading a
    // large file does not take a page fault every four bookings. Builds
    // with AddressSanitizer use the ordinary heap, which it checks.
    static void *operator new(size_t size);
    static void operator delete(void *rec, size_t size);
};
extern const kel_xml2_el_desc ov_xml_buchung_desc[];

// Debit and credit totals of one journal (element SUMME), "%.2f".
struct ov_xml_summe {
    kel_xml2_str KONTO; // the journal's JID
    kel_xml2_str SOLL;
    kel_xml2_str HABEN;
};
extern const kel_xml2_el_desc ov_xml_summe_desc[];

// One entry setting of the journal window (element EINSTELLUNGEN).
struct ov_xml_einstellung {
    kel_xml2_str EID; // number of the entry field, "1" to "17"
    kel_xml2_str EVL; // its setting, one digit
};
extern const kel_xml2_el_desc ov_xml_einstellung_desc[];

// The bookings document. The same record type, bound to
// ov_xml_einstellungen_desc, is the journal's in-memory settings document
// (only EINSTELLUNGEN_LIST is used there).
struct ov_xml_buchungen {
    kel_xml2_str JID;         // journal of the document, as the journal writes it
    kel_xml2_str SOLL_TOTAL;  // total debit of the period, "%.2f"
    kel_xml2_str HABEN_TOTAL; // total credit of the period, "%.2f"
    kel_xml2_list<ov_xml_buchung> BUCHUNGEN_LIST;
    kel_xml2_list<ov_xml_summe> SUMMEN_LIST;
    kel_xml2_list<ov_xml_einstellung> EINSTELLUNGEN_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_buchungen_desc[];
extern const kel_xml2_el_desc ov_xml_einstellungen_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored). ov_xml_einstellungen_new/free make and drop
// a settings document; it is never read or written as a file.
std::unique_ptr<ov_xml_buchungen> ov_xml_buchungen_new();
void ov_xml_buchungen_free(ov_xml_buchungen *rec);
std::unique_ptr<ov_xml_buchungen> ov_xml_einstellungen_new();
void ov_xml_einstellungen_free(ov_xml_buchungen *rec);
std::unique_ptr<ov_xml_buchung> ov_xml_buchung_new();
void ov_xml_buchung_free(ov_xml_buchung *rec);
std::unique_ptr<ov_xml_summe> ov_xml_summe_new();
void ov_xml_summe_free(ov_xml_summe *rec);
std::unique_ptr<ov_xml_einstellung> ov_xml_einstellung_new();
void ov_xml_einstellung_free(ov_xml_einstellung *rec);

// Reads the bookings at path with key (32 hexadecimal digits; NULL or
// empty: plain). All three lists stay in file order. NULL after pushing
// "%s: kel_xml2_parse_crypt() fails" on top of the reasons (code 78 among
// them for a wrong key).
std::unique_ptr<ov_xml_buchungen> ov_xml_buchungen_read(const std::string &path, const char *key, kel_el_estack *st);

// Writes rec to path, fully encrypted with key, plain without one. 0, or 1
// after pushing "%s: kel_xm2_wr_crypt() fails"; the old file stays on
// failure.
int ov_xml_buchungen_write(const ov_xml_buchungen *rec, const std::string &path, const char *key, kel_el_estack *st);

// The first SUMME whose KONTO equals konto, or NULL. Borrowed from list.
ov_xml_summe *ov_xml_summe_find(const kel_xml2_list<ov_xml_summe> &list, std::string_view konto);

// The setting whose EID read as an integer equals eid; when none does, the
// last item of the list (the journal's fields 18 and 19 share it); NULL for
// an empty list. Borrowed from list.
ov_xml_einstellung *ov_xml_einstellung_find(const kel_xml2_list<ov_xml_einstellung> &list, int eid);
