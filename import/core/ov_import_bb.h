// The bookings of the two Buchungsbeleg text files: the plain one (every
// booking on the period's last day, no counter-bookings) and the extended
// one (its own dates, tax key in the account, counter-bookings when asked).
// Not the writing of the bookings file (import/ov_import_writer.h).
#pragma once

#include "base/kel_err.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// A Soll or Haben amount of either file in cents, as a booking file's field
// (ov_import_amount_value: "1.234,56", "-50", "2,5", "1 234,56", "1.000" is
// 1000.00, "12.50" 12.50); an empty field (blanks aside) is 0; nullopt for a
// field that is no amount ("1e3", "12-", "0,004", "012.500", "abc", one too
// large for the journal).
// field is ISO-8859-1 (ovImportLines::latin1).
std::optional<int64_t> ov_import_bb_amount(std::string_view field);

// The side and amount a line books from its Soll and Haben columns: a
// negative Soll counts as Haben, then a negative Haben as Soll; a Soll above
// 0 books SH "H" with the Soll (a Haben beside it is not booked), else SH
// "S" with the Haben. fromSoll tells which column the booked amount is
// summed under in the preview. nullopt when a column is no amount.
struct ovImportBbSide {
    bool fromSoll = false;
    int64_t cents = 0;
};
std::optional<ovImportBbSide> ov_import_bb_side(std::string_view sollText, std::string_view habenText);

// Reads a Buchungsbeleg (first line "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;
// Text") into pairs without counter-bookings, dated the last day of the
// period. Lines whose Konto is not one to four characters or whose
// Gegenkonto is empty are passed over (and named in notes, when given).
// OV_IMPORT_READ_UNKNOWN for another first line; OV_IMPORT_READ_FAILED
// after pushing "%s: kel_split() fails" with location (pairs then empty;
// the refusal in notes says "Zeile %d: mehr als 7 Felder", or for a line
// longer than the reader holds "Zeile %d: länger als 65536 Bytes"), or
// after pushing "%s: Zeile %d: Ungültiger Betrag '%s'" for a line whose
// Soll or Haben is no amount (ov_import_bb_amount), its text without
// location the refusal in notes.
int ov_import_bb_bookings(ovImportLines &lines, int year, int monthFrom, int monthTo, std::vector<ovImportPair> &pairs,
                          const char *location, kel_el_estack *st, ovImportReadNotes *notes = nullptr);

// Reads an Erweiterter Buchungsbeleg (first line "Datum;Zeitraum;Soll;
// Haben;Konto;Gegenkonto;Kostenstelle;Schlüssel;Text", ISO-8859-1) into
// pairs, with counter-bookings when counter. A six-character Konto is the
// account and its tax key (STKZ2), which goes on the counter-booking when
// there is one (its KONTO is that account), else on the booking. Lines
// without Konto or
// Gegenkonto are passed over (and named in notes, when given). Besides the
// split's failure (as for a Buchungsbeleg: "mehr als 10 Felder", or
// "Apostroph nicht geschlossen"), a Datum that is not wholly a real date
// "DD.MM.YYYY" (ov_import_date_read) pushes "%s: Zeile %d: Ungültiges Datum
// '%s'" (lines counted from 1 with the header), and a Soll or Haben that is
// no amount "%s: Zeile %d: Ungültiger Betrag '%s'", its text without
// location the refusal in notes.
int ov_import_ebb_bookings(ovImportLines &lines, bool counter, std::vector<ovImportPair> &pairs, const char *location,
                           kel_el_estack *st, ovImportReadNotes *notes = nullptr);
