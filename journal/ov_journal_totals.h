// The numbers of the journal's totals panel without widgets: the ten label
// texts from the list's amount columns, the running balance of an account's
// journal, its sign and the earlier periods of the fiscal year that make up
// its opening balance. Not the window's members that read files and show
// the labels.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The labels in panel order: line 1 Soll sum, Haben sum, saldo; line 2
// opening and closing balance; line 3 Soll and Haben side totals; line 4
// period Soll, period Haben, period difference.
enum ovJournalTotalLabel : int {
    OVJ_TOT_SOLL = 0,
    OVJ_TOT_HABEN,
    OVJ_TOT_SALDO,
    OVJ_TOT_AB,
    OVJ_TOT_EB,
    OVJ_TOT_SOLL_SIDE,
    OVJ_TOT_HABEN_SIDE,
    OVJ_TOT_PERIOD_SOLL,
    OVJ_TOT_PERIOD_HABEN,
    OVJ_TOT_PERIOD_DIFF,
    OVJ_TOT_LABELS,
};
using ovJournalTotalTexts = std::array<QString, OVJ_TOT_LABELS>;

// What the panel is computed from. rows: the Soll and Haben texts of every
// row (columns 6 and 7). period: the file's SOLL_TOTAL and HABEN_TOTAL, absent
// when the file could not be read. allView: one of the two "Alle" views.
struct ovJournalTotalsInput {
    std::vector<std::pair<QString, QString>> rows;
    bool accountJournal = false;
    int sign = 1;
    double ab = 0.0;
    std::optional<std::pair<double, double>> period;
    bool allView = false;
};

ovJournalTotalTexts ov_journalTotals(const ovJournalTotalsInput &in);

// -1 for a liability account (third character of PROP "P"), else +1; +1
// for an absent PROP.
int ov_journalAccountSign(const char *prop);

// The leading decimal number of a file's amount text; 0 when it does not
// begin with one ("abc", "").
double ov_journalLeadingNumber(std::string_view text);

// Running balance of rows in date order, starting at ab, as "%.2f" texts.
QStringList ov_journalRunningBalance(const std::vector<std::pair<QString, QString>> &rows, int sign, double ab);

// The fiscal year's start key "%04d%02d00" for a period of year beginning
// in firstMonth, from the company's GJ ("01-12" or "MM-MM").
int ov_journalFiscalStartKey(std::string_view gj, int year, int firstMonth);
// The name of a period directory as a number: "%04d%02d%02d" with lastMonth
// 0 when it equals firstMonth.
int ov_journalPeriodKey(int year, int firstMonth, int lastMonth);
// The directory names (sorted as given) of exactly 8 decimal digits with
// startKey <= value < currentKey.
QStringList ov_journalEarlierPeriods(const QStringList &names, int startKey, int currentKey);

// The opening balance of an account's journal: the chart's opening balance
// (taken without the sign) plus sign × HABEN − sign × SOLL of the account's
// SUMME in each earlier period, given as (SOLL, HABEN) file texts.
double ov_journalOpeningBalance(double chartAb, int sign,
                                const std::vector<std::pair<std::string, std::string>> &summen);
