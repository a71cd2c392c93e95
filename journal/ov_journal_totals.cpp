// The totals panel's arithmetic; see the header. Amounts are doubles here,
// as the panel has always shown them, with zero decided by kel_amount_equal.
#include "journal/ov_journal_totals.h"

#include "base/kel_amount.h"
#include "base/kel_string.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

QString amount(double v)
{
    return QString::asprintf("%.2f", v);
}

bool isZero(double v)
{
    return kel_amount_equal(v, 0.0) != 0;
}

// |v| with S, or H when Haben outweighs Soll.
QString sided(double v, double soll, double haben)
{
    return QString::asprintf("%.2f%c", std::fabs(v), haben > soll ? 'H' : 'S');
}

} // namespace

ovJournalTotalTexts ov_journalTotals(const ovJournalTotalsInput &in)
{
    ovJournalTotalTexts t;
    const int sign = in.accountJournal ? in.sign : 1;
    double soll = 0.0, haben = 0.0;
    for (const auto &[s, h] : in.rows) {
        soll += s.toDouble();
        haben += h.toDouble();
    }
    if (soll > 0)
        t[OVJ_TOT_SOLL] = amount(soll);
    if (haben > 0)
        t[OVJ_TOT_HABEN] = amount(haben);
    const double saldo = in.accountJournal ? sign * soll - sign * haben : haben - soll;
    if (!isZero(saldo))
        t[OVJ_TOT_SALDO] = sided(saldo, soll, haben);
    if (in.accountJournal) {
        const auto put = [&](int label, double v) {
            if (!isZero(v))
                t[label] = amount(v);
        };
        put(OVJ_TOT_AB, in.ab);
        put(OVJ_TOT_EB, in.ab + saldo);
        put(OVJ_TOT_SOLL_SIDE, in.ab + soll);
        put(OVJ_TOT_HABEN_SIDE, in.ab + saldo + haben);
    }
    if (in.period && !in.allView) {
        const auto [ps, ph] = *in.period;
        if (!isZero(ps))
            t[OVJ_TOT_PERIOD_SOLL] = amount(ps);
        if (!isZero(ph))
            t[OVJ_TOT_PERIOD_HABEN] = amount(ph);
        const double diff = in.accountJournal ? ps - ph : ph - ps;
        if (!isZero(diff))
            t[OVJ_TOT_PERIOD_DIFF] = sided(diff, ps, ph);
    }
    return t;
}

int ov_journalAccountSign(const char *prop)
{
    if (prop && std::char_traits<char>::length(prop) >= 3 && prop[2] == 'P')
        return -1;
    return 1;
}

double ov_journalLeadingNumber(std::string_view text)
{
    const char *first = text.data();
    const char *last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    double v = 0.0;
    const auto r = std::from_chars(first, last, v, std::chars_format::fixed);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return v;
}

QStringList ov_journalRunningBalance(const std::vector<std::pair<QString, QString>> &rows, int sign, double ab)
{
    QStringList out;
    double balance = ab;
    for (const auto &[s, h] : rows) {
        balance = sign * s.toDouble() + balance - sign * h.toDouble();
        out << amount(balance);
    }
    return out;
}

namespace {

int twoDigits(std::string_view s)
{
    int v = 0;
    for (size_t i = 0; i < 2 && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

} // namespace

int ov_journalFiscalStartKey(std::string_view gj, int year, int firstMonth)
{
    if (gj == "01-12")
        return year * 10000 + 100;
    const int m = twoDigits(gj);
    return (firstMonth < m ? year - 1 : year) * 10000 + m * 100;
}

int ov_journalPeriodKey(int year, int firstMonth, int lastMonth)
{
    return year * 10000 + firstMonth * 100 + (lastMonth == firstMonth ? 0 : lastMonth);
}

QStringList ov_journalEarlierPeriods(const QStringList &names, int startKey, int currentKey)
{
    QStringList out;
    for (const QString &name : names) {
        const QByteArray b = name.toLatin1();
        if (b.size() != 8 || !kel_str_isdigit(std::string_view(b.constData(), 8)))
            continue;
        const int v = b.toInt();
        if (v >= startKey && v < currentKey)
            out << name;
    }
    return out;
}

double ov_journalOpeningBalance(double chartAb, int sign,
                                const std::vector<std::pair<std::string, std::string>> &summen)
{
    double ab = chartAb;
    for (const auto &[soll, haben] : summen)
        ab += sign * ov_journalLeadingNumber(haben) - sign * ov_journalLeadingNumber(soll);
    return ab;
}
