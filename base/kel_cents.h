// Money as 64-bit integer cents: the one reading of an amount text and the
// one formatting of an amount, shared by the journal, the importers and
// whatever adds up money, so that a sum, a balance and a comparison agree to
// the cent wherever they are made. No double on the way, no locale.
// Not the double helpers of kel_amount.h (forms that still hold doubles),
// and not the cleaning of a foreign file's cells (thousands points and the
// like are the importer's business before it reads a text here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The leading decimal number of text scaled by 10^places (0 to 9) and
// rounded half away from zero; the first digit beyond the kept places
// decides, so the reading is exact for every decimal text. After blanks and
// tabs: an optional sign, digits, and after one '.' or ',' (both read as the
// decimal point: "12,50" is 12.50) further digits; at least one digit on
// either side of the point. Whatever follows the number is ignored, so a
// thousands separator ends it ("1.234,56" reads as 1.234). nullopt when the
// text does not begin with a number, or when the value does not fit.
std::optional<int64_t> kel_fixed_read(std::string_view text, int places);

// kel_fixed_read with two places: the amount of text in cents.
// "0.005" -> 1, "1.005" -> 101, "2.675" -> 268, "-0.005" -> -1,
// "12,50" -> 1250, "99999999999.99" -> 9999999999999, "abc" -> nullopt.
std::optional<int64_t> kel_cents_read(std::string_view text);

// The amount in cents when the whole text is an amount in the form the
// program stores: an optional '-', digits, and optionally '.' with at least
// one digit after it; no blanks, no comma, nothing after it ("20", "20.5",
// "1.005" yes; "20,50", " 20", "20 EUR", "", "." no). Rounded as above.
std::optional<int64_t> kel_cents_stored(std::string_view text);

// cents as the program writes amounts: "%lld.%02lld" with a '-' in front of
// a negative amount (-5 -> "-0.05", 0 -> "0.00"; never "-0.00").
std::string kel_cents_text(int64_t cents);
// The longest such text: "-92233720368547758.08".
inline constexpr size_t KEL_CENTS_TEXT_MAX = 21;
// The same text into out (room for KEL_CENTS_TEXT_MAX characters, no
// terminator), for callers that make many; returns its length.
size_t kel_cents_put(int64_t cents, char *out);

// a + b, held at the ends of the 64-bit range instead of overflowing.
int64_t kel_cents_add(int64_t a, int64_t b);
