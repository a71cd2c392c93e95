// The totals panel's arithmetic in integer cents; see the header.
#include "journal/ov_journal_totals.h"

#include "base/kel_cents.h"
#include "base/kel_string.h"

#include <cstdlib>
#include <tuple>

namespace {

QString amount(int64_t cents)
{
    // A journal's balance column gives every row one: no text in between.
    char text[KEL_CENTS_TEXT_MAX];
    return QString::fromLatin1(text, static_cast<qsizetype>(kel_cents_put(cents, text)));
}

int64_t absolute(int64_t v)
{
    // INT64_MIN has no positive counterpart, so it becomes INT64_MAX instead of overflowing on
    // negation.
    return v < 0 ? (v == INT64_MIN ? INT64_MAX : -v) : v;
}

// |v| with S, or H when Haben outweighs Soll.
QString sided(int64_t v, int64_t soll, int64_t haben)
{
    // The side letter comes from comparing soll and haben, not from v's sign: soll 50000 and haben
    // 20000 cents with a saldo of -30000 (sign -1) still shows "300.00S".
    return amount(absolute(v)) + QLatin1Char(haben > soll ? 'H' : 'S');
}

int64_t add(int64_t a, int64_t b)
{
    return kel_cents_add(a, b);
}

int64_t sub(int64_t a, int64_t b)
{
    // Negating INT64_MIN would overflow, so it is replaced with INT64_MAX before the addition.
    return kel_cents_add(a, b == INT64_MIN ? INT64_MAX : -b);
}

// sign × v for the account's sign +1 or -1.
int64_t bySign(int sign, int64_t v)
{
    // Goes through sub rather than -v so that INT64_MIN cannot overflow.
    return sign < 0 ? sub(0, v) : v;
}

} // namespace

int64_t ov_journalAmountCents(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return kel_cents_read(text.toStdString()).value_or(0);
}

int64_t ov_journalAmountCents(const kel_xml2_str &text)
{
    return text ? kel_cents_read(*text).value_or(0) : 0;
}

ovJournalTotalTexts ov_journalTotals(const ovJournalTotalsInput &in)
{
    ovJournalTotalTexts t;
    // Outside an account's journal the sign is ignored.
    const int sign = in.accountJournal ? in.sign : 1;
    int64_t soll = 0, haben = 0;
    // Ready-made sums win; rows is then never parsed.
    if (in.sums) {
        std::tie(soll, haben) = *in.sums;
    } else {
        for (const auto &[s, h] : in.rows) {
            soll = add(soll, ov_journalAmountCents(s));
            haben = add(haben, ov_journalAmountCents(h));
        }
    }
    if (soll > 0)
        t[OVJ_TOT_SOLL] = amount(soll);
    if (haben > 0)
        t[OVJ_TOT_HABEN] = amount(haben);
    // An account's journal counts sign × (Soll − Haben), every other journal Haben − Soll: Soll
    // 500.00 and Haben 200.00 give 30000 cents with sign +1.
    const int64_t saldo = in.accountJournal ? sub(bySign(sign, soll), bySign(sign, haben)) : sub(haben, soll);
    if (saldo != 0)
        t[OVJ_TOT_SALDO] = sided(saldo, soll, haben);
    if (in.accountJournal) {
        const auto put = [&](int label, int64_t v) {
            if (v != 0)
                t[label] = amount(v);
        };
        put(OVJ_TOT_AB, in.ab);
        // The closing balance is the opening balance plus the saldo.
        put(OVJ_TOT_EB, add(in.ab, saldo));
        put(OVJ_TOT_SOLL_SIDE, add(in.ab, soll));
        // With sign +1 this equals the Soll side total: ab + soll − haben + haben.
        put(OVJ_TOT_HABEN_SIDE, add(add(in.ab, saldo), haben));
    }
    // The period line shows only when the file was read and the view is not "Alle".
    if (in.period && !in.allView) {
        const auto [ps, ph] = *in.period;
        if (ps != 0)
            t[OVJ_TOT_PERIOD_SOLL] = amount(ps);
        if (ph != 0)
            t[OVJ_TOT_PERIOD_HABEN] = amount(ph);
        const int64_t diff = in.accountJournal ? sub(ps, ph) : sub(ph, ps);
        if (diff != 0)
            t[OVJ_TOT_PERIOD_DIFF] = sided(diff, ps, ph);
    }
    return t;
}

int ov_journalAccountSign(const char *prop)
{
    // PROP is checked to be at least three characters long before its third character is read.
    if (prop && std::char_traits<char>::length(prop) >= 3 && prop[2] == 'P')
        return -1;
    return 1;
}

QStringList ov_journalRunningBalance(const std::vector<std::pair<QString, QString>> &rows, int sign, int64_t ab)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    int64_t balance = ab;
    for (const auto &[s, h] : rows) {
        // Each row's balance builds on the one before, so rows must come in date order.
        balance = ov_journalBalanceStep(balance, sign, ov_journalAmountCents(s), ov_journalAmountCents(h));
        out << amount(balance);
    }
    return out;
}

int64_t ov_journalBalanceStep(int64_t balance, int sign, int64_t soll, int64_t haben)
{
    return sub(add(balance, bySign(sign, soll)), bySign(sign, haben));
}

QString ov_journalBalanceText(int64_t balance)
{
    return amount(balance);
}

namespace {

int twoDigits(std::string_view s)
{
    int v = 0;
    // Reads at most two leading digits and stops at the first non-digit: "07-06" gives 7, "x7"
    // gives 0.
    for (size_t i = 0; i < 2 && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

} // namespace

int ov_journalFiscalStartKey(std::string_view gj, int year, int firstMonth)
{
    // A calendar fiscal year starts in January of year itself.
    if (gj == "01-12")
        return year * 10000 + 100;
    const int m = twoDigits(gj);
    // A fiscal year starting in a later month than the period began in the year before: GJ
    // "07-06", year Y, firstMonth 3 gives (Y−1)·10000+700; firstMonth 9 gives Y·10000+700.
    return (firstMonth < m ? year - 1 : year) * 10000 + m * 100;
}

int ov_journalPeriodKey(int year, int firstMonth, int lastMonth)
{
    // Months 1 to 3 of year Y give Y·10000+103; month 5 alone gives Y·10000+500.
    return year * 10000 + firstMonth * 100 + (lastMonth == firstMonth ? 0 : lastMonth);
}

QStringList ov_journalEarlierPeriods(const QStringList &names, int startKey, int currentKey)
{
    QStringList out;
    for (const QString &name : names) {
        const QByteArray b = name.toLatin1();
        // Only names of exactly eight Latin-1 digits are considered, so b.toInt() below always
        // fits an int.
        if (b.size() != 8 || !kel_str_isdigit(std::string_view(b.constData(), 8)))
            continue;
        const int v = b.toInt();
        if (v >= startKey && v < currentKey)
            out << name;
    }
    return out;
}

int64_t ov_journalOpeningBalance(int64_t chartAb, int sign,
                                 const std::vector<std::pair<std::string, std::string>> &summen)
{
    int64_t ab = chartAb;
    for (const auto &[soll, haben] : summen)
        ab = sub(add(ab, bySign(sign, kel_cents_read(haben).value_or(0))), bySign(sign, kel_cents_read(soll).value_or(0)));
    return ab;
}
