// The totals panel's texts, the running balance and the choice of earlier
// periods for the opening balance, without a window.
#include "journal/ov_journal_totals.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// Copies the panel's texts into a vector, so that a case compares all of them in one EXPECT_EQ and
// a failure prints every text.
std::vector<QString> texts(const ovJournalTotalTexts &t)
{
    return {t.begin(), t.end()};
}

// One row of the table: the name printed on failure, the input, and the texts expected in the
// order of ovJournalTotalTexts.
struct TotalsCase {
    const char *name;
    ovJournalTotalsInput in;
    std::vector<QString> want;
};

TEST(JournalTotals, LabelTexts)
{
    const Rows e1 = {{"10.00", ""}, {"", "25.50"}};
    const Rows bank = {{"500.00", ""}, {"", "200.00"}, {"", "50.00"}, {"", ""}};
    const Rows loan = {{"300.00", ""}, {"", "800.00"}};
    const std::pair<int64_t, int64_t> e8{123450, 100000};
    // The ten texts are Soll sum, Haben sum, saldo, AB, EB, AB plus Soll, EB plus Haben, then the
    // period's two sums and their difference. For the bank case with sign +1 and AB 1000.00: EB is
    // 1000 + 500 - 250 = 1250.00, AB plus Soll is 1500.00, and EB plus Haben is 1250 + 250 =
    // 1500.00. The loan with sign -1 has EB 2000 - (300 - 800) = 2500.00, then 2300.00 and
    // 3300.00. An AB of 0 shows as "", and a journal that is no account journal leaves these four
    // texts empty.
    const TotalsCase cases[] = {
        {"other journal: saldo Haben - Soll", {e1, false, 1, 0, {}, false, {}},
         {"10.00", "25.50", "15.50H", "", "", "", "", "", "", ""}},
        {"account journal of sign +1 shows the absolute value", {e1, true, 1, 0, {}, false, {}},
         {"10.00", "25.50", "15.50H", "", "-15.50", "10.00", "10.00", "", "", ""}},
        {"equal sums: no saldo", {{{"7.00", ""}, {"", "7.00"}}, false, 1, 0, {}, false, {}},
         {"7.00", "7.00", "", "", "", "", "", "", "", ""}},
        {"asset account with opening balance", {bank, true, 1, 100000, {}, false, {}},
         {"500.00", "250.00", "250.00S", "1000.00", "1250.00", "1500.00", "1500.00", "", "", ""}},
        {"liability account", {loan, true, -1, 200000, {}, false, {}},
         {"300.00", "800.00", "500.00H", "2000.00", "2500.00", "2300.00", "3300.00", "", "", ""}},
        {"period totals in an account journal", {{}, true, 1, 0, e8, false, {}},
         {"", "", "", "", "", "", "", "1234.50", "1000.00", "234.50S"}},
        {"period totals in Kunden", {{}, false, 1, 0, e8, false, {}},
         {"", "", "", "", "", "", "", "1234.50", "1000.00", "234.50S"}},
        {"period totals cleared in an Alle view", {e1, false, 1, 0, e8, true, {}},
         {"10.00", "25.50", "15.50H", "", "", "", "", "", "", ""}},
        {"period Haben heavier", {{}, false, 1, 0, std::pair<int64_t, int64_t>{500, 750}, false, {}},
         {"", "", "", "", "", "", "", "5.00", "7.50", "2.50H"}},
        {"negative row sums stay hidden", {{{"-3.00", ""}}, false, 1, 0, {}, false, {}},
         {"", "", "3.00H", "", "", "", "", "", "", ""}},
    };
    // The case name goes into the failure message, so a failing row names itself.
    for (const auto &c : cases)
        EXPECT_EQ(texts(ov_journalTotals(c.in)), c.want) << c.name;
}

