// The bookings of the two older XML booking files as the import takes them:
// the invoicing program's export (one booking per record) and the earlier
// version's own file (groups with counter-bookings, cash-discount pairs and
// account names). Every date is checked before anything is handed on.
// Not the reading of the file (datafiles/ov_buchungen_old.h) nor the writing
// of the period's file (import/ov_import_writer.h).
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_buchungen_old.h"
#include "datafiles/ov_konten.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A booking made of one old record, with what follows it in the file:
// its counter-booking (GID by the writer) and its two cash-discount
// bookings, whose SID the writer sets to the main booking's BID once it
// has given it.
struct ovImportOldBooking {
    std::unique_ptr<ov_xml_buchung> main;
    std::unique_ptr<ov_xml_buchung> counter;
    std::unique_ptr<ov_xml_buchung> skonto[2];
    // The record it was made of, as the user is told of it: "Datensatz 3"
    // (from 1, in the file's order).
    std::string place{};
};

// An account name of the earlier version's file, to be taken into the
// chart once the bookings are written.
struct ovImportOldName {
    std::string type;  // TYPE of the account
    std::string konto; // its number as written in the file, without the class digit
    kel_xml2_str desc;
};

// What the earlier version's records need of the chart and the company.
struct ovImportOldAccounts {
    int kunde = 4;        // class digit of customers
    int lieferant = 6;    // class digit of suppliers
    std::string vzKunde;  // the company's VZ_KUNDE ("" without one)
    int lohn = 1755;      // the payroll clearing account
    // The cash-discount account of a customer (true) or supplier booking on
    // a date "DD.MM.YYYY"; 0 when the chart has none.
    std::function<int(bool kunde, const std::string &date)> skonto;
    // The account type of a class digit.
    std::function<std::string(int digit)> typName;
};

struct ovImportOldResult {
    std::vector<ovImportOldBooking> bookings;
    std::vector<ovImportOldName> names;
    // A cash discount was left without its pair for want of an account.
    bool noSkontoAccount = false;
    // The records (from 1, in the order given) that give neither a booking
    // nor a name, for the preview to name.
    std::vector<int> passedOver;
};

// An amount of these files (they hold whole cents), as a number of cents:
// an optional sign and at most thirteen digits, blanks at its ends aside;
// an empty field is 0. nullopt for any other text ("1.000", "19,99",
// "12abc", "1e3"): read as a number of cents it would be another amount
// than the file means.
std::optional<int64_t> ov_import_old_cents(std::string_view field);

// The invoicing program's records, one booking each. kunde is the class
// digit of customers. A record whose SH is no mark (ov_import_sh_mark: S or
// H in either case; a missing or empty one too) books nothing and is listed
// in *passedOver (when given). A GEBUCHT that is not wholly a real date
// DDMMYYYY (eight digits, blanks at its ends aside; ov_import_date_parts)
// pushes "%s: Datensatz %d: Ungültiges Datum '%s'", a BETRAG that is no
// whole number of cents (ov_import_old_cents) "%s: Datensatz %d: Ungültiges
// Betrag '%s'", with location (records counted from 1 in the order given);
// 1 then, and bookings is empty, and *refusal (when given) is that text
// without location, for the user. 0 otherwise.
int ov_import_faktura_bookings(const ov_xml_buchungen_old &doc, int kunde, std::vector<ovImportOldBooking> &bookings,
                               const char *location, kel_el_estack *st, std::string *refusal = nullptr,
                               std::vector<int> *passedOver = nullptr);

// The earlier version's records by their group (KREIS 0 to 3; others are
// passed over and listed in out.passedOver, as are the group-3 records the
// import makes no booking of). DD and MM are one or two digits, YY four
// digits or two (20YY), each blanks at its ends aside; a date that is not
// such a real date, or a SOLL, HABEN or SKONTO of a record booked that is
// no whole number of cents, fails as above.
int ov_import_dizo_old_bookings(const ov_xml_buchungen_old &doc, const ovImportOldAccounts &accounts,
                                ovImportOldResult &out, const char *location, kel_el_estack *st,
                                std::string *refusal = nullptr);

// Takes the names into chart in their order: an account of that type and
// number gets the name, a missing one is appended. True when any name was
// taken.
bool ov_import_old_apply_names(ov_xml_konten &chart, const std::vector<ovImportOldName> &names);
