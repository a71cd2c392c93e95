// The journal's find bar in the information line: marks every occurrence of
// a text in the list's columns 0-12, counts them and steps from row to row
// with wrap-around. Heading rows of the "Alle" views are never hits. Not the
// matching itself (ov_journal_find.h).
#include "journal/kelq_ov_buchungen.h"

#include "journal/kelq_ov_booking_row.h"
#include "journal/ov_journal_find.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QLabel>
#include <QTimer>

namespace {

bool isHeading(QTreeWidgetItem *row)
{
    auto *r = dynamic_cast<kelQOVListViewItem *>(row);
    return r && r->heading;
}

// Whether a booking row holds the text in one of its columns 0-12.
bool rowHolds(QTreeWidgetItem *row, const QString &text)
{
    if (!row || isHeading(row))
        return false;
    for (int c = 0; c <= OVJ_COL_TEXT; ++c)
        if (!ov_journalFindAll(kelq_journalRowText(row, c), text).empty())
            return true;
    return false;
}

// Rows of the list made or searched per step from the event loop: some
// milliseconds, then the keys typed meanwhile.
constexpr int findRowsPerStep = 2000;

} // namespace

void kelqOVBuchungen::onFindOpen()
{
    infoCaption_->setText(QStringLiteral("Suchen: "));
    infoLabel_->clear();
    // A count left from the last search leaves the arrows usable.
    const bool counted = !findHits_->text().isEmpty();
    for (kelQPushButton *b : {findPrev_, findNext_}) {
        b->show();
        b->setEnabled(counted);
    }
    findDone_->show();
    findHits_->show();
    findEdit_->show();
    findEdit_->setFocus(Qt::OtherFocusReason);
    onFindTextChanged(findEdit_->text());
    // The rows' texts are made while the user comes to the first key.
    if (!findPending_)
        findTimer_->start();
}

void kelqOVBuchungen::onFindClose()
{
    // Hiding the focused field reports its focus-out once more.
    if (findEdit_->isHidden())
        return;
    infoCaption_->setText(QStringLiteral("Info: "));
    for (QWidget *w : std::initializer_list<QWidget *>{findPrev_, findNext_, findEdit_, findDone_, findHits_})
        w->hide();
    findTimer_->stop();
    findPending_ = false;
    find_->release();
    clearFindMarks();
    showKontoInfo();
}

void kelqOVBuchungen::buildFind()
{
    find_ = std::make_unique<ovJournalFind>(OVJ_COL_TEXT);
    // The search goes on from the event loop, so that the keys typed
    // meanwhile come first and end a search they make stale.
    findTimer_ = new QTimer(this);
    findTimer_->setSingleShot(true);
    findTimer_->setInterval(0);
    connect(findTimer_, &QTimer::timeout, this, &kelqOVBuchungen::findStep);
    // Rows and texts that change make an earlier search's rows unfit for
    // narrowing a later one.
    QAbstractItemModel *m = list_->model();
    const auto changed = [this] { ++listGeneration_; };
    connect(m, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m, &QAbstractItemModel::rowsMoved, this, changed);
    connect(m, &QAbstractItemModel::modelReset, this, changed);
    connect(m, &QAbstractItemModel::layoutChanged, this, changed);
    connect(m, &QAbstractItemModel::dataChanged, this, changed);
}

void kelqOVBuchungen::clearFindMarks()
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (auto *r = kelq_ovRow(list_->topLevelItem(i)))
            r->clearMarks();
}

void kelqOVBuchungen::onFindTextChanged(const QString &text)
{
    findHits_->clear();
    findTimer_->stop();
    clearFindMarks();
    if (text.isEmpty()) {
        findPending_ = false;
        find_->reset();
        findPrev_->setEnabled(false);
        findNext_->setEnabled(false);
        return;
    }
    findText_ = text;
    findPending_ = true;
    find_->begin(text, list_->topLevelItemCount(), listGeneration_);
    findGeneration_ = listGeneration_;
    findStep();
}

void kelqOVBuchungen::findStep()
{
    const ovJournalFindRows rows{
        [this](int i) {
            const kelQOVListViewItem *r = kelq_ovRow(list_->topLevelItem(i));
            return r && !r->heading;
        },
        // A booking row's texts are made once and kept: reading them costs
        // no text made per cell, once per generation of the list.
        [this](int i, int column) { return kelq_journalRowText(list_->topLevelItem(i), column); },
    };
    if (!findPending_) {
        if (!findEdit_->isHidden() &&
            !find_->prepare(rows, list_->topLevelItemCount(), listGeneration_, findRowsPerStep))
            findTimer_->start();
        return;
    }
    // Rows that changed while the search went on are searched again, all.
    if (findGeneration_ != listGeneration_) {
        find_->begin(findText_, list_->topLevelItemCount(), listGeneration_);
        findGeneration_ = listGeneration_;
    }
    if (!find_->step(rows, findRowsPerStep)) {
        findTimer_->start();
        return;
    }
    findPending_ = false;
    int count = 0;
    QTreeWidgetItem *first = nullptr;
    for (const ovJournalFindHit &h : find_->hits()) {
        auto *r = kelq_ovRow(list_->topLevelItem(h.row));
        r->addMark(h.column, h.position, static_cast<int>(findText_.size()));
        ++count;
        if (!first)
            first = r;
    }
    findHits_->setText(QStringLiteral("%1 Treffer").arg(count));
    if (first)
        list_->selectItem(first);
    findPrev_->setEnabled(first != nullptr);
    findNext_->setEnabled(first != nullptr);
}

void kelqOVBuchungen::onFindNext()
{
    const QString text = findEdit_->text();
    if (text.isEmpty())
        return;
    const int n = list_->topLevelItemCount();
    QTreeWidgetItem *cur = list_->currentItem();
    const int from = cur ? list_->indexOfTopLevelItem(cur) + 1 : 0;
    for (int i = from; i < n; ++i)
        if (rowHolds(list_->topLevelItem(i), text)) {
            list_->selectItem(list_->topLevelItem(i));
            return;
        }
    for (int i = 0; i < n; ++i)
        if (rowHolds(list_->topLevelItem(i), text)) {
            list_->selectItem(list_->topLevelItem(i));
            return;
        }
}

void kelqOVBuchungen::onFindPrev()
{
    const QString text = findEdit_->text();
    if (text.isEmpty())
        return;
    const int n = list_->topLevelItemCount();
    QTreeWidgetItem *cur = list_->currentItem();
    const int from = cur ? list_->indexOfTopLevelItem(cur) - 1 : n - 1;
    for (int i = from; i >= 0; --i)
        if (rowHolds(list_->topLevelItem(i), text)) {
            list_->selectItem(list_->topLevelItem(i));
            return;
        }
    for (int i = n - 1; i >= 0; --i)
        if (rowHolds(list_->topLevelItem(i), text)) {
            list_->selectItem(list_->topLevelItem(i));
            return;
        }
}
