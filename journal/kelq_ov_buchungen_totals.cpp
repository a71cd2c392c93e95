// The journal's totals panel, the opening balance of an account's journal
// and its running balance column: the window reads the list, the chart and
// the bookings files and shows what ov_journal_totals computes from them.
// Not the arithmetic itself (journal/ov_journal_totals.h).
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_konten.h"
#include "journal/ov_journal_lookups.h"
#include "journal/ov_journal_totals.h"
#include "masterdata/kelq_ov_konten.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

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

double fileNumber(const kel_xml2_str &text)
{
    return text ? ov_journalLeadingNumber(*text) : 0.0;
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
    in.rows.reserve(static_cast<size_t>(list_->topLevelItemCount()));
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list_->topLevelItem(i);
        in.rows.emplace_back(row->text(OVJ_COL_SOLL), row->text(OVJ_COL_HABEN));
    }
    if (in.accountJournal)
        in.ab = computeAB();
    double soll = 0.0, haben = 0.0;
    if (computeTotal(&soll, &haben)) {
        kelq_errPush("%s: computeTotal() fails", KEL_LOC_FN("kelqOVBuchungen::onTotal"));
        kelqApp->errorDialog("Ooops! interner fehler bei:\n%s", KEL_LOC_FN("kelqOVBuchungen::onTotal"));
    } else {
        in.period = std::pair{soll, haben};
    }
    const QString shown = chooserText();
    in.allView = shown == QLatin1String(OVJ_ALLE_MONAT) || shown == QLatin1String(OVJ_ALLE_JAHR);
    const ovJournalTotalTexts texts = ov_journalTotals(in);
    for (size_t i = 0; i < texts.size(); ++i)
        totalLabels_[i]->setText(texts[i]);
    if (in.accountJournal)
        writeSaldo(in.sign, in.ab);
}

double kelqOVBuchungen::computeAB()
{
    if (!isKontoJournal())
        return 0.0;
    // 0.0 is "not computed yet": a balance of exactly 0 is computed again.
    if (cachedAB_ != 0.0)
        return cachedAB_;
    const QByteArray account = journal_.left(5).toLatin1();
    const kelqOVKonten *konten = mainWindow_ ? mainWindow_->konten() : nullptr;
    const double chartAb = konten ? konten->kontoAB("Sachkonto", account.toInt()) : 0.0;
    const int sign = accountSign();

    const f_xml_firma *firma = mainWindow_ ? mainWindow_->firma() : nullptr;
    const std::string gj = firma && firma->GJ ? *firma->GJ : std::string();
    const int startKey = ov_journalFiscalStartKey(gj, year_, monthFrom_);
    const int currentKey = ov_journalPeriodKey(year_, monthFrom_, monthTo_ == 0 ? monthFrom_ : monthTo_);
    const QString company =
        QString::fromUtf8(mainWindow_ ? mainWindow_->datHome() : "") + QString::asprintf("/spool/%06d", fkn_);
    const QStringList earlier =
        ov_journalEarlierPeriods(QDir(company).entryList(QDir::Dirs, QDir::Name), startKey, currentKey);

    std::vector<std::pair<std::string, std::string>> summen;
    for (const QString &entry : earlier) {
        const QString file = company + u'/' + entry + QStringLiteral("/buchungen.xml");
        if (!QFileInfo::exists(file))
            continue;
        auto doc = ov_xml_buchungen_read(file.toStdString(), dataKey(), kelqApp->errorStack());
        if (!doc) {
            kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN("kelqOVBuchungen::computeAB"));
            kelqApp->errorDialog("Ooops! interner fehler bei:\n%s", KEL_LOC_FN("kelqOVBuchungen::computeAB"));
            return 0.0;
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
    writeSaldo(sign, computeAB());
}

void kelqOVBuchungen::writeSaldo(int sign, double ab)
{
    // Date order with the running number as tie-break; the entry row last.
    // A list in that order already (the usual case after a commit) is not
    // sorted again.
    if (!inBalanceOrder())
        sortRows(OVJ_COL_SALDO, true);
    const int count = list_->topLevelItemCount();
    std::vector<std::pair<QString, QString>> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem *row = list_->topLevelItem(i);
        rows.emplace_back(row->text(OVJ_COL_SOLL), row->text(OVJ_COL_HABEN));
    }
    const QStringList balance = ov_journalRunningBalance(rows, sign, ab);
    {
        const QSignalBlocker block(list_);
        // Unchanged balances are left alone: a new text costs the row its
        // cached sort key.
        for (int i = 0; i < count; ++i)
            if (QTreeWidgetItem *row = list_->topLevelItem(i); row->text(OVJ_COL_SALDO) != balance[i])
                row->setText(OVJ_COL_SALDO, balance[i]);
    }
    if (sortColumn_ != OVJ_COL_SALDO || sortDescending_)
        sortRows(sortColumn_, !sortDescending_);
    list_->setFocus(Qt::OtherFocusReason);
}

bool kelqOVBuchungen::inBalanceOrder() const
{
    const int count = list_->topLevelItemCount();
    for (int i = 0; i + 1 < count; ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        const auto *item = dynamic_cast<const kelQListViewItem *>(row);
        if (!item || isEntryRow(row))
            return false;
        QTreeWidgetItem *next = list_->topLevelItem(i + 1);
        // The entry row stands last whatever its empty date says.
        if (i + 2 == count && isEntryRow(next))
            break;
        if (item->compare(*next, OVJ_COL_SALDO, true) > 0)
            return false;
    }
    return true;
}

int kelqOVBuchungen::computeTotal(double *soll, double *haben)
{
    *soll = 0.0;
    *haben = 0.0;
    const QString path = bookingsPath();
    const auto stamp = stampOf(path);
    if (!stamp)
        return 0;
    // The file the window last read or wrote holds the document's totals.
    if (buchungen_ && fileStamp_ && *fileStamp_ == *stamp) {
        *soll = fileNumber(buchungen_->SOLL_TOTAL);
        *haben = fileNumber(buchungen_->HABEN_TOTAL);
        return 0;
    }
    auto doc = ov_xml_buchungen_read(path.toStdString(), dataKey(), kelqApp->errorStack());
    if (!doc) {
        kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN("kelqOVBuchungen::computeTotal"));
        return 1;
    }
    *soll = fileNumber(doc->SOLL_TOTAL);
    *haben = fileNumber(doc->HABEN_TOTAL);
    return 0;
}
