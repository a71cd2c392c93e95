// The journal's find bar in the information line: marks every occurrence of
// a text in the list's columns 0-12, counts them and steps from row to row
// with wrap-around. Heading rows of the "Alle" views are never hits. Not the
// matching itself (ov_journal_find.h).
#include "journal/kelq_ov_buchungen.h"

#include "journal/ov_journal_find.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QLabel>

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
        if (!ov_journalFindAll(row->text(c), text).empty())
            return true;
    return false;
}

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
}

void kelqOVBuchungen::onFindClose()
{
    // Hiding the focused field reports its focus-out once more.
    if (findEdit_->isHidden())
        return;
    infoCaption_->setText(QStringLiteral("Info: "));
    for (QWidget *w : std::initializer_list<QWidget *>{findPrev_, findNext_, findEdit_, findDone_, findHits_})
        w->hide();
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (auto *r = kelq_ovRow(list_->topLevelItem(i)))
            r->clearMarks();
    showKontoInfo();
}

void kelqOVBuchungen::onFindTextChanged(const QString &text)
{
    findHits_->clear();
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (auto *r = kelq_ovRow(list_->topLevelItem(i)))
            r->clearMarks();
    if (text.isEmpty()) {
        findPrev_->setEnabled(false);
        findNext_->setEnabled(false);
        return;
    }
    int count = 0;
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        auto *r = kelq_ovRow(list_->topLevelItem(i));
        if (!r || r->heading)
            continue;
        for (int c = 0; c <= OVJ_COL_TEXT; ++c) {
            for (int at : ov_journalFindAll(r->text(c), text)) {
                r->addMark(c, at, static_cast<int>(text.size()));
                ++count;
                if (!first)
                    first = r;
            }
        }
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
