// Sorting the journal by a heading or by "Sortieren nach ...": one sort,
// after which the list keeps its order (rows added later stay where they
// are), the entry row last, and the mark of the sort in the menu. Not the
// row comparison itself (kelQOVListViewItem).
#include "journal/kelq_ov_buchungen.h"

#include "ui/kelq_combobox.h"
#include "ui/kelq_ov_listview.h"

#include <QAction>
#include <QSignalBlocker>

namespace {

// The menu position of a list column: the menu has no entry for column 4,
// whose heading marks "Konto"; column 13 (the journal's order by date)
// marks "Sort aus".
int sortMenuPosition(int column)
{
    if (column < 4)
        return column;
    if (column == 4)
        return 3;
    if (column <= 12)
        return column - 1;
    return 12;
}

} // namespace

void kelqOVBuchungen::onHeaderReleased(int column)
{
    const QString chosen = chooserText();
    if (chosen == QLatin1String(OVJ_ALLE_MONAT) || chosen == QLatin1String(OVJ_ALLE_JAHR))
        return;
    if (column < 0 || column >= OVJ_COLUMNS)
        return;
    sortDescending_ = column == sortColumn_ ? !sortDescending_ : false;
    sortColumn_ = column;
    // sortRows keeps the entry row of an editable journal last; a read-only
    // view has none.
    sortRows(sortColumn_, !sortDescending_);
    for (QAction *a : sortActions_)
        a->setIcon(QIcon());
    sortActions_[static_cast<size_t>(sortMenuPosition(column))]->setIcon(
        QIcon(sortDescending_ ? pixSortUp_ : pixSortDown_));
}

void kelqOVBuchungen::onMenuSort(int column)
{
    if (column < 13) {
        onHeaderReleased(column);
        return;
    }
    // Back to the journal's own order. By date in an account's journal the
    // empty entry row would come first: it is put last as after every sort.
    sortRows(journalSortColumn(), true);
    resetSortMenu();
}

void kelqOVBuchungen::placeRow(QTreeWidgetItem *row)
{
    const kelQListViewItem *item = kelq_listRow(row);
    const int at = row ? list_->indexOfTopLevelItem(row) : -1;
    // A list the user sorted otherwise is sorted whole by sortRows.
    if (!item || at < 0 || isEntryRow(row) || sortColumn_ != OVJ_COL_SALDO || sortDescending_)
        return;
    int others = list_->topLevelItemCount() - 1;
    if (QTreeWidgetItem *last = list_->topLevelItem(others); last != row && isEntryRow(last))
        --others;
    // The k-th of the other rows, in the list as it stands.
    const auto other = [&](int k) { return list_->topLevelItem(k < at ? k : k + 1); };
    const int column = journalSortColumn();
    int lo = 0, hi = others;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (item->compare(*other(mid), column, true) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == at)
        return;
    const bool current = list_->currentItem() == row;
    const bool selected = row->isSelected();
    const QSignalBlocker block(list_);
    list_->takeTopLevelItem(at);
    list_->insertTopLevelItem(lo, row);
    if (current)
        list_->setCurrentItem(row);
    row->setSelected(selected);
}
