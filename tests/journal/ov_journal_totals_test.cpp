// The totals panel's texts, the running balance and the choice of earlier
// periods for the opening balance, without a window.
#include "journal/ov_journal_totals.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

std::vector<QString> texts(const ovJournalTotalTexts &t)
{
    return {t.begin(), t.end()};
}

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
    const std::pair<double, double> e8{1234.50, 1000.00};
    const TotalsCase cases[] = {
        {"other journal: saldo Haben - Soll", {e1, false, 1, 0, {}, false},
         {"10.00", "25.50", "15.50H", "", "", "", "", "", "", ""}},
        {"account journal of sign +1 shows the absolute value", {e1, true, 1, 0, {}, false},
         {"10.00", "25.50", "15.50H", "", "-15.50", "10.00", "10.00", "", "", ""}},
        {"equal sums: no saldo", {{{"7.00", ""}, {"", "7.00"}}, false, 1, 0, {}, false},
         {"7.00", "7.00", "", "", "", "", "", "", "", ""}},
        {"asset account with opening balance", {bank, true, 1, 1000.0, {}, false},
         {"500.00", "250.00", "250.00S", "1000.00", "1250.00", "1500.00", "1500.00", "", "", ""}},
        {"liability account", {loan, true, -1, 2000.0, {}, false},
         {"300.00", "800.00", "500.00H", "2000.00", "2500.00", "2300.00", "3300.00", "", "", ""}},
        {"period totals in an account journal", {{}, true, 1, 0, e8, false},
         {"", "", "", "", "", "", "", "1234.50", "1000.00", "234.50S"}},
        {"period totals in Kunden", {{}, false, 1, 0, e8, false},
         {"", "", "", "", "", "", "", "1234.50", "1000.00", "234.50S"}},
        {"period totals cleared in an Alle view", {e1, false, 1, 0, e8, true},
         {"10.00", "25.50", "15.50H", "", "", "", "", "", "", ""}},
        {"period Haben heavier", {{}, false, 1, 0, std::pair{5.0, 7.5}, false},
         {"", "", "", "", "", "", "", "5.00", "7.50", "2.50H"}},
        {"negative row sums stay hidden", {{{"-3.00", ""}}, false, 1, 0, {}, false},
         {"", "", "3.00H", "", "", "", "", "", "", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts(ov_journalTotals(c.in)), c.want) << c.name;
}

TEST(JournalTotals, RunningBalanceFollowsTheSign)
{
    const Rows bank = {{"500.00", ""}, {"", "200.00"}, {"", "50.00"}, {"", ""}};
    EXPECT_EQ(ov_journalRunningBalance(bank, 1, 1000.0),
              (QStringList{"1500.00", "1300.00", "1250.00", "1250.00"}));
    const Rows loan = {{"300.00", ""}, {"", "800.00"}};
    EXPECT_EQ(ov_journalRunningBalance(loan, -1, 2000.0), (QStringList{"1700.00", "2500.00"}));
}

TEST(JournalTotals, AccountSignAndFileNumbers)
{
    EXPECT_EQ(ov_journalAccountSign("S A T"), 1);
    EXPECT_EQ(ov_journalAccountSign("S P T"), -1);
    EXPECT_EQ(ov_journalAccountSign("SP"), 1);
    EXPECT_EQ(ov_journalAccountSign(nullptr), 1);

    const std::pair<const char *, double> numbers[] = {
        {"1234.50", 1234.50}, {"-3.5", -3.5}, {"12,50", 12.0}, {"7.25xyz", 7.25},
        {"abc", 0.0},         {"", 0.0},      {"+2", 2.0},     {" 5", 0.0},
    };
    for (const auto &[text, want] : numbers)
        EXPECT_DOUBLE_EQ(ov_journalLeadingNumber(text), want) << text;
}

TEST(JournalTotals, EarlierPeriodsOfTheFiscalYear)
{
    // Calendar year, March 2024.
    int start = ov_journalFiscalStartKey("01-12", 2024, 3);
    int current = ov_journalPeriodKey(2024, 3, 3);
    EXPECT_EQ(start, 20240100);
    EXPECT_EQ(current, 20240300);
    const QStringList dirs = {"20231200", "20240100", "20240200", "2024030", "2024A100", "20240300"};
    EXPECT_EQ(ov_journalEarlierPeriods(dirs, start, current), (QStringList{"20240100", "20240200"}));

    // July to June: March 2024 belongs to the year from July 2023.
    start = ov_journalFiscalStartKey("07-06", 2024, 3);
    EXPECT_EQ(start, 20230700);
    const QStringList split = {"20230600", "20230700", "20231200", "20240102", "20240300"};
    EXPECT_EQ(ov_journalEarlierPeriods(split, start, current),
              (QStringList{"20230700", "20231200", "20240102"}));
    // July 2024 starts a new year: nothing earlier counts.
    start = ov_journalFiscalStartKey("07-06", 2024, 7);
    EXPECT_EQ(ov_journalEarlierPeriods(split, start, ov_journalPeriodKey(2024, 7, 7)), QStringList{});

    EXPECT_EQ(ov_journalPeriodKey(2024, 1, 2), 20240102);
    EXPECT_EQ(ov_journalFiscalStartKey("", 2024, 3), 20240000);
}

TEST(JournalTotals, OpeningBalanceAddsEarlierSums)
{
    // January {100, 400}, February {50, 0}: the SUMME's HABEN raises an
    // asset account, its SOLL lowers it; a liability account the reverse.
    const std::vector<std::pair<std::string, std::string>> summen = {{"100.00", "400.00"}, {"50.00", "0.00"}};
    EXPECT_DOUBLE_EQ(ov_journalOpeningBalance(1000.0, 1, summen), 1250.0);
    EXPECT_DOUBLE_EQ(ov_journalOpeningBalance(1000.0, -1, summen), 750.0);
    EXPECT_DOUBLE_EQ(ov_journalOpeningBalance(1000.0, 1, {{"abc", ""}}), 1000.0);
}

} // namespace
