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

bool isDigitRun(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), isAsciiDigit);
}

// The integer part of an amount as its digits: plain digits, or groups
// joined by one separator from `separators`, the first of one to three
// digits that does not begin with 0 (a leading zero starts no group: "0.500"
// is no thousand, "012.500" no number) and every further one of exactly
// three. False for anything else.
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
        if (group == 0 || group > 3 || (!first && group != 3) || (first && digits.front() == '0'))
            return false;
        first = false;
        group = 0;
    }
    return !sep || group == 3;
}

// One '.' or ',' that stands before exactly three digits, after one to
// three that a thousands group may begin with, and no other separator:
// "1.000" and "1,000" are a thousand as much as they are one.
bool amountTwoWays(std::string_view whole, std::string_view fraction)
{
    return !whole.empty() && whole.size() <= 3 && whole.front() != '0' && isDigitRun(whole) && fraction.size() == 3 &&
           isDigitRun(fraction);
}

// An amount taken apart: its sign, the digits of its euros and its
// decimals; or, for a cell that reads two ways, the digits on either side of
// its one separator.
struct AmountParts {
    bool ok = false;
    bool negative = false;
    std::string digits;
    std::string fraction;
    bool twoWays = false;
    char separator = 0; // of a two-way cell: '.' or ','
    ovImportMark shows = ovImportMark::None;
};

ovImportMark markOf(char c)
{
    return c == ',' ? ovImportMark::Comma : ovImportMark::Point;
}

// The number of a cell, sign and euro sign taken off. A decimal mark is
// the last of '.' and ',' when both stand (the other groups thousands) or
// one that stands once without the other; several of one group thousands.
// Blanks and apostrophes group thousands before any decimal mark.
void cellNumber(std::string_view s, AmountParts &p)
{
    const size_t commas = static_cast<size_t>(std::count(s.begin(), s.end(), ','));
    const size_t points = static_cast<size_t>(std::count(s.begin(), s.end(), '.'));
    if (commas == 0 && points == 0) {
        p.ok = amountIntegerDigits(s, " '", p.digits);
        return;
    }
    if (commas > 0 && points > 0) {
        const size_t at = s.find_last_of(",.");
        const char mark = s[at];
        if ((mark == ',' ? commas : points) != 1)
            return;
        const std::string_view fraction = s.substr(at + 1);
        if (!amountIntegerDigits(s.substr(0, at), mark == ',' ? "." : ",", p.digits) || !isDigitRun(fraction))
            return;
        p.fraction = std::string(fraction);
        p.shows = markOf(mark);
        p.ok = true;
        return;
    }
    const char sep = commas ? ',' : '.';
    if ((commas ? commas : points) > 1) {
        // "1.000.000" groups thousands, and so proves ',' the decimal mark.
        p.ok = amountIntegerDigits(s, std::string_view(&sep, 1), p.digits);
        p.shows = markOf(sep == ',' ? '.' : ',');
        return;
    }
    const size_t at = s.find(sep);
    const std::string_view whole = s.substr(0, at), fraction = s.substr(at + 1);
    if (amountTwoWays(whole, fraction)) {
        p.twoWays = true;
        p.separator = sep;
        p.digits = std::string(whole);
        p.fraction = std::string(fraction);
        return;
    }
    if (!amountIntegerDigits(whole, " '", p.digits) || !isDigitRun(fraction))
        return;
    p.fraction = std::string(fraction);
    if (!fraction.empty())
        p.shows = markOf(sep);
    p.ok = true;
}

// The number of a booking file's field, sign taken off: a ',' is the
// decimal mark; without one a single '.' before one or two digits at the
// end, or after a lone 0, is; any other '.' groups thousands. Blanks group
// thousands too.
void fieldNumber(std::string_view s, AmountParts &p)
{
    const size_t comma = s.find(',');
    if (comma != std::string_view::npos) {
        const std::string_view fraction = s.substr(comma + 1);
        if (!amountIntegerDigits(s.substr(0, comma), ". ", p.digits) || !isDigitRun(fraction))
            return;
        p.fraction = std::string(fraction);
        p.ok = true;
        return;
    }
    const size_t point = s.find('.');
    if (point != std::string_view::npos && s.find('.', point + 1) == std::string_view::npos) {
        const std::string_view whole = s.substr(0, point), fraction = s.substr(point + 1);
        if ((fraction.size() == 1 || fraction.size() == 2 || (whole == "0" && !fraction.empty())) &&
            isDigitRun(fraction)) {
            p.ok = amountIntegerDigits(whole, " ", p.digits);
            p.fraction = std::string(fraction);
            return;
        }
    }
    p.ok = amountIntegerDigits(s, point == std::string_view::npos ? " " : ".", p.digits);
}