TEST(JournalTotals, RunningBalanceFollowsTheSign)
{
    const Rows bank = {{"500.00", ""}, {"", "200.00"}, {"", "50.00"}, {"", ""}};
    // Each row adds sign * (Soll - Haben) to the balance before it, starting at the AB: 1000 + 500
    // = 1500, - 200 = 1300, - 50 = 1250. A row with neither amount repeats 1250.00.
    EXPECT_EQ(ov_journalRunningBalance(bank, 1, 100000),
              (QStringList{"1500.00", "1300.00", "1250.00", "1250.00"}));
    const Rows loan = {{"300.00", ""}, {"", "800.00"}};
    // With sign -1 a Soll amount lowers the balance: 2000 - 300 = 1700, then + 800 = 2500.
    EXPECT_EQ(ov_journalRunningBalance(loan, -1, 200000), (QStringList{"1700.00", "2500.00"}));
    // Back to nothing: "0.00", never "-0.00".
    EXPECT_EQ(ov_journalRunningBalance({{"", "0.10"}, {"", "0.20"}, {"0.30", ""}}, 1, 0),
              (QStringList{"-0.10", "-0.30", "0.00"}));
}

TEST(JournalTotals, AccountSignAndFileNumbers)
{
    // The cases expect -1 only for "S P T". A text without blanks and a null pointer both give +1.
    EXPECT_EQ(ov_journalAccountSign("S A T"), 1);
    EXPECT_EQ(ov_journalAccountSign("S P T"), -1);
    EXPECT_EQ(ov_journalAccountSign("SP"), 1);
    EXPECT_EQ(ov_journalAccountSign(nullptr), 1);

    // The one reading of the base library: half away from zero, ',' as the
    // point, 0 for a text that is no amount.
    const std::pair<const char *, int64_t> numbers[] = {
        {"1234.50", 123450}, {"-3.5", -350}, {"12,50", 1250}, {"7.25xyz", 725}, {"abc", 0},
        {"", 0},             {"+2", 200},    {" 5", 500},     {"1.005", 101},   {"2.675", 268},
    };
    // Each text goes through both overloads, so the QString and the kel_xml2_str readings must
    // agree. "1.005" and "2.675" round up to 101 and 268, which a plain double times 100 would
    // round down.
    for (const auto &[text, want] : numbers) {
        EXPECT_EQ(ov_journalAmountCents(QString::fromLatin1(text)), want) << text;
        EXPECT_EQ(ov_journalAmountCents(kel_xml2_str(text)), want) << text;
    }
    // A default-constructed kel_xml2_str counts like the empty text: 0 cents.
    EXPECT_EQ(ov_journalAmountCents(kel_xml2_str()), 0);
}

// Balanced journals: the sums of many rows as a double drift away from 0
// and used to show "0.00H", "0.00S" and an EB of "-0.00".
TEST(JournalTotals, BalancedJournalsShowNoBalance)
{
    struct Case {
        const char *name;
        Rows rows;
    };
    // Builds n Soll rows and n Haben rows, alternating, that balance exactly.
    auto pairs = [](int n, const char *soll, const char *haben) {
        Rows r;
        r.reserve(static_cast<size_t>(2 * n));
        for (int i = 0; i < n; ++i) {
            r.push_back({QString::fromLatin1(soll), ""});
            r.push_back({"", QString::fromLatin1(haben)});
        }
        return r;
    };
    // Cases 1 and 2 are filled by the loops below. The last case sums 1.01 + 2.68 + 12.50 = 16.19
    // against one Haben of 16.19.
    Case cases[] = {
        {"1,000 bookings of 0.10 each side", pairs(1000, "0.10", "0.10")},
        {"10,000 bookings of 0.10 and 0.20 against 0.30", {}},
        {"1,000 x 12,345,678.91 against one 12,345,678,910.00", {}},
        {"imported texts that round", {{"1.005", ""}, {"2.675", ""}, {"12,50", ""}, {"", "16.19"}}},
    };
    // 5000 times 0.10 + 0.20 on Soll against 0.30 on Haben gives 1500.00 on each side.
    for (int i = 0; i < 5000; ++i) {
        cases[1].rows.push_back({"0.10", ""});
        cases[1].rows.push_back({"0.20", ""});
        cases[1].rows.push_back({"", "0.30"});
    }
    // 1000 × 12345678.91 is exactly 12345678910.00, which the single Haben row balances.
    for (int i = 0; i < 1000; ++i)
        cases[2].rows.push_back({"12345678.91", ""});
    cases[2].rows.push_back({"", "12345678910.00"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool account : {false, true}) {
            // The period pair {0, 0} makes the period difference part of the check as well.
            ovJournalTotalsInput in{c.rows, account, 1, 0, std::pair<int64_t, int64_t>{0, 0}, false, {}};
            const ovJournalTotalTexts t = ov_journalTotals(in);
            EXPECT_EQ(t[OVJ_TOT_SALDO], "");
            EXPECT_EQ(t[OVJ_TOT_AB], "");
            EXPECT_EQ(t[OVJ_TOT_EB], "");
            EXPECT_EQ(t[OVJ_TOT_PERIOD_DIFF], "");
            EXPECT_EQ(t[OVJ_TOT_SOLL], t[OVJ_TOT_HABEN]);
            // An AB of minus the Soll sum brings AB plus Soll to exactly zero, which must show as
            // "" and not as a signed zero.
            in.ab = -ov_journalAmountCents(t[OVJ_TOT_SOLL]);
            EXPECT_EQ(ov_journalTotals(in)[OVJ_TOT_SOLL_SIDE], "") << "AB plus the Soll sum";
        }
        const QStringList balance = ov_journalRunningBalance(c.rows, 1, 0);
        EXPECT_EQ(balance.back(), "0.00");
    }
    // The same figures as the file's sums: SOLL_TOTAL and HABEN_TOTAL of the
    // journal's writer.
    const ovJournalTotalTexts t = ov_journalTotals({cases[2].rows, false, 1, 0, {}, false, {}});
    // The Soll sum of a thousand large rows must come out to the cent.
    EXPECT_EQ(t[OVJ_TOT_SOLL], "12345678910.00");
}

