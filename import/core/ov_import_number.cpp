// The number readers: a scanner that finds how long the decimal number at
// the start of a text is and std::from_chars for its value, and the amount
// reader, which counts its cents digit by digit; never the process locale.
#include "import/core/ov_import_number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

bool numberSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t skipSpace(std::string_view text, size_t i)
{
    while (i < text.size() && numberSpace(text[i]))
        ++i;
    return i;
}

// Length of the decimal number that starts at text[i]; 0 when none does.
size_t numberLength(std::string_view text, size_t i)
{
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isAsciiDigit(text[i]))
            ++i, ++digits;
    }
    // No exponent: "1e3" is the number 1 and a letter, not a thousand.
    return digits == 0 ? 0 : i - start;
}

// Where the whole text, white space at both ends aside, is one number:
// its start in *at and its length; 0 when it is not.
size_t wholeNumber(std::string_view text, size_t *at)
{
    const size_t i = skipSpace(text, 0);
    const size_t n = numberLength(text, i);
    *at = i;
    return n > 0 && skipSpace(text, i + n) == text.size() ? n : 0;
}

// The value of a number that numberLength accepted; 0 when it is too large.
double valueOf(std::string_view number)
{
    // from_chars takes no '+'.
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

} // namespace

double ov_import_atof(std::string_view text)
{
    const size_t i = skipSpace(text, 0);
    const size_t n = numberLength(text, i);
    return n ? valueOf(text.substr(i, n)) : 0;
}

double ov_import_number(std::string_view text, bool *ok)
{
    size_t i = 0;
    const size_t n = wholeNumber(text, &i);
    if (ok)
        *ok = n > 0;
    return n > 0 ? valueOf(text.substr(i, n)) : 0;
}

namespace {

bool amountStarts(std::string_view s, std::string_view word)
{
    return s.substr(0, word.size()) == word;
}

bool amountEnds(std::string_view s, std::string_view word)
{
    return s.size() >= word.size() && s.substr(s.size() - word.size()) == word;
}

void amountTrim(std::string_view &s, bool (*blank)(char))
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
}

bool amountBlank(char c)
{
    return c == ' ';
}


// The integer part of an amount as its digits: plain digits, or groups
// joined by one separator from `separators`, the first of one to three
// digits and every further one of exactly three. False for anything else.
bool amountIntegerDigits(std::string_view s, std::string_view separators, std::string &digits)
{
    digits.clear();
    char sep = 0;
    size_t group = 0; // digits of the group in hand
    bool first = true;
    for (const char c : s) {
        if (isAsciiDigit(c)) {
            digits.push_back(c);
            ++group;
            continue;
        }
        if (separators.find(c) == std::string_view::npos || (sep && c != sep))
            return false;
        sep = c;
        if (group == 0 || group > 3 || (!first && group != 3))
            return false;
        first = false;
        group = 0;
    }
    return !sep || group == 3;
}

// A cell's number whose only separator is one '.' that stands before
// exactly three digits, after one to three that a thousands group may
// begin with ("0.500" is no thousands group, so half a euro).
bool amountTwoWays(std::string_view whole, std::string_view fraction)
{
    return !whole.empty() && whole.size() <= 3 && whole.front() != '0' &&
           std::all_of(whole.begin(), whole.end(), isAsciiDigit) && fraction.size() == 3 &&
           std::all_of(fraction.begin(), fraction.end(), isAsciiDigit);
}

} // namespace

std::optional<int64_t> ov_import_amount_value(std::string_view text, ovImportAmountIn where, bool *twoWays)
{
    if (twoWays)
        *twoWays = false;
    const bool cell = where == ovImportAmountIn::Cell;
    // A no-break blank is a blank wherever a number may hold one.
    std::string blanked(text);
    std::replace(blanked.begin(), blanked.end(), '\xA0', ' ');
    std::string_view s = blanked;
    amountTrim(s, numberSpace);
    // The euro sign stands once, before or after the number; the sign
    // before the number, on either side of a leading euro sign.
    bool euro = false;
    auto leadingEuro = [&] {
        if (cell && !euro && amountStarts(s, "EUR")) {
            euro = true;
            s.remove_prefix(3);
            amountTrim(s, amountBlank);
        }
    };
    leadingEuro();
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
        if (cell)
            amountTrim(s, amountBlank);
    }
    leadingEuro();
    if (cell && !euro && amountEnds(s, "EUR")) {
        s.remove_suffix(3);
        amountTrim(s, amountBlank);
    }

    const size_t comma = s.find(',');
    const size_t points = static_cast<size_t>(std::count(s.begin(), s.end(), '.'));
    std::string_view whole, fraction;
    std::string digits;
    if (comma != std::string_view::npos) {
        whole = s.substr(0, comma);
        fraction = s.substr(comma + 1);
        if (!amountIntegerDigits(whole, cell ? ". " : ".", digits))
            return std::nullopt;
    } else if (!cell || points > 1) {
        // Without a decimal comma a '.' groups thousands: in a booking
        // file's field always, in a cell when it stands more than once.
        whole = s;
        if (!amountIntegerDigits(whole, ".", digits))
            return std::nullopt;
    } else {
        const size_t point = s.find('.');
        whole = s.substr(0, point);
        fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
        // One '.' before exactly three digits, and no other separator:
        // "1.000" is a thousand as much as it is one.
        if (amountTwoWays(whole, fraction)) {
            if (twoWays)
                *twoWays = true;
            return std::nullopt;
        }
        if (!amountIntegerDigits(whole, " ", digits))
            return std::nullopt;
    }
    if (!std::all_of(fraction.begin(), fraction.end(), isAsciiDigit))
        return std::nullopt;
    if (digits.empty() && fraction.empty())
        return std::nullopt;
    // A decimal beyond the cents that is not 0 would be rounded away.
    if (fraction.size() > 2 && fraction.find_first_not_of('0', 2) != std::string_view::npos)
        return std::nullopt;
    const size_t lead = digits.find_first_not_of('0');
    const std::string_view euros =
        lead == std::string::npos ? std::string_view() : std::string_view(digits).substr(lead);
    // Eleven digits of euros and two of cents fill the journal's field.
    if (euros.size() > 11)
        return std::nullopt;
    int64_t cents = 0;
    for (const char c : euros)
        cents = cents * 10 + (c - '0');
    for (size_t i = 0; i < 2; ++i)
        cents = cents * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (cents > OV_IMPORT_CENTS_MAX)
        return std::nullopt;
    return negative ? -cents : cents;
}

std::optional<ovImportAmountReadings> ov_import_amount_readings(std::string_view text)
{
    bool twoWays = false;
    ov_import_amount_value(text, ovImportAmountIn::Cell, &twoWays);
    if (!twoWays)
        return std::nullopt;
    // The number as the cell holds it, without blanks around, sign or euro
    // sign: its only separator is the one '.'.
    const size_t point = text.find('.');
    size_t from = point, to = point + 1;
    while (from > 0 && isAsciiDigit(text[from - 1]))
        --from;
    while (to < text.size() && isAsciiDigit(text[to]))
        ++to;
    const std::string_view whole = text.substr(from, point - from), fraction = text.substr(point + 1, to - point - 1);
    const std::string sign = text.substr(0, from).find('-') != std::string_view::npos ? "-" : "";
    std::string decimals(fraction);
    while (decimals.size() > 2 && decimals.back() == '0')
        decimals.pop_back();
    return ovImportAmountReadings{sign + std::string(whole) + "." + std::string(fraction) + ",00",
                                  sign + std::string(whole) + "," + decimals};
}

int ov_import_atoi(std::string_view text)
{
    size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
