// The bookings of a DATEV booking batch as the import reads it: the header
// or title line recognised, every booking line made a record of the journal
// "Umbuchungen" (and its counter-booking when asked), dates checked before
// anything is handed on.
// Not the writing of the bookings file (import/ov_import_writer.h) nor the
// writing of such batches (ov_datev_export.h).
#pragma once

#include "base/kel_err.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_lines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Results of the readers of the text formats that make bookings.
enum : int {
    OV_IMPORT_READ_OK = 0,
    OV_IMPORT_READ_FAILED = 1,  // the reason is on the error stack
    OV_IMPORT_READ_UNKNOWN = 2, // the first line is neither the EXTF header nor the title line
};

// What a reader of a text format tells besides its pairs, so that the
// preview shows what the import will do with each line.
struct ovImportReadNotes {
    // Lines (from 1, the header lines counted) that make no booking, blank
    // lines aside.
    std::vector<int> passedOver;
    // Those of them whose fields cannot be read for sure (a DATEV line whose
    // odd quotes moved its fields, the lines of a text over line ends that
    // does not fit the batch, a semicolon row that is not as wide as its
    // table).
    std::vector<int> unreadable;
    // Why lines refuse the whole file, for the user: "Zeile 2: Ungültiges
    // Datum '3102'", one line each (ov_import_refusal_text). Empty unless a
    // line refused it.
    std::string refusal;
};

// The amount of a booking line's field 1 in cents, as a booking file's field
// (ov_import_amount_value: "1.234,56", "-3,00", "5,", "1.000" is 1000.00,
// "12.50" and "0.500" are 12.50 and 0.50); nullopt when it is none ("1e3",
// "12-", "0,004", "1.00,00", "012.500", one too large for the journal, and
// an empty field).
std::optional<int64_t> ov_import_datev_amount(std::string_view field);

struct ov_xml_steuer;

// Whether BU key bu says that no tax is to be booked with the line: DATEV's
// 1 (tax-free) and 40 (the automatic tax switched off).
bool ov_import_datev_key_without_tax(int bu);

// What a BU key of a batch means by DATEV's own keys: 2 and 3 output tax
// at the reduced and the full rate, 8 and 9 input tax at those rates; the
// rates are those in force on the booking's day (7 % and 19 %, 5 % and
// 16 % from 01.07.2020 to 31.12.2020). Other keys mean nothing here.
struct ovDatevTaxKey {
    bool input = false; // input tax (Vorsteuer), else output tax (Umsatzsteuer)
    int percent = 0;    // the rate in hundredths of a percent, 1900 for 19 %
};
// The meaning of BU key bu on datum ("DD.MM.YYYY"); nullopt for a key or a
// day it has none for.
std::optional<ovDatevTaxKey> ov_import_datev_tax_meaning(int bu, std::string_view datum);

// The code (KZ) of the tax-rate list whose entry in force on datum is of
// the same kind (its description names "Vorsteuer" or "Umsatzsteuer") and
// rate as BU key bu; the list is the user's and may number its codes
// otherwise. Of several such codes bu's own number, else the lowest.
// nullopt when the key means nothing or the list holds no such entry.
std::optional<int> ov_import_datev_tax_code(const ov_xml_steuer &rates, int bu, std::string_view datum);

// Reads lines (bytes, ISO-8859-1) into pairs, one per booking line, in file
// order: main and, with counter, its counter-booking; without SEQ, BID and
// GID. DATUM takes the year of the period. Lines whose amount field is
// empty (bare or written as two quotes) or whose side field is empty are
// passed over; missing fields count as empty; booking lines read as
// ov_import_datev_record reads them (a quoted text may run over line ends).
// A line of fewer fields than the batch's (that of most of its booking
// lines with their quotes where a batch puts them) books with the fields
// it leaves out empty. A line of more is passed over and named unreadable;
// so is every line of a booking whose text ran over line ends, or whose
// quoted field never closed as a field, unless it has exactly the batch's
// number of fields (and, over lines, took fewer ';' past its first line
// than that: it is then booked whole, each line end a blank). A batch with
// no such line reads its one-line lines as they come.
// A line of more than 199 fields, or a last line cut inside its quotes,
// pushes "%s: kel_split() fails", a Belegdatum that is not a real day of
// year "%s: Zeile %d: Ungültiges Datum '%s'" and an amount that is none
// (ov_import_datev_amount) "%s: Zeile %d: Ungültiger Betrag '%s'" (lines
// counted from 1 with the header lines, a booking line by its first), all
// with location; then pairs is empty. notes (when given) learns the lines
// passed over and the refusal without location ("Zeile %d: mehr als 199
// Felder", "Zeile %d: Anführungszeichen nicht geschlossen", "Zeile %d:
// länger als 65536 Bytes" or the date's or amount's).
// A BU key is booked as the code of rates of the same kind and rate
// (ov_import_datev_tax_code): on the counter-booking when one is made, else
// on the booking, so that it stays with the batch's Gegenkonto once the
// evaluation run has handed the keys of "Umbuchungen" to their partners.
// A key that says no tax (ov_import_datev_key_without_tax) books the line
// without one. Any other BU key that has no such code refuses the batch
// like a date: "%s: Zeile %d: BU-Schlüssel '%s' ohne Steuersatz in der
// Steuerliste". Every line that refuses the batch is pushed and named in
// notes. An amount below 0 books its size on the other side than the mark.
// Without rates (a caller that holds no list) the keys 2, 3, 8 and 9 keep
// their numbers, as the list shipped with the program has them.
int ov_import_datev_bookings(ovImportLines &lines, int year, bool counter, std::vector<ovImportPair> &pairs,
                             const char *location, kel_el_estack *st, ovImportReadNotes *notes = nullptr,
                             const ov_xml_steuer *rates = nullptr);
