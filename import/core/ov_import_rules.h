// The value rules of the mapping table: what a cell meaning "Datum",
// "Betrag", "S/H", "GKonto" or "Konto" must hold before a row is imported,
// and how the importer turns such a cell into a booking field. Cells are
// UTF-8 texts as the table shows them; the rules count and compare the
// characters of the file's ISO-8859-1 text.
// Not the order of the checks over a table (ov_import_csv.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Each rule returns the message of the failed check, or an empty text when
// the cell passes.

// "Ungültiges Datum" or "Unbekanntes Datumformat": DD.MM.YY, DD.MM.YYYY or
// YYYY-MM-DD of a valid day of the old calendar rule (years 0-99 are
// 1900-1999, days before 14 September 1752 do not exist).
std::string ov_import_check_date(std::string_view cell);
// "Ungültiges Betrag" for a cell that is no amount to book: one that is no
// number, reads as zero, or that ov_import_amount_read refuses (too large
// for the journal, or a text that rounds to 0.00 such as "0,004").
std::string ov_import_check_amount(std::string_view cell);
// "Ungültiges Wert für S/H" unless the cell is exactly "S" or "H".
std::string ov_import_check_sh(std::string_view cell);
// "Ungültiges Gegenkonto": valid are up to 5 characters with an integer
// value of at least 1, or 6 characters with '/' second and an integer of at
// least 1 in the four from offset 2.
std::string ov_import_check_gkonto(std::string_view cell);
// "Ungültiges Konto": valid are 1 to 5 decimal digits ("0" too), or the
// 6-character form of the counter account.
std::string ov_import_check_konto(std::string_view cell);

// The amount of a "Betrag" cell: with a ',' every '.' is removed and the ','
// becomes the decimal point; every euro sign (a cell holds it as "EUR",
// base/kel_latin1.h) and every blank goes; the rest read whole as a decimal
// number (ov_import_number), 0 when it is not one: "1e3", "0x10" and "12-"
// are no amounts.
double ov_import_amount(std::string_view cell);
// The same amount in cents as the booking takes it, rounded half away from
// zero as the journal reads amounts.
int64_t ov_import_amount_cents(std::string_view cell);

// The booking date of a "Datum" cell: YYYY-MM-DD becomes "%02d.%02d.%02d"
// of day, month and year, DD.MM.YY becomes DD.MM.20YY, anything else stays.
std::string ov_import_datum(std::string_view cell);

// An account cell as five digits: every '/' removed, read as an integer,
// "%05d".
std::string ov_import_konto5(std::string_view cell);
