// Check mode: F7 accepts the field as typed (an empty field as stored),
// without the comparison with the stored booking, counts its column as
// confirmed, moves on and marks the booking checked once every checked
// column is confirmed. The route is ov_journalAccept's.
#include "journal/kelq_ov_buchungen.h"

#include "journal/ov_journal_prf.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"

void kelqOVBuchungen::prfAccept()
{
    if (checkMode_ != 1)
        return;
    auto *field = qobject_cast<QWidget *>(sender());
    const int idx = fieldIndex(field);
    if (!field || idx >= OVJ_FIELDS)
        return;
    auto *row = dynamic_cast<kelQOVListViewItem *>(list_->currentItem());
    // A field left empty accepts what the booking holds: the field shows it
    // and the row keeps its text, so that nothing stored is lost (nor, with
    // it, the counter-booking's or the discount bookings' copy).
    bool keepsStored = false;
    if (row && rowRecord(row) && fieldText(idx).isEmpty()) {
        const QString stored = line_.fieldsOf(rowRecord(row))[static_cast<size_t>(idx)];
        if (!stored.isEmpty()) {
            setFieldText(idx, stored);
            keepsStored = true;
        }
    }
    if (!keyGoesOn(field))
        return;
    if (!row)
        return;
    const ovJournalAccept a = ov_journalAccept(idx, line_.fields(), columnWidthOf(OVJ_COL_SALDO) > 0,
                                               lineFields_[OVJ_KONTO_NZ]->isHidden(),
                                               lineFields_[OVJ_GKONTO_NZ]->isHidden());
    for (int column : a.confirm)
        row->addConfirm(column, true);
    followCurrentRow();
    if (a.emptyColumn >= 0 && line_.emptyColumn(a.emptyColumn)) {
        row->setText(a.emptyColumn, QString());
        modified_ = true;
    }
    focusField(a.next);
    if (!keepsStored)
        updateItem(field);
    // An empty side accepted while the other holds the amount: the row takes
    // the amount as typed there (check mode writes no field on leaving it).
    if (a.confirm.size() == 2 && a.emptyColumn < 0) {
        QWidget *other = entryFields_[static_cast<size_t>(idx == OVJ_SOLL ? OVJ_HABEN : OVJ_SOLL)];
        if (!fieldText(fieldIndex(other)).isEmpty())
            updateItem(other);
    }
    ov_xml_buchung *rec = rowRecord(row);
    if (!rec)
        return;
    for (int column : OVJ_CHECK_COLUMNS)
        if (!row->isConfirmed(column))
            return;
    // The booking itself, so that whichever save comes next keeps it.
    rec->PRF = "2";
    if (ov_xml_buchung *stored = storedBooking(*rec); stored && stored != rec)
        stored->PRF = "2";
}
