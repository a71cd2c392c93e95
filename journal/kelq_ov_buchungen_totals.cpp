// The journal's totals panel, the opening balance of an account's journal
// and its running balance column: the window reads the list, the chart and
// the bookings files and shows what ov_journal_totals computes from them.
// Not the arithmetic itself (journal/ov_journal_totals.h).
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "base/kel_datadir.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_konten.h"
#include "journal/ov_journal_lookups.h"
#include "journal/ov_journal_totals.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>

#include <filesystem>
#include <system_error>

namespace {

// Size and modification time of a file; none when it cannot be asked.
std::optional<std::pair<std::uintmax_t, std::int64_t>> stampOf(const QString &path)
{
    std::error_code ec;
    const std::filesystem::path p(path.toStdString());
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec)
        return std::nullopt;
    const auto time = std::filesystem::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    return std::pair{size, static_cast<std::int64_t>(time.time_since_epoch().count())};
}


} // namespace

int kelqOVBuchungen::accountSign() const
{
    if (!isKontoJournal())
        return 1;
    const ov_xml_konto *k = lookups().konto("Sachkonto", journal_.left(5).toInt());
    return k && k->PROP ? ov_journalAccountSign(k->PROP->c_str()) : 1;
}

void kelqOVBuchungen::rememberFileStamp()
{
    fileStamp_ = stampOf(bookingsPath());
}

void kelqOVBuchungen::onTotal()
{
    ovJournalTotalsInput in;
    in.accountJournal = isKontoJournal();
    in.sign = accountSign();
    // The rows keep their amounts in cents: a commit adds up the journal
    // again without reading its texts again.
    const std::vector<int64_t> sums = list_->keepAmounts({OVJ_COL_SOLL, OVJ_COL_HABEN});
    in.sums = std::pair{sums[0], sums[1]};
    if (in.accountJournal)
        in.ab = computeAB();
    int64_t soll = 0, haben = 0;
    if (computeTotal(&soll, &haben)) {
        kelq_errPush("%s: computeTotal() fails", KEL_LOC_FN("kelqOVBuchungen::onTotal"));
        kelq_failed(KEL_LOC_FN("kelqOVBuchungen::onTotal"));
    } else {
        in.period = std::pair{soll, haben};
    }
    const QString shown = chooserText();
    in.allView = shown == QLatin1String(OVJ_ALLE_MONAT) || shown == QLatin1String(OVJ_ALLE_JAHR);
    totalTexts_ = ov_journalTotals(in);
    placeTotals();
    if (in.accountJournal)
        writeSaldo(in.sign, in.ab);
}

void kelqOVBuchungen::showPeriodTotals()
{
    if (!buchungen_)
        return;
    ovJournalTotalsInput in;
    in.accountJournal = isKontoJournal();
    in.sign = accountSign();
    in.period = std::pair{ov_journalAmountCents(buchungen_->SOLL_TOTAL), ov_journalAmountCents(buchungen_->HABEN_TOTAL)};
    const QString shown = chooserText();
    in.allView = shown == QLatin1String(OVJ_ALLE_MONAT) || shown == QLatin1String(OVJ_ALLE_JAHR);
    const ovJournalTotalTexts t = ov_journalTotals(in);
    for (int i : {OVJ_TOT_PERIOD_SOLL, OVJ_TOT_PERIOD_HABEN, OVJ_TOT_PERIOD_DIFF})
        totalTexts_[static_cast<size_t>(i)] = t[static_cast<size_t>(i)];
    placeTotals();
}

