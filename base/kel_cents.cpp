// Amount texts read into integer cents and written back; see the header.
#include "base/kel_cents.h"

#include <cassert>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t maxValue = std::numeric_limits<int64_t>::max();

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads sign, digits, point and decimals from text[i]; end (when given)
// receives the position after the number. nullopt without a digit or on
// overflow.
std::optional<int64_t> readAt(std::string_view text, size_t i, int places, char comma, size_t *end)
{
    assert(places >= 0 && places <= 9);
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t scale = 1;
    for (int p = 0; p < places; ++p)
        scale *= 10;
    int64_t units = 0;
    bool any = false;
    for (; i < text.size() && digit(text[i]); ++i) {
        any = true;
        const int d = text[i] - '0';
        if (units > (maxValue - d) / 10)
            return std::nullopt;
        units = units * 10 + d;
    }
    int64_t fraction = 0;
    bool up = false;
    if (i < text.size() && (text[i] == '.' || (comma && text[i] == comma)) && i + 1 < text.size() &&
        digit(text[i + 1])) {
        ++i;
        int seen = 0;
        for (; i < text.size() && digit(text[i]); ++i, ++seen) {
            any = true;
            const int d = text[i] - '0';
            if (seen < places)
                fraction = fraction * 10 + d;
            else if (seen == places)
                up = d >= 5;
        }
        for (; seen < places; ++seen)
            fraction *= 10;
    }
    if (!any)
        return std::nullopt;
    const int64_t extra = fraction + (up ? 1 : 0);
    if (units > (maxValue - extra) / scale)
        return std::nullopt;
    const int64_t v = units * scale + extra;
    if (end)
        *end = i;
    // Rounding away from zero is the same step on either side: the
    // magnitude went up.
    return negative ? -v : v;
}

} // namespace

std::optional<int64_t> kel_fixed_read(std::string_view text, int places)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return readAt(text, i, places, ',', nullptr);
}

std::optional<int64_t> kel_cents_read(std::string_view text)
{
    return kel_fixed_read(text, 2);
}

std::optional<int64_t> kel_cents_stored(std::string_view text)
{
    if (text.empty() || text[0] == '+')
        return std::nullopt;
    // Digits must stand on the left of a point.
    const size_t first = text[0] == '-' ? 1 : 0;
    if (first >= text.size() || !digit(text[first]))
        return std::nullopt;
    size_t end = 0;
    const std::optional<int64_t> v = readAt(text, 0, 2, '\0', &end);
    if (!v || end != text.size())
        return std::nullopt;
    return v;
}

size_t kel_cents_put(int64_t cents, char *out)
{
    const bool negative = cents < 0;
    // The magnitude of the smallest value does not fit: take it unsigned.
    const uint64_t m = negative ? 0ULL - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    // Written from the end: the last digit first.
    char text[KEL_CENTS_TEXT_MAX];
    char *p = text + sizeof text;
    const unsigned rest = static_cast<unsigned>(m % 100);
    *--p = static_cast<char>('0' + rest % 10);
    *--p = static_cast<char>('0' + rest / 10);
    *--p = '.';
    uint64_t whole = m / 100;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (negative)
        *--p = '-';
    const size_t n = static_cast<size_t>(text + sizeof text - p);
    std::memcpy(out, p, n);
    return n;
}

std::string kel_cents_text(int64_t cents)
{
    char text[KEL_CENTS_TEXT_MAX];
    return std::string(text, kel_cents_put(cents, text));
}

int64_t kel_cents_add(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? maxValue : std::numeric_limits<int64_t>::min();
    return r;
}
