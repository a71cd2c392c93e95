// The journal's key commands and row commands: the accelerator ids, moving
// the current row, F2 between Soll and Haben, Escape on an empty row, a
// press on the list, one amount side clearing the other, the selection of
// the GKonto fields, and the slots nothing reaches.
#include "journal/kelq_ov_buchungen.h"

#include "journal/kelq_ov_booking_row.h"
#include "journal/ov_journal_gegen.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

void kelqOVBuchungen::onKeyPressed(int id)
{
    switch (id) {
    case 1:
        moveCurrent(-1);
        break;
    case 2:
        moveCurrent(1);
        break;
    case 3:
        movePage(-1);
        break;
    case 4:
        movePage(1);
        break;
    case 5:
        movePage(-2);
        break;
    case 6:
        movePage(2);
        break;
    case 7:
        switchSH();
        break;
    case 8:
        removeEmptyItem();
        break;
    case 100:
        onDup();
        break;
    case 101:
        onJump();
        break;
    case 102:
        onFindOpen();
        break;
    case 121:
        onMoveUp();
        break;
    case 122:
        onMoveDown();
        break;
    case 123:
        onFindNext();
        break;
    case 124:
        onFindPrev();
        break;
    default:
        break;
    }
}

void kelqOVBuchungen::moveCurrent(int n)
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row)
        return;
    for (int i = 0; i < std::abs(n); ++i) {
        QTreeWidgetItem *next = n > 0 ? rowBelow(row) : rowAbove(row);
        if (!next)
            break;
        row = next;
    }
    list_->selectItem(row);
}

void kelqOVBuchungen::movePage(int how)
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row || !list_->viewport()->isVisible())
        return;
    const int count = list_->topLevelItemCount();
    switch (how) {
    case 1:
    case -1:
        for (int i = 0; i < 20; ++i) {
            QTreeWidgetItem *next = how > 0 ? rowBelow(row) : rowAbove(row);
            if (!next)
                break;
            row = next;
        }
        break;
    case 2:
        row = list_->topLevelItem(count - 1);
        break;
    case -2:
        row = list_->topLevelItem(0);
        break;
    default:
        return;
    }
    list_->selectItem(row);
}

void kelqOVBuchungen::switchSH()
{
    QTreeWidgetItem *row = list_->currentItem();
    kelQOVLineEdit *soll = lineFields_[OVJ_SOLL];
    kelQOVLineEdit *haben = lineFields_[OVJ_HABEN];
    const QString s = soll->fieldVal();
    const QString h = haben->fieldVal();
    ov_xml_buchung *rec = rowRecord(row);
    if (readOnly_ || !row || (s.isEmpty() && h.isEmpty()) || (rec && rec->SID && !rec->SID->empty()))
        return;
    const int had = focusedField();
    {
        // The fields' signals are blocked: the line takes their texts here.
        const QSignalBlocker bs(soll);
        const QSignalBlocker bh(haben);
        soll->setFieldVal("");
        haben->setFieldVal("");
        soll->setFieldVal(h.toUtf8().constData());
        line_.setField(OVJ_SOLL, soll->fieldVal());
        line_.setField(OVJ_HABEN, haben->fieldVal());
        updateItem(soll);
        haben->setFieldVal(s.toUtf8().constData());
        line_.setField(OVJ_HABEN, haben->fieldVal());
        updateItem(haben);
    }
    if (rec && buchungen_) {
        std::vector<const ov_xml_buchung *> inverted = ov_journalTurnSides(*buchungen_, *rec);
        // A row that owns its booking (the document no longer holds it)
        // follows it too.
        if (std::find(inverted.begin(), inverted.end(), rec) == inverted.end())
            rec->SH = rec->SH && *rec->SH == "S" ? "H" : "S";
        if (rec->GID && !rec->GID->empty()) {
            for (int i = 0; i < list_->topLevelItemCount(); ++i) {
                QTreeWidgetItem *other = list_->topLevelItem(i);
                const ov_xml_buchung *o = rowRecord(other);
                if (other != row && o && ov_journalIdEqual(o->BID, rec->GID)) {
                    // The texts the counter-booking's row shows change sides,
                    // and the values the line holds for it.
                    const QString a = kelq_journalRowText(other, OVJ_COL_SOLL);
                    other->setText(OVJ_COL_SOLL, kelq_journalRowText(other, OVJ_COL_HABEN));
                    other->setText(OVJ_COL_HABEN, a);
                    line_.swapAmounts(o);
                    break;
                }
            }
        }
        std::erase(inverted, rec);
        refreshRows(inverted);
    }
    onTotal();
    if (had < OVJ_FIELDS)
        focusField(had);
}

