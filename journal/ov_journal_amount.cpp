// The entry line's amounts; see the header.
#include "journal/ov_journal_amount.h"

#include "base/kel_cents.h"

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
    return kel_cents_text(v);
}

QString ov_journalAmountDigits(std::string_view stored)
{
    if (stored.empty())
        return QString();
    QString digits;
    if (const std::optional<int64_t> cents = kel_cents_read(stored))
        digits = QString::fromStdString(kel_cents_text(*cents));
    else
        digits = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    digits.remove(u'.');
    return digits;
}
