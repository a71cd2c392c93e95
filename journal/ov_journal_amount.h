// Amounts of the journal as 64-bit cents: the digits typed into an amount
// field, the "%.2f" texts of the list and the BETRAG texts of bookings.
// Exact for every amount a 13-digit field can hold; no double on the way.
// Not the totals panel's arithmetic.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The leading decimal number of text ("119.00", "-3.5", "12,50" stops at the
// comma) in cents, rounded half away from zero past the second decimal.
// A text without a leading number reads as 0; nullopt only when the value
// does not fit 64 bits.
std::optional<long long> ov_journalCents(std::string_view text);

// cents as "%lld.%02lld" with a leading '-' for negative amounts
// (-5 -> "-0.05").
std::string ov_journalAmountText(long long cents);

// The digits of an amount field read as cents and shown as the list does
// ("1250" -> "12.50"); empty for an empty text, nullopt for anything that is
// not 1 to 18 digits.
std::optional<std::string> ov_journalTypedAmount(std::string_view digits);
