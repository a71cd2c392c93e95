// Reading numbers out of the texts of foreign booking files, the same on
// every machine: the decimal point is always '.', whatever the process
// locale says, and nothing overflows. Three readings exist because the file
// formats were read three ways: the leading number of a text, the whole text
// as a number, and an integer.
// Not the amount rules of the mapping table (ov_import_rules.h), which clean
// a cell before they read it.
#pragma once

#include <string_view>

// The leading decimal number of text, after optional white space: an
// optional sign, digits with an optional '.' and fraction, an optional
// exponent. 0 when the text does not begin with a number, and for a number
// too large for a double.
double ov_import_atof(std::string_view text);

// text as a number when the whole text, white space at both ends aside, is
// one decimal number in the form above; else 0 and *ok (when given) false.
double ov_import_number(std::string_view text, bool *ok = nullptr);

// The leading integer of text, after optional white space, with an optional
// sign; 0 without one. Values beyond the int range saturate.
int ov_import_atoi(std::string_view text);
