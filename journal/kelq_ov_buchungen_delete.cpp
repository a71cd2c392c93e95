// Deleting a booking with those tied to it (F8, Escape on an empty row),
// the list's context menu with its entries shown for the pressed row, and
// F3, which copies the field of the row above into the focused field.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov_change_run.h"
#include "base/kel_err.h"
#include "journal/kelq_ov_booking_row.h"
#include "journal/ov_journal_gegen.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

enum ContextEntry { CtxGegen = 0, CtxDelete = 1, CtxDup = 2, CtxUp = 3, CtxDown = 4, CtxStdText = 5 };

} // namespace

void kelqOVBuchungen::onDeleteBuchung()
{
    // 1.
    QTreeWidgetItem *row = list_->currentItem();
    if (readOnly_ || !row)
        return;
    const ov_xml_buchung *found = rowRecord(row);
    if (!found)
        return;
    // 2.
    if (found->SID && !found->SID->empty()) {
        kelq_errorBox("Löschen von Skontobuchungen nicht erlaubt!");
        return;
    }
    // 3, 4. What the row shows of its booking and of the line's values.
    ovJournalRow shown = line_.shownOf(found);
    shown[OVJ_COL_KONTO_U] = kelq_journalRowText(row, OVJ_COL_KONTO_U);
    if (!ov_journalRowEmptyForDelete(shown, isKontoJournal()) &&
        kelq_askBox(nullptr, "&Nein", "&Ja", 2, "Buchung löschen?") != KELQ_ASK_B3)
        return;
    // The row goes below; the ids stay with us.
    const ov_xml_buchung cur = *found;
    // 5.
    if (buchungen_)
        for (auto &b : buchungen_->BUCHUNGEN_LIST)
            if (ov_journalTiedTo(*b, cur))
                b->DEL = "1";
    // 6. Rows of the tied bookings, the current one last.
    for (bool removed = true; removed;) {
        removed = false;
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = list_->topLevelItem(i);
            const ov_xml_buchung *b = rowRecord(r);
            if (r != row && b && ov_journalTiedTo(*b, cur)) {
                line_.forget(b);
                delete r;
                removed = true;
                break;
            }
        }
    }
    // 7.
    QTreeWidgetItem *below = rowBelow(row);
    line_.forget(found);
    delete row;
    modified_ = true;
    // 8.
    if (skontoBuchungen())
        return; // told by the discount run
    // 9.
    if (syncXMLData(nullptr, true)) {
        kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVBuchungen::onDeleteBuchung"));
        kelq_ovTellFailed(KEL_LOC_FN("kelqOVBuchungen::onDeleteBuchung"),
                          "Das Löschen der Buchung wurde nicht gespeichert",
                          "die Buchungsdatei enthält sie weiter");
        return;
    }
    // 10.
    if (below)
        list_->selectItem(below);
    onTotal();
    sortRows(journalSortColumn());
}

void kelqOVBuchungen::onContextMenu(const QPoint &pos)
{
    // 1.
    QTreeWidgetItem *item = list_->itemAt(pos);
    if (!item || !rowRecord(item))
        return;
    const int column = list_->columnAt(pos.x());
    // 2.-6. The state stays until the next opening: a hidden entry's key
    // stays inert too.
    contextActions_[CtxGegen]->setVisible(!isKontoJournalRow(item));
    contextActions_[CtxStdText]->setVisible(column == OVJ_COL_TEXT);
    QTreeWidgetItem *above = rowAbove(item);
    contextActions_[CtxUp]->setVisible(above && sameDate(above, item));
    QTreeWidgetItem *below = rowBelow(item);
    const int count = list_->topLevelItemCount();
    contextActions_[CtxDown]->setVisible(below && below != list_->topLevelItem(count - 1) && sameDate(below, item));
    contextActions_[CtxDelete]->setVisible(true);
    contextActions_[CtxDup]->setVisible(true);
    // 7.
    contextMenu_->exec(list_->viewport()->mapToGlobal(pos));
}

void kelqOVBuchungen::onDupBuchung()
{
    // 1.
    QTreeWidgetItem *row = list_->currentItem();
    QTreeWidgetItem *above = row ? rowAbove(row) : nullptr;
    if (!above)
        return;
    // 2.
    const int i = focusedField();
    if (i >= OVJ_FIELDS || !isFieldEditable(entryFields_[static_cast<size_t>(i)]))
        return;
    // The fields the row above gives, from its values.
    const ovJournalFields src = line_.fieldsOf(rowRecord(above));
    // 3.
    if (i == OVJ_TEXT) {
        textBox_->setEditText(src[OVJ_TEXT]);
        updateItem(textEdit_);
        return;
    }
    // 4. An amount or discount the row above lacks keeps the field's value.
    const bool keepsWhenEmpty = i == OVJ_SKONTO || i == OVJ_SOLL || i == OVJ_HABEN;
    if (!(keepsWhenEmpty && src[static_cast<size_t>(i)].isEmpty()))
        setFieldText(i, src[static_cast<size_t>(i)]);
    // 5.
    kelQOVLineEdit *field = lineFields_[static_cast<size_t>(i)];
    updateItem(field);
    // 6. "Korrekturen" completes the row from its Konto field as Return
    // does there, with its check first; the commit has moved on already, so
    // no Return follows for the next row.
    if (i == OVJ_KONTO && line_.journal().korrekturen) {
        if (!keyGoesOn(field))
            return;
        commit(false);
        field->setFocus();
        return;
    }
    // 7.
    field->emitReturnPressed();
}
