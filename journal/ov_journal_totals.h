// The numbers of the journal's totals panel without widgets: the ten label
// texts from the list's amount columns, the running balance of an account's
// journal, its sign and the earlier periods of the fiscal year that make up
// its opening balance. Not the window's members that read files and show
// the labels.
#pragma once

#include "datafiles/ov_buchungen.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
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
// row (columns 6 and 7). ab: the opening balance in cents. period: the
// file's SOLL_TOTAL and HABEN_TOTAL in cents, absent when the file could not
// be read. allView: one of the two "Alle" views.
struct ovJournalTotalsInput {
    std::vector<std::pair<QString, QString>> rows;
    bool accountJournal = false;
    int sign = 1;
    int64_t ab = 0;
    std::optional<std::pair<int64_t, int64_t>> period;
    bool allView = false;
    // The rows' Soll and Haben added up already (in cents, as the rows'
    // texts add up); rows is then not read.
    std::optional<std::pair<int64_t, int64_t>> sums;
};

// The ten texts, added up in cents (kel_cents.h reads every text): a figure
// that is 0 in cents leaves its label empty, the two sums show only when
// above 0.
ovJournalTotalTexts ov_journalTotals(const ovJournalTotalsInput &in);

// The cents of a list or file amount text; 0 for a text that is no amount.
int64_t ov_journalAmountCents(const QString &text);
int64_t ov_journalAmountCents(const kel_xml2_str &text);

// -1 for a liability account (third character of PROP "P"), else +1; +1
// for an absent PROP.
int ov_journalAccountSign(const char *prop);

// Running balance of rows in date order, starting at ab (cents), as
// "%.2f" texts ("0.00" for a balance of 0 cents).
QStringList ov_journalRunningBalance(const std::vector<std::pair<QString, QString>> &rows, int sign, int64_t ab);
// One step of it: the balance after a row of soll and haben cents, and the
// balance's text.
int64_t ov_journalBalanceStep(int64_t balance, int sign, int64_t soll, int64_t haben);
QString ov_journalBalanceText(int64_t balance);

// The fiscal year's start key "%04d%02d00" for a period of year beginning
// in firstMonth, from the company's GJ ("01-12" or "MM-MM").
int ov_journalFiscalStartKey(std::string_view gj, int year, int firstMonth);
// The name of a period directory as a number: "%04d%02d%02d" with lastMonth
// 0 when it equals firstMonth.
int ov_journalPeriodKey(int year, int firstMonth, int lastMonth);
// The directory names (sorted as given) of exactly 8 decimal digits with
// startKey <= value < currentKey.
QStringList ov_journalEarlierPeriods(const QStringList &names, int startKey, int currentKey);

// The opening balance of an account's journal in cents: the chart's opening
// balance (taken without the sign) plus sign × HABEN − sign × SOLL of the
// account's SUMME in each earlier period, given as (SOLL, HABEN) file texts.
int64_t ov_journalOpeningBalance(int64_t chartAb, int sign,
                                 const std::vector<std::pair<std::string, std::string>> &summen);