void kelqOVBuchungen::placeTotals()
{
    // Panel column of each label: Soll side, Haben side, Saldo.
    static constexpr int column[10] = {0, 1, 2, 0, 1, 0, 1, 0, 1, 2};
    std::array<int, 10> need{};
    std::array<int, 3> widths = {panel_.width, panel_.width, panel_.saldoWidth};
    for (size_t i = 0; i < totalLabels_.size(); ++i) {
        QLabel *l = totalLabels_[i];
        l->setText(totalTexts_[i]);
        l->setToolTip(QString());
        need[i] = totalTexts_[i].isEmpty() ? 0 : l->sizeHint().width();
        widths[column[i]] = std::max(widths[column[i]], need[i]);
    }
    // The Saldo column grows to the right; the totals box grows with it into
    // the count box as far as the counts it shows leave room.
    const QRect countBox = panel_.countBox->geometry();
    int counts = countLabel_->sizeHint().width();
    if (!uncheckedLabel_->isHidden())
        counts = std::max(counts, uncheckedLabel_->sizeHint().width());
    const int boxMost = countBox.right() - (panel_.countX + counts + 6) - 2;
    widths[2] = std::min(widths[2], std::max(panel_.saldoWidth, boxMost - 4 - panel_.habenRight));
    const int boxWidth = std::max(panel_.boxWidth, panel_.habenRight + widths[2] + 4);
    panel_.box->resize(boxWidth, panel_.box->height());
    panel_.countBox->setGeometry(boxWidth + 2, countBox.y(), countBox.right() - boxWidth - 1, countBox.height());
    for (QLabel *l : {countLabel_, uncheckedLabel_})
        l->resize(std::max(0, panel_.countBox->width() - panel_.countX - 6), l->height());
    // The Haben column grows to the left and pushes the Soll column, which
    // grows to the left as well, until the captions reach the legend shown.
    int legendRight = 0;
    for (const QWidget *w : panel_.legend)
        if (!w->isHidden())
            legendRight = std::max(legendRight, w->geometry().right());
    const int captionW = std::max(panel_.ab->width(), panel_.gesamt->width());
    const int leftmost = legendRight + 3 + captionW + 3;
    int sollRight = std::min(panel_.sollRight, panel_.habenRight - widths[1]);
    if (sollRight - widths[0] < leftmost) {
        const int shortage = leftmost - (sollRight - widths[0]);
        const int fromSoll = std::min(shortage, widths[0] - panel_.width);
        widths[0] -= fromSoll;
        const int fromHaben = std::min(shortage - fromSoll, widths[1] - panel_.width);
        widths[1] -= fromHaben;
        sollRight = std::min(panel_.sollRight, panel_.habenRight - widths[1]);
    }
    const int lefts[3] = {sollRight - widths[0], panel_.habenRight - widths[1], panel_.habenRight};
    for (size_t i = 0; i < totalLabels_.size(); ++i) {
        QLabel *l = totalLabels_[i];
        const int c = column[i];
        const QRect g = l->geometry();
        l->setGeometry(lefts[c], g.y(), widths[static_cast<size_t>(c)], g.height());
        if (need[i] > l->width()) {
            // No more room: the figure loses digits at the left, and shows
            // that it did.
            const QFontMetrics fm = l->fontMetrics();
            const int chrome = need[i] - fm.horizontalAdvance(totalTexts_[i]);
            l->setText(fm.elidedText(totalTexts_[i], Qt::ElideLeft, std::max(0, l->width() - chrome)));
            l->setToolTip(totalTexts_[i]);
        }
    }
    auto leftOf = [](QLabel *caption, int edge) {
        caption->move(edge - caption->width() - 3, caption->y());
    };
    leftOf(panel_.ab, lefts[0]);
    leftOf(panel_.gesamt, lefts[0]);
    panel_.eb->move(panel_.habenRight + 3, panel_.eb->y());
}

int64_t kelqOVBuchungen::computeAB()
{
    if (!isKontoJournal())
        return 0;
    // 0 is "not computed yet": a balance of exactly 0 is computed again.
    if (cachedAB_ != 0)
        return cachedAB_;
    const QByteArray account = journal_.left(5).toLatin1();
    const ov_xml_konto *chartAccount = lookups().konto("Sachkonto", account.toInt());
    const int64_t chartAb = chartAccount ? ov_journalAmountCents(chartAccount->AB) : 0;
    const int sign = accountSign();

    const f_xml_firma *firma = mainWindow_ ? mainWindow_->firma() : nullptr;
    const std::string gj = firma && firma->GJ ? *firma->GJ : std::string();
    const int startKey = ov_journalFiscalStartKey(gj, year_, monthFrom_);
    const int currentKey = ov_journalPeriodKey(year_, monthFrom_, monthTo_ == 0 ? monthFrom_ : monthTo_);
    const QString company =
        QString::fromStdString(kel_dd_company(mainWindow_ ? mainWindow_->datHome() : "", fkn_));
    const QStringList earlier =
        ov_journalEarlierPeriods(QDir(company).entryList(QDir::Dirs, QDir::Name), startKey, currentKey);

    std::vector<std::pair<std::string, std::string>> summen;
    for (const QString &entry : earlier) {
        const QString file = company + u'/' + entry + u'/' + QString::fromLatin1(KEL_DD_BUCHUNGEN);
        if (!QFileInfo::exists(file))
            continue;
        auto doc = ov_xml_buchungen_read(file.toStdString(), dataKey(), kelqApp->errorStack());
        if (!doc) {
            kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN("kelqOVBuchungen::computeAB"));
            kelq_failed(KEL_LOC_FN("kelqOVBuchungen::computeAB"));
            return 0;
        }
        if (const ov_xml_summe *s = ov_xml_summe_find(doc->SUMMEN_LIST, account.toStdString()))
            summen.emplace_back(s->SOLL.value_or(""), s->HABEN.value_or(""));
    }
    cachedAB_ = ov_journalOpeningBalance(chartAb, sign, summen);
    return cachedAB_;
}

