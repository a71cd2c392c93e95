// The one reading of a date of a foreign file, for every import format that
// brings one: a date is read only when it is wholly one of the forms its
// format knows, with digits in every part, and names a calendar day; the
// booking then holds that day as the journal writes it, never the file's
// text.
// Not the typed dates of the forms (base/kel_time.h).
#pragma once

#include <string>
#include <string_view>

// The forms of a date text; a format names those it knows.
enum : unsigned {
    OV_IMPORT_DATE_DMY = 1,  // DD.MM.YYYY
    OV_IMPORT_DATE_DMY2 = 2, // DD.MM.YY, a year of 2000-2099
    OV_IMPORT_DATE_ISO = 4,  // YYYY-MM-DD
    OV_IMPORT_DATE_ALL = 7,
};

// Reads text, white space at its ends aside, as a date of one of forms:
// each part of its form all digits, and a day that kel_date_valid accepts.
// Returns "" and sets *datum (when given) to the day "DD.MM.YYYY". Otherwise
// the message: "Unbekanntes Datumsformat" for a text of at least 8
// characters whose separators stand neither at 2 and 5 ('.') nor at 4 and
// 7 ('-'), else "Ungültiges Datum"; *datum is then left alone.
std::string ov_import_date_read(std::string_view text, unsigned forms, std::string *datum = nullptr);

// The day of a date written in separate parts, each white space at its ends
// aside: a day and a month of one or two digits, a year of four digits or,
// with shortYear, of two (20YY). True with *datum "DD.MM.YYYY" for a day
// kel_date_valid accepts; false otherwise, *datum then left alone.
bool ov_import_date_parts(std::string_view day, std::string_view month, std::string_view year, bool shortYear,
                          std::string *datum);