TEST(JournalTotals, EarlierPeriodsOfTheFiscalYear)
{
    // Calendar year, March 2024.
    int start = ov_journalFiscalStartKey("01-12", 2024, 3);
    int current = ov_journalPeriodKey(2024, 3, 3);
    EXPECT_EQ(start, 20240100);
    EXPECT_EQ(current, 20240300);
    const QStringList dirs = {"20231200", "20240100", "20240200", "2024030", "2024A100", "20240300"};
    // A kept name has eight digits, is at or after the fiscal start and is before the current
    // period. "20231200" is before the start, "2024030" and "2024A100" are no keys, and "20240300"
    // is the current period itself.
    EXPECT_EQ(ov_journalEarlierPeriods(dirs, start, current), (QStringList{"20240100", "20240200"}));

    // July to June: March 2024 belongs to the year from July 2023.
    start = ov_journalFiscalStartKey("07-06", 2024, 3);
    EXPECT_EQ(start, 20230700);
    const QStringList split = {"20230600", "20230700", "20231200", "20240102", "20240300"};
    // "20230600" lies before the July start, and the current "20240300" is left out again.
    EXPECT_EQ(ov_journalEarlierPeriods(split, start, current),
              (QStringList{"20230700", "20231200", "20240102"}));
    // July 2024 starts a new year: nothing earlier counts.
    start = ov_journalFiscalStartKey("07-06", 2024, 7);
    // With the start and the current period both at July 2024, no name lies between them.
    EXPECT_EQ(ov_journalEarlierPeriods(split, start, ov_journalPeriodKey(2024, 7, 7)), QStringList{});

    EXPECT_EQ(ov_journalPeriodKey(2024, 1, 2), 20240102);
    // An empty fiscal text gives month 00 of the given year.
    EXPECT_EQ(ov_journalFiscalStartKey("", 2024, 3), 20240000);
}

TEST(JournalTotals, OpeningBalanceAddsEarlierSums)
{
    // January {100, 400}, February {50, 0}: the SUMME's HABEN raises an
    // asset account, its SOLL lowers it; a liability account the reverse.
    const std::vector<std::pair<std::string, std::string>> summen = {{"100.00", "400.00"}, {"50.00", "0.00"}};
    // With sign +1: 1000.00 + (400 - 100) + (0 - 50) = 1250.00. With sign -1 the same net 250.00
    // is subtracted, which gives 750.00.
    EXPECT_EQ(ov_journalOpeningBalance(100000, 1, summen), 125000);
    EXPECT_EQ(ov_journalOpeningBalance(100000, -1, summen), 75000);
    // A SUMME whose texts are no amounts adds 0.
    EXPECT_EQ(ov_journalOpeningBalance(100000, 1, {{"abc", ""}}), 100000);
    // The amounts are counted in cents, so 0.10 + 0.20 against 0.30 nets exactly 0.
    EXPECT_EQ(ov_journalOpeningBalance(0, 1, {{"0.10", "0.30"}, {"0.20", ""}}), 0);
}

} // namespace
