// The entry line's amounts: the digits typed into an amount field count
// cents, and a stored amount goes back into a field as the digits that
// field takes. Every other reading and writing of an amount goes through
// base/kel_cents.h, so the list, the file sums and the panel agree.
// Not the totals panel (ov_journal_totals.h).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The digits of an amount field are the cents themselves ("1250" -> 1250);
// none for an empty text or anything that is not 1 to 18 digits.
std::optional<int64_t> ov_journalTypedCents(std::string_view digits);
// The same cents shown as the list does
// ("1250" -> "12.50"); empty for an empty text, nullopt for anything that is
// not 1 to 18 digits.
std::optional<std::string> ov_journalTypedAmount(std::string_view digits);

// The digits an amount field shows for a stored amount (a booking's
// field): the amount in cents as the program writes it, without its point
// ("119.00" -> "11900", "20" -> "2000", "12,5" -> "1250", "0.05" -> "005").
// An empty text gives an empty field; a text that is no amount keeps its
// characters without points.
QString ov_journalAmountDigits(std::string_view stored);