AmountParts amountParts(std::string_view text, ovImportAmountIn where)
{
    AmountParts p;
    const bool cell = where == ovImportAmountIn::Cell;
    // A no-break blank is a blank wherever a number may hold one.
    std::string blanked(text);
    std::replace(blanked.begin(), blanked.end(), '\xA0', ' ');
    std::string_view s = blanked;
    amountTrim(s, numberSpace);
    // A cell may write a negative amount in brackets, "(12,50)".
    bool bracketed = false;
    if (cell && s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        bracketed = true;
        s = s.substr(1, s.size() - 2);
        amountTrim(s, amountBlank);
    }
    // The euro sign stands once, before or after the number; the sign
    // before the number, on either side of a leading euro sign, or a cell's
    // minus after it ("12,50-").
    bool euro = false;
    auto leadingEuro = [&] {
        if (cell && !euro && amountStarts(s, "EUR")) {
            euro = true;
            s.remove_prefix(3);
            amountTrim(s, amountBlank);
        }
    };
    leadingEuro();
    bool signed_ = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        signed_ = true;
        p.negative = s.front() == '-';
        s.remove_prefix(1);
        if (cell)
            amountTrim(s, amountBlank);
    }
    leadingEuro();
    if (cell && !euro && amountEnds(s, "EUR")) {
        s.remove_suffix(3);
        amountTrim(s, amountBlank);
    }
    // A minus after the number's last digit ("12,50-", "12,50- EUR").
    if (cell && !signed_ && !s.empty() && s.back() == '-') {
        std::string_view before = s.substr(0, s.size() - 1);
        amountTrim(before, amountBlank);
        if (!before.empty() && isAsciiDigit(before.back())) {
            signed_ = true;
            p.negative = true;
            s = before;
        }
    }
    // "12,-", "12,--" and "1.000,-": whole euros.
    bool dashCents = false;
    if (cell) {
        for (std::string_view dashes : {",--", ",-"})
            if (!dashCents && amountEnds(s, dashes)) {
                dashCents = true;
                s.remove_suffix(dashes.size() - 1);
            }
    }
    if (bracketed) {
        if (signed_)
            return p;
        p.negative = true;
    }
    if (cell)
        cellNumber(s, p);
    else
        fieldNumber(s, p);
    if (dashCents && p.ok)
        p.shows = ovImportMark::Comma;
    return p;
}

// Cents of digits and decimals; nullopt for no digit at all, a decimal
// beyond the cents that is not 0 (it would be rounded away) or more than
// the journal holds.
std::optional<int64_t> amountCents(std::string_view digits, std::string_view fraction, bool negative)
{
    if (digits.empty() && fraction.empty())
        return std::nullopt;
    if (fraction.size() > 2 && fraction.find_first_not_of('0', 2) != std::string_view::npos)
        return std::nullopt;
    const size_t lead = digits.find_first_not_of('0');
    const std::string_view euros = lead == std::string_view::npos ? std::string_view() : digits.substr(lead);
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

} // namespace

ovImportAmountRead ov_import_amount_read(std::string_view text, ovImportAmountIn where, ovImportMark mark,
                                         bool threeDecimals)
{
    ovImportAmountRead r;
    const AmountParts p = amountParts(text, where);
    if (p.twoWays) {
        // The file's decimal mark decides: the separator groups thousands
        // when it is the other one; when it is the mark itself, the cell
        // writes three decimals, which only a file of three decimals means.
        const bool decimal = markOf(p.separator) == mark;
        if (mark == ovImportMark::None || (decimal && !threeDecimals)) {
            r.twoWays = true;
            return r;
        }
        if (decimal)
            r.cents = amountCents(p.digits, p.fraction, p.negative);
        else
            r.cents = amountCents(p.digits + p.fraction, std::string_view(), p.negative);
        return r;
    }
    if (!p.ok)
        return r;
    r.cents = amountCents(p.digits, p.fraction, p.negative);
    if (r.cents) {
        r.shows = p.shows;
        if (p.shows != ovImportMark::None && !p.fraction.empty())
            r.decimals = static_cast<int>(p.fraction.size());
    }
    return r;
}

std::optional<int64_t> ov_import_amount_value(std::string_view text, ovImportAmountIn where, bool *twoWays,
                                              ovImportMark mark, bool threeDecimals)
{
    const ovImportAmountRead r = ov_import_amount_read(text, where, mark, threeDecimals);
    if (twoWays)
        *twoWays = r.twoWays;
    return r.cents;
}

std::optional<ovImportAmountReadings> ov_import_amount_readings(std::string_view text)
{
    const AmountParts p = amountParts(text, ovImportAmountIn::Cell);
    if (!p.twoWays)
        return std::nullopt;
    const std::string sign = p.negative ? "-" : "";
    std::string decimals = p.fraction;
    while (decimals.size() > 2 && decimals.back() == '0')
        decimals.pop_back();
    return ovImportAmountReadings{sign + p.digits + "." + p.fraction + ",00", sign + p.digits + "," + decimals};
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
