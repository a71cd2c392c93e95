// The entry line's amounts; see the header.
#include "journal/ov_journal_amount.h"

#include "base/kel_cents.h"

std::optional<int64_t> ov_journalTypedCents(std::string_view digits)
{
    // 18 digits stay below the 64-bit limit whatever they are.
    if (digits.empty() || digits.size() > 18)
        return std::nullopt;
    // The value builds one digit at a time, most significant first: "1250" goes 1, 12, 125, 1250.
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<std::string> ov_journalTypedAmount(std::string_view digits)
{
    // An empty field is a valid empty amount, not a failure, which is why it is caught before
    // ov_journalTypedCents, which rejects empty text.
    if (digits.empty())
        return std::string();
    const std::optional<int64_t> cents = ov_journalTypedCents(digits);
    if (!cents)
        return std::nullopt;
    return kel_cents_text(*cents);
}

QString ov_journalAmountDigits(std::string_view stored)
{
    if (stored.empty())
        return QString();
    QString digits;
    // A text kel_cents_read accepts is first rewritten in the program's own form, so the point
    // always falls before two cent digits; anything else keeps its characters as stored.
    if (const std::optional<int64_t> cents = kel_cents_read(stored))
        digits = QString::fromStdString(kel_cents_text(*cents));
    else
        digits = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    // With the point gone, only the cent digits are left, e.g. "12,5" read and rewritten becomes
    // "1250".
    digits.remove(u'.');
    return digits;
}
