// The counter-booking command of the journal (button "Gegenbuchung" and
// F5): the partner shown when there is one, else the dialog's preview and,
// after "Speichern", the pair: a new row is committed with its mirror, a
// stored booking gets its counter-booking in its own journal.
#include "journal/kelq_ov_buchungen.h"

#include "base/kel_err.h"
#include "journal/kelq_ov_gegenbuchung.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_gegen.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QLabel>

#include <memory>

namespace {

// U and KST of the dialog: a decimal number, -1 when empty.
int dialogNumber(const kelQOVLineEdit *f)
{
    if (!f)
        return -1;
    const QString t = f->fieldVal().trimmed();
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    return t.isEmpty() || !ok ? -1 : v;
}

} // namespace

void kelqOVBuchungen::onGegenPressed()
{
    QTreeWidgetItem *row = list_->currentItem();
    ov_xml_buchung *rec = row ? rowRecord(row) : nullptr;
    // 1. Automatic cash-discount bookings follow their source only.
    if (rec && rec->SID && !rec->SID->empty()) {
        kelq_errorBox("Gegenbuchung für Skontobuchung ist nicht erlaubt!");
        return;
    }
    // 2, 3.
    if (!keyGoesOn(nullptr))
        return;
    updateItem(textEdit_);
    line_.setCounterKeys(-1, -1);

    // 4. A partner in the list needs no dialog.
    QTreeWidgetItem *partnerRow = nullptr;
    if (rec)
        for (int i = 0; i < list_->topLevelItemCount() && !partnerRow; ++i) {
            QTreeWidgetItem *r = list_->topLevelItem(i);
            const ov_xml_buchung *b = rowRecord(r);
            if (r != row && b && ov_journalIsPartner(*b, *rec))
                partnerRow = r;
        }
    // A counter-booking stored in another journal: nothing is made, and
    // the dialog shows what it holds.
    const ov_xml_buchung *storedPartner = nullptr;
    if (rec && !partnerRow && buchungen_ && rec->GID && !rec->GID->empty())
        for (const auto &b : buchungen_->BUCHUNGEN_LIST)
            if (!storedPartner && b->BID && b->GID && ov_journalIsPartner(*b, *rec))
                storedPartner = b.get();
    // What the dialog's U and KST can reach: a counter-booking made now
    // from a stored booking, or a new row's mirror outside the account
    // journals (there it takes the row's own tax key and cost centre).
    const bool keysReach = rec ? rec->BID && !rec->BID->empty() && !storedPartner : !isKontoJournal();
    if (!partnerRow) {
        // 5.
        auto dialog = std::make_unique<kelqOVGegenbuchung>(mainWindow_, this);
        if (!dialog->isOk()) {
            kelq_errPush("%s: new kelqOVGegenbuchung() fails", KEL_LOC_FN("kelqOVBuchungen::onGegenPressed"));
            kelq_failed(KEL_LOC_FN("kelqOVBuchungen::onGegenPressed"));
            return;
        }
        // 6. Already as the counter-booking: accounts and sides exchanged.
        const ovJournalFields &f = line_.fields();
        const bool mod2 = module(2);
        auto set = [](kelQOVLineEdit *e, const QString &t) { e->setFieldVal(t.toUtf8().constData()); };
        set(dialog->dayField(), f[OVJ_TAG]);
        set(dialog->monthField(), f[OVJ_MONAT]);
        set(dialog->yearField(), f[OVJ_JAHR]);
        set(dialog->kontoField(), f[OVJ_GKONTO_VZ] + f[OVJ_GKONTO] + (mod2 ? f[OVJ_GKONTO_NZ] : QString()));
        set(dialog->gkontoField(), f[OVJ_KONTO_VZ] + f[OVJ_KONTO] + (mod2 ? f[OVJ_KONTO_NZ] : QString()));
        set(dialog->sollField(), ov_journalColumnText(OVJ_HABEN, f, mod2).value_or(QString()));
        set(dialog->habenField(), ov_journalColumnText(OVJ_SOLL, f, mod2).value_or(QString()));
        set(dialog->belegField(), f[OVJ_BELEG]);
        set(dialog->textField(), textBox_->currentText());
        if (storedPartner) {
            dialog->showFixedKeys(QString::fromStdString(storedPartner->STKZ2.value_or("")),
                                  QString::fromStdString(storedPartner->STAT2.value_or("")));
        } else if (!keysReach) {
            // The mirror of the row: a general-ledger journal's carries no
            // tax key.
            const bool ledger = ov_journalKey(journal_).startsWith(QLatin1Char('0'));
            dialog->showFixedKeys(ledger ? QString() : f[OVJ_STKZ], f[OVJ_KST]);
        }
        // 7.
        if (dialog->exec() != 1)
            return;
        if (keysReach) {
            line_.setCounterKeys(dialogNumber(dialog->uField()), dialogNumber(dialog->kstField()));
        }
        dialog.reset();
        row = list_->currentItem();
        rec = row ? rowRecord(row) : nullptr;
    }

    if (!rec || !rec->BID || rec->BID->empty()) {
        // 8. A new row is saved together with its mirror.
        commit(true);
    } else if (partnerRow) {
        // 9.1
        list_->selectItem(partnerRow);
    } else {
        // 9.2 A partner stored elsewhere: nothing to make.
        if (!storedPartner) {
            // 9.3
            ov_xml_buchung *stored = storedBooking(*rec);
            if (!stored) {
                kelq_errorBox("Gegenbuchung kann nicht erstellt werden!");
                return;
            }
            // The counter-booking of the booking as the line and the dialog
            // show it: the line's changes are stored with it, or the two
            // would differ in the file.
            followCurrentRow();
            for (int f : line_.uncarried(*rec))
                carryField(row, f);
            if (const ovJournalCell *text = line_.took(rec, OVJ_COL_TEXT))
                stored->TEXT = text->value;
            // 9.4, 9.5
            stored->GID = ov_journalNewBid();
            std::unique_ptr<ov_xml_buchung> n = line_.counterOf(*stored, nextSeq(nullptr));
            rec->GID = stored->GID;
            // 9.6
            kelQOVListViewItem *added = makeBookingRow(n.get(), kel_xml2_str());
            buchungen_->BUCHUNGEN_LIST.push_back(std::move(n));
            refreshRows({stored});
            QTreeWidgetItem *entry = entryRow();
            list_->insertTopLevelItem(entry ? list_->indexOfTopLevelItem(entry) : list_->topLevelItemCount(), added);
            list_->selectItem(added);
            commit(false);
        }
    }
    // 10.
    if (buchungen_)
        updateCounts();
}
