// Moving a booking one row up or down within its date (Ctrl+Up, Ctrl+Down
// and the context menu): the two bookings exchange their running numbers,
// in their rows and in the bookings document. Nothing is written here; the
// new order reaches the file with the next save. Refusals are silent.
#include "journal/kelq_ov_buchungen.h"

#include "journal/kelq_ov_booking_row.h"
#include "journal/ov_journal_document.h"
#include "ui/kelq_ov_listview.h"

#include <QSignalBlocker>

#include <utility>

namespace {

// Exchanges the running numbers of two bookings of the rows and of the
// bookings document (where both are found: a row shows the document's
// booking, unless it owns one the document no longer holds), and the rows'
// keys.
void exchange(QTreeWidgetItem *a, QTreeWidgetItem *b, ov_xml_buchung *da, ov_xml_buchung *db)
{
    // The keys as shown before the bookings change: a row may show its
    // booking's.
    const QString keyA = kelq_journalRowText(a, OVJ_COL_KEY);
    const QString keyB = kelq_journalRowText(b, OVJ_COL_KEY);
    ov_xml_buchung *ra = kelqOVBuchungen::rowRecord(a);
    ov_xml_buchung *rb = kelqOVBuchungen::rowRecord(b);
    if (ra && rb) {
        std::swap(ra->SEQ, rb->SEQ);
        if (da && db && da != ra && db != rb)
            std::swap(da->SEQ, db->SEQ);
    }
    a->setText(OVJ_COL_KEY, keyB);
    b->setText(OVJ_COL_KEY, keyA);
}

} // namespace

void kelqOVBuchungen::onMoveUp()
{
    moveRow(-1);
}

void kelqOVBuchungen::onMoveDown()
{
    moveRow(1);
}

void kelqOVBuchungen::moveRow(int direction)
{
    if (readOnly_ && chooserText() != QLatin1String(OVJ_KORREKTUREN))
        return;
    if (showsNichtEditierbar())
        return;
    QTreeWidgetItem *cur = list_->currentItem();
    if (!cur)
        return;
    const int last = list_->topLevelItemCount() - 1;
    // The entry row is last and stays there: it neither moves nor is
    // passed.
    if (direction < 0 && list_->indexOfTopLevelItem(cur) == last)
        return;
    QTreeWidgetItem *other = direction < 0 ? rowAbove(cur) : rowBelow(cur);
    if (!other || !sameDate(other, cur))
        return;
    if (direction > 0 && list_->indexOfTopLevelItem(other) == last)
        return;
    const ov_xml_buchung *rc = rowRecord(cur);
    const ov_xml_buchung *ro = rowRecord(other);
    exchange(cur, other, rc ? storedByBid(rc->BID) : nullptr, ro ? storedByBid(ro->BID) : nullptr);
    {
        // The neighbour changes places, so the current row stays current.
        const QSignalBlocker block(list_);
        list_->takeTopLevelItem(list_->indexOfTopLevelItem(other));
        list_->insertTopLevelItem(list_->indexOfTopLevelItem(cur) + (direction < 0 ? 1 : 0), other);
        // Back in the journal's order, which the exchanged numbers now give.
        sortRows(journalSortColumn(), true);
        list_->selectItem(cur);
    }
    if (isKontoJournal())
        updateSaldo();
}
