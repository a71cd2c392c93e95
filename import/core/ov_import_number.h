// Reading numbers out of the texts of foreign booking files, the same on
// every machine: the decimal point is always '.', whatever the process
// locale says, and nothing overflows: the leading number of a text, the
// whole text as a number, an integer, and the one reading of an amount to
// book that every import format shares.
// Not the rules of the mapping table's cells (ov_import_rules.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// The largest amount the journal takes: its amount fields hold 13 digits
// of cents.
inline constexpr int64_t OV_IMPORT_CENTS_MAX = 9'999'999'999'999;

// Where an amount stands, which decides what may stand beside its number
// and what a '.' in it means. A cell of the mapping table (a bank's file)
// may carry the euro sign (as the cells hold it, "EUR") before or after the
// number, blanks after the sign, blanks or apostrophes between groups of
// three digits ("- 1 234,56 EUR", "1'234.56"), its minus after the number
// ("12,50-") or brackets for it ("(12,50)"), and ",-" for no cents
// ("1.000,-"); a field of a booking file (DATEV, Buchungsbeleg) nothing but
// blanks at its ends and between groups of three digits. A blank is any
// blank, the no-break one (0xA0) too.
enum class ovImportAmountIn { Field, Cell };

// The decimal mark a file writes its amounts with, as far as it is known.
enum class ovImportMark { None, Comma, Point };

// One amount read: its cents, or none for a text that is no amount or that
// reads two ways (twoWays). shows is the decimal mark a cell that reads one
// way proves: ',' for "-12,50", "1.234,56", "1.000.000" and "12,-"; '.' for
// "2500.00", "1,234.56" and "1,000,000"; None for "1 234", "500" and
// every field.
struct ovImportAmountRead {
    std::optional<int64_t> cents;
    bool twoWays = false;
    ovImportMark shows = ovImportMark::None;
    // The digits written after the decimal mark it shows ("1,234.56": 2);
    // -1 where it shows none or writes no decimals ("1.000.000", "12,-").
    int decimals = -1;
};

// The one reading of an amount of a foreign file, in cents, for every
// format: after what `where` lets stand beside it, an optional sign and a
// decimal number. No group of thousands begins with 0.
// A field: a ',' is the decimal mark and a '.' stands only between groups
// of exactly three digits ("1.234,56", "1.000" is 1000.00); without a ',' a
// single '.' before one or two digits at the end ("1234.56", "12.5") or
// after a lone 0 ("0.500" is 0.50) is the decimal mark.
// A cell: the last of '.' and ',' is the decimal mark when both stand, the
// other groups thousands ("1.234,56", "1,234.56"); one of them several
// times groups thousands ("1.000.000"); one of them once is the decimal
// mark ("-12,50", "2500.00", ".5"), unless it stands before exactly three
// digits after one to three that do not begin with 0 and no other
// separator: "1.000", "-2,500" and "12.500" read two ways. The file's mark
// decides them where it is the other separator: it then groups thousands
// ("1.000" in a file of decimal commas is 1000.00). Where it is the file's
// mark itself, such a cell has three decimals: it reads so only in a file
// whose amounts are written with three (threeDecimals); in any other it is
// read exactly by neither reading. Without a mark (None), and in that case,
// the cell is none and twoWays says so.
// At least one digit; at most two decimals, further ones only zeros
// ("12,500" in a field is 12.50, "0,005" is none); at most
// OV_IMPORT_CENTS_MAX either way. Nothing is booked as another number than
// the text says: "1e3", "12-" (a field), "1.00,00", "1..000,00", "5 00",
// "012.500", "abc" and "" are none. text is ISO-8859-1.
ovImportAmountRead ov_import_amount_read(std::string_view text, ovImportAmountIn where,
                                         ovImportMark mark = ovImportMark::None, bool threeDecimals = false);
// The cents of ov_import_amount_read; *twoWays (when given) its twoWays.
std::optional<int64_t> ov_import_amount_value(std::string_view text, ovImportAmountIn where,
                                              bool *twoWays = nullptr, ovImportMark mark = ovImportMark::None,
                                              bool threeDecimals = false);

// The two readings of a cell amount that reads two ways, as a German would
// write them: "1.000,00" and "1,00" for "1.000" and for "1,000",
// "-250.000,00" and "-250,00" for "-250.000". nullopt for any other text.
struct ovImportAmountReadings {
    std::string thousands;
    std::string decimal;
};
std::optional<ovImportAmountReadings> ov_import_amount_readings(std::string_view text);

// The leading integer of text, after optional white space, with an optional
// sign; 0 without one. Values beyond the int range saturate.
int ov_import_atoi(std::string_view text);
