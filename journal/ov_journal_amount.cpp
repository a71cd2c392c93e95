// Journal amounts as 64-bit cents.
#include "journal/ov_journal_amount.h"

#include <cstdlib>
#include <limits>

std::optional<long long> ov_journalCents(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    constexpr long long limit = std::numeric_limits<long long>::max() / 10 - 10;
    long long units = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (units > limit / 10)
            return std::nullopt;
        units = units * 10 + (text[i] - '0');
    }
    int decimals[3] = {0, 0, 0};
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (int d = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++d)
            if (d < 3)
                decimals[d] = text[i] - '0';
    }
    long long cents = units * 100 + decimals[0] * 10 + decimals[1];
    if (decimals[2] >= 5)
        ++cents;
    return negative ? -cents : cents;
}

std::string ov_journalAmountText(long long cents)
{
    const bool negative = cents < 0;
    // The magnitude of the smallest value does not fit: take it unsigned.
    const unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(cents)
                                          : static_cast<unsigned long long>(cents);
    std::string out = negative ? "-" : "";
    out += std::to_string(m / 100);
    out += '.';
    const unsigned rest = static_cast<unsigned>(m % 100);
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
    return out;
}

std::optional<std::string> ov_journalTypedAmount(std::string_view digits)
{
    if (digits.empty())
        return std::string();
    if (digits.size() > 18)
        return std::nullopt;
    long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return ov_journalAmountText(v);
}
