// The value rules of the mapping table: what a cell meaning "Datum",
// "Betrag", "S/H", "GKonto" or "Konto" must hold before a row is imported,
// and how the importer turns such a cell into a booking field. Cells are
// UTF-8 texts as the table shows them; the rules count and compare the
// characters of the file's ISO-8859-1 text.
// Not the order of the checks over a table (ov_import_csv.h).
#pragma once

#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_number.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Each rule returns the message of the failed check, or an empty text when
// the cell passes. type is the format whose mapping table the cell is of:
// its row of the format table says how its dates and amounts read.

// "Ungültiges Datum" or "Unbekanntes Datumsformat" (ov_import_date_read):
// the cell must be wholly DD.MM.YY, DD.MM.YYYY or YYYY-MM-DD with digits in
// every part and name a day of the old calendar rule (years 0-99 are
// 1900-1999, days before 14 September 1752 do not exist).
std::string ov_import_check_date(std::string_view cell, ovImportType type = OV_IMPORT_CSV);
// "Betrag nicht eindeutig: 1.000,00 oder 1,00" for a cell that reads two
// ways (ov_import_amount_readings) where the file's decimal mark does not
// decide it (none known, or three digits after it in a file that does not
// write three decimals), "Ungültiger Betrag" for any other cell that is no
// amount to book: one that ov_import_cell_amount does not read, or that
// reads as zero.
std::string ov_import_check_amount(std::string_view cell, ovImportMark mark = ovImportMark::None,
                                   bool threeDecimals = false, ovImportType type = OV_IMPORT_CSV);
// "Ungültiger Wert für S/H" unless the cell is a mark (ov_import_sh_mark,
// ov_import_formats.h).
std::string ov_import_check_sh(std::string_view cell);
// "Ungültiges Gegenkonto": valid are up to 5 characters with an integer
// value of at least 1, or 6 characters with '/' second and an integer of at
// least 1 in the four from offset 2.
std::string ov_import_check_gkonto(std::string_view cell);
// "Ungültiges Konto": valid are 1 to 5 decimal digits ("0" too), or the
// 6-character form of the counter account.
std::string ov_import_check_konto(std::string_view cell);

// The amount of a "Betrag" cell in cents, as every import format reads
// amounts (ov_import_amount_value), with the euro sign (a cell holds it as
// "EUR", base/kel_latin1.h) and blanks that a cell may carry around and
// inside its number: "1.234,56", "1 234,56", "-1.143,41 EUR", "12.50". A
// cell that reads two ways ("1.000", "1,000") takes the file's decimal
// mark. nullopt for a cell that is none ("1e3", "5 00", "0,005"), and for
// one that reads two ways without a mark.
std::optional<int64_t> ov_import_cell_amount(std::string_view cell, ovImportMark mark = ovImportMark::None,
                                             bool threeDecimals = false, ovImportType type = OV_IMPORT_CSV);
// The decimal mark a "Betrag" cell proves by itself (ovImportAmountRead);
// with the decimals it writes after it.
ovImportMark ov_import_cell_mark(std::string_view cell);
ovImportAmountRead ov_import_cell_read(std::string_view cell);
// Whether the cell reads two ways where mark does not decide it
// (ov_import_amount_read's twoWays): such a cell is never booked.
bool ov_import_cell_two_ways(std::string_view cell, ovImportMark mark, bool threeDecimals);
// The same in euros; 0 for a cell that is no amount.
double ov_import_amount(std::string_view cell);

// The booking date of a "Datum" cell that ov_import_check_date accepts,
// as the journal writes it: "DD.MM.YYYY" (DD.MM.YY is a year of the 2000s).
// Empty for any other cell: its text is never a booking's date.
std::string ov_import_datum(std::string_view cell, ovImportType type = OV_IMPORT_CSV);

// An account cell as five digits: every '/' removed, read as an integer,
// "%05d".
std::string ov_import_konto5(std::string_view cell);
