// The number readers: a scanner that finds how long the decimal number at
// the start of a text is, and std::from_chars (or the cents reading of
// base/kel_cents.h) for its value, never the process locale.
#include "import/core/ov_import_number.h"

#include "base/kel_cents.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t skipSpace(std::string_view text, size_t i)
{
    while (i < text.size() && isSpace(text[i]))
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

std::optional<int64_t> ov_import_cents(std::string_view text)
{
    size_t i = 0;
    const size_t n = wholeNumber(text, &i);
    return n > 0 ? kel_cents_read(text.substr(i, n)) : std::nullopt;
}

std::optional<int64_t> ov_import_amount_read(std::string_view text)
{
    const std::optional<int64_t> cents = ov_import_cents(text);
    if (!cents || *cents > OV_IMPORT_CENTS_MAX || *cents < -OV_IMPORT_CENTS_MAX)
        return std::nullopt;
    if (*cents == 0 && text.find_first_of("123456789") != std::string_view::npos)
        return std::nullopt;
    return cents;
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