void kelqOVBuchungen::removeEmptyItem()
{
    QTreeWidgetItem *row = list_->currentItem();
    const ov_xml_buchung *rec = rowRecord(row);
    if (!rec)
        return;
    // What the row shows of its booking and of the line's values.
    ovJournalRow shown = line_.shownOf(rec);
    shown[OVJ_COL_KONTO_U] = kelq_journalRowText(row, OVJ_COL_KONTO_U);
    const bool konto = isKontoJournal();
    for (int c = 0; c <= OVJ_COL_BELEG; ++c)
        if (!(konto && c == OVJ_COL_KONTO) && !shown[static_cast<size_t>(c)].isEmpty())
            return;
    onDeleteBuchung();
}

void kelqOVBuchungen::onPressed(QTreeWidgetItem *row, int column)
{
    static constexpr int fields[13] = {OVJ_TAG,   OVJ_SKONTO,    OVJ_SKONTO_U, OVJ_KONTO_VZ, OVJ_KONTO_U,
                                       OVJ_KONTO_KST, OVJ_SOLL,  OVJ_HABEN,    OVJ_GKONTO_VZ, OVJ_STKZ,
                                       OVJ_KST,   OVJ_BELEG,     OVJ_TEXT};
    if (!row || column < 0 || column > 12)
        return;
    focusField(fields[column]);
}

void kelqOVBuchungen::onSHChanged(const QString &text)
{
    kelQOVLineEdit *opposite = sender() == lineFields_[OVJ_SOLL]    ? lineFields_[OVJ_HABEN]
                               : sender() == lineFields_[OVJ_HABEN] ? lineFields_[OVJ_SOLL]
                                                                    : nullptr;
    if (opposite && !text.isEmpty() && !opposite->fieldVal().isEmpty()) {
        opposite->setFieldVal("");
        // The row's amount goes with it: an amount typed on the other side
        // replaces it, and the commit takes the row's amount columns. Check
        // mode writes the row only through Return, after the comparison.
        if (checkMode_ != 1)
            updateItem(opposite);
    }
}

namespace {

// The number field holds a number that reads as 0 (such as 0000).
bool zeroAccount(const QString &text)
{
    return !text.isEmpty() && text.toInt() == 0;
}

void selectQuietly(kelQOVLineEdit *f)
{
    const QSignalBlocker block(f);
    f->selectAll();
}

} // namespace

void kelqOVBuchungen::onKVZFocusIn()
{
    kelQOVLineEdit *f = lineFields_[OVJ_GKONTO_VZ];
    if (f->hasFocus() && zeroAccount(lineFields_[OVJ_GKONTO]->fieldVal()))
        selectQuietly(f);
}

void kelqOVBuchungen::onKTOFocusIn()
{
    kelQOVLineEdit *f = lineFields_[OVJ_GKONTO];
    if (f->hasFocus() && zeroAccount(f->fieldVal()))
        selectQuietly(f);
}

// Slots the window keeps for its slot table; nothing reaches them.
void kelqOVBuchungen::onJumpLeft() {}
void kelqOVBuchungen::onGegenBuchung() {}
void kelqOVBuchungen::onInsertBuchung() {}
void kelqOVBuchungen::onTagesUmsatz() {}
void kelqOVBuchungen::onSteuerChanged() {}
