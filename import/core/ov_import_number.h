// Reading numbers out of the texts of foreign booking files, the same on
// every machine: the decimal point is always '.', whatever the process
// locale says, and nothing overflows. Three readings exist because the file
// formats were read three ways: the leading number of a text, the whole text
// as a number, and an integer.
// Not the amount rules of the mapping table (ov_import_rules.h), which clean
// a cell before they read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The leading decimal number of text, after optional white space: an
// optional sign, then digits with an optional '.' and fraction (at least one
// digit). No exponent, no hexadecimal, no "inf" or "nan": "1e3" reads 1,
// "0x10" 0. 0 when the text does not begin with a number, and for a number
// too large for a double.
double ov_import_atof(std::string_view text);

// text as a number when the whole text, white space at both ends aside, is
// one decimal number in the form above; else 0 and *ok (when given) false.
// So "1e3", "0x10", "12-" and "+-5" are no numbers.
double ov_import_number(std::string_view text, bool *ok = nullptr);

// The same whole decimal number in cents, rounded half away from zero as
// the journal reads amounts (base/kel_cents.h); nullopt for a text that is
// not one, and for one beyond 64 bits.
std::optional<int64_t> ov_import_cents(std::string_view text);

// The largest amount the journal takes: its amount fields hold 13 digits
// of cents.
inline constexpr int64_t OV_IMPORT_CENTS_MAX = 9'999'999'999'999;

// text as an amount to book, in cents: a whole decimal number as
// ov_import_cents reads it, at most OV_IMPORT_CENTS_MAX either way. nullopt
// for a text that is no such number, for one too large, and for one that
// rounds to 0.00 although a digit of it is not 0 ("0.004"): such an amount
// would be booked as another number than the file holds. "0" and "0.00"
// are 0.
std::optional<int64_t> ov_import_amount_read(std::string_view text);

// The leading integer of text, after optional white space, with an optional
// sign; 0 without one. Values beyond the int range saturate.
int ov_import_atoi(std::string_view text);