void kelqOVBuchungen::updateSaldo()
{
    if (!isKontoJournal())
        return;
    const int sign = accountSign();
    list_->keepAmounts({OVJ_COL_SOLL, OVJ_COL_HABEN});
    writeSaldo(sign, computeAB());
}

void kelqOVBuchungen::writeSaldo(int sign, int64_t ab)
{
    // Date order with the running number as tie-break; the entry row last.
    // A list in that order already (the usual case after a commit) is not
    // sorted again: the pass that writes the balances checks the order as
    // it goes, and one that meets a row out of order stops there.
    if (!writeBalances(sign, ab, true)) {
        sortRows(OVJ_COL_SALDO, true);
        writeBalances(sign, ab, false);
    }
    list_->viewport()->update();
    if (sortColumn_ != OVJ_COL_SALDO || sortDescending_)
        sortRows(sortColumn_, !sortDescending_);
    list_->setFocus(Qt::OtherFocusReason);
}

bool kelqOVBuchungen::writeBalances(int sign, int64_t ab, bool checkOrder)
{
    const int count = list_->topLevelItemCount();
    // The view hears of the new texts once, after all of them: a change
    // reported row by row has it find each row's place on the screen.
    const QSignalBlocker block(list_);
    const QSignalBlocker blockModel(list_->model());
    // From the rows' kept cents; a row whose shown balance is the one
    // computed is left alone, so after a commit only the rows from the
    // changed one on get a new text. Rows written before one out of order
    // is met are written again once the list is sorted.
    int64_t balance = ab;
    int64_t least = ab, most = ab;
    // The rows' amounts are kept already (onTotal, updateSaldo).
    QTreeWidgetItem *previous = nullptr;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        if (checkOrder && previous) {
            const kelQListViewItem *before = kelq_listRow(previous);
            if (!before || isEntryRow(previous))
                return false;
            // The entry row stands last whatever its empty date says.
            if (!(i + 1 == count && isEntryRow(row)) && before->compare(*row, OVJ_COL_SALDO, true) > 0)
                return false;
        }
        previous = row;
        kelQOVListViewItem *item = kelq_ovRow(row);
        if (!item) {
            balance = ov_journalBalanceStep(balance, sign, ov_journalAmountCents(row->text(OVJ_COL_SOLL)),
                                            ov_journalAmountCents(row->text(OVJ_COL_HABEN)));
            if (const QString text = ov_journalBalanceText(balance); row->text(OVJ_COL_SALDO) != text)
                row->setText(OVJ_COL_SALDO, text);
            continue;
        }
        balance = ov_journalBalanceStep(balance, sign, item->amountCents(OVJ_COL_SOLL),
                                        item->amountCents(OVJ_COL_HABEN));
        if (item->balanceCents() != balance)
            item->setBalance(balance);
        least = std::min(least, balance);
        most = std::max(most, balance);
    }
    fitBalanceColumn(least, most);
    return true;
}

bool kelqOVBuchungen::documentIsTheFile() const
{
    if (!buchungen_ || modified_ || !fileStamp_)
        return false;
    const auto stamp = stampOf(bookingsPath());
    return stamp && *stamp == *fileStamp_;
}

int kelqOVBuchungen::computeTotal(int64_t *soll, int64_t *haben)
{
    *soll = 0;
    *haben = 0;
    const QString path = bookingsPath();
    const auto stamp = stampOf(path);
    if (!stamp)
        return 0;
    // The file the window last read or wrote holds the document's totals.
    if (buchungen_ && fileStamp_ && *fileStamp_ == *stamp) {
        *soll = ov_journalAmountCents(buchungen_->SOLL_TOTAL);
        *haben = ov_journalAmountCents(buchungen_->HABEN_TOTAL);
        return 0;
    }
    auto doc = ov_xml_buchungen_read(path.toStdString(), dataKey(), kelqApp->errorStack());
    if (!doc) {
        kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN("kelqOVBuchungen::computeTotal"));
        return 1;
    }
    *soll = ov_journalAmountCents(doc->SOLL_TOTAL);
    *haben = ov_journalAmountCents(doc->HABEN_TOTAL);
    return 0;
}
