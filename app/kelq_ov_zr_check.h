// The checks of a typed booking period (first month, last month, year) shared
// by the new-period and the period-edit forms, without a window: which field
// fails with which message, and when the user must confirm an unusual period.
// Not the question itself nor whether the period exists: the forms do that.
#pragma once

#include <string>
#include <string_view>

// The field a failed check is reported on.
enum class kelqOVZRField { none, von, bis, jahr };

struct kelqOVZRCheck {
    kelqOVZRField field = kelqOVZRField::none; // none: every rule passed
    const char *message = nullptr;              // the field error's text (static)
    int von = 0, bis = 0, jahr = 0;             // the three texts read as integers
    bool ask = false; // passed, but only with "&Ja" to kelq_ovZRQuestion
};

// Checks, in this order: first month empty, year empty ("Das Feld darf nicht
// leer sein" on that field); year outside 1970..currentYear ("Ungültiger
// Buchungsjahr"); a first month that reads 0 ("Ungültiger Buchungszeitraum"
// on the first month); a last month that is given and differs from the
// first outside (1,3), (1,12), (4,6), (7,9), (10,12) ("Ungültiger
// Buchungszeitraum" on the year). Passing values ask when the first month is
// 20 or more or the last month is given and below the first. Texts are read
// like atoi (a text that is no number reads 0, huge values saturate).
kelqOVZRCheck kelq_ovCheckZR(std::string_view von, std::string_view bis, std::string_view jahr, int currentYear);

// "Der Zeitraum %02d-%02d/%04d !!!\nWollen Sie wirklich so <verb>?" when bis
// is neither 0 nor von, else "Der Zeitraum %02d/%04d !!!\n...".
std::string kelq_ovZRQuestion(int von, int bis, int jahr, const char *verb);

// The calendar year of the current local time (the base library's clock).
int kelq_ovCurrentYear();

// A field text read as a decimal int like atoi, saturated to the int range.
int kelq_ovReadInt(std::string_view text);
