// Saving the journal: the one writer of "buchungen.xml" (a finished row with
// its counter-booking into a rebuilt document), the commit of a row, and
// closing with its completeness check and backup copy.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "base/kel_atomic_file.h"
#include "base/kel_cp.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_time.h"
#include "journal/ov_journal_document.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

bool present(const kel_xml2_str &s)
{
    return s && !s->empty();
}

} // namespace

int kelqOVBuchungen::nextSeq(const char *) const
{
    return buchungen_ ? seqKeep_.next(*buchungen_) : list_->topLevelItemCount();
}

void kelqOVBuchungen::updateCounts()
{
    countLabel_->setText(QString::number(buchungen_ ? ov_journalBookingCount(*buchungen_) : 0));
    uncheckedLabel_->setText(QString::number(buchungen_ ? ov_journalUncheckedCount(*buchungen_) : 0));
    // The counts and the figures share the panel's width.
    placeTotals();
}

int kelqOVBuchungen::syncXMLData(kelQOVListViewItem *row, bool counter)
{
    // 1. Views that cannot be edited write nothing and report success.
    if ((readOnly_ && chooserText() != QLatin1String(OVJ_KORREKTUREN)) || showsNichtEditierbar())
        return 0;
    // A period without bookings file gets one with its first booking, not
    // by merely opening and closing the journal.
    if (!row && !buchungen_)
        return 0;
    // 2.
    WaitCursor wait;
    lastBID_.reset();

    // 3. The row's record; a new row's record is attached only once the
    // file holds it.
    std::unique_ptr<ov_xml_buchung> fresh;
    ov_xml_buchung *rec = row ? rowRecord(row) : nullptr;
    const bool newRow = row && !rec;
    const ovJournalRow texts = rowTexts(row);
    // Taken up also for an edit: the bookings appended since the last write
    // (a counter-booking, discount bookings) are counted before any leaves.
    const int next = nextSeq(nullptr);
    const int seq = newRow ? next : 0;
    if (newRow) {
        fresh = ov_xml_buchung_new();
        fresh->JID = ov_journalKey(journal_).toStdString();
        fresh->SEQ = QString::asprintf("%s/%08d", fresh->JID->c_str(), seq).toStdString();
        fresh->BID = ov_journalNewBid();
        if (checkMode_ != 0)
            fresh->PRF = "2";
        rec = fresh.get();
    }
    if (row)
        ov_journalFillRecord(*rec, texts);

    // 4. The counter-booking.
    std::unique_ptr<ov_xml_buchung> mirror;
    if (row && counter && !present(rec->SID)) {
        mirror = ov_journalMirror(*rec, texts, isKontoJournal(), gegenStKz_, gegenKST_);
        const bool own = isKontoJournal() || (isPersonenJournal() && journal_ != QLatin1String(OVJ_KUNDEN) &&
                                              journal_ != QLatin1String(OVJ_LIEFERANTEN));
        mirror->JID = ov_journalMirrorJid(*mirror, *rec, own);
        if (newRow) {
            mirror->BID = ov_journalNewBid();
            rec->GID = mirror->BID;
            mirror->GID = rec->BID;
            mirror->SEQ = QString::asprintf("%s/%08d", mirror->JID.value_or("").c_str(), seq + 1).toStdString();
        } else if (const ov_xml_buchung *partner = storedByBid(rec->GID)) {
            ov_journalMirrorOntoPartner(*mirror, *partner);
        } else {
            mirror.reset();
        }
    }

    // 5, 6. The new document takes the stored bookings over (deleted ones
    // stay behind); on a failed write they go back where they were.
    std::unique_ptr<ov_xml_buchungen> empty;
    ov_xml_buchungen &old = buchungen_ ? *buchungen_ : *(empty = ov_xml_buchungen_new());
    auto doc = ov_xml_buchungen_new();
    constexpr size_t copied = static_cast<size_t>(-1);
    std::vector<size_t> from;
    doc->BUCHUNGEN_LIST.reserve(old.BUCHUNGEN_LIST.size() + 2);
    from.reserve(old.BUCHUNGEN_LIST.size() + 2);
    // The places of the bookings this write may have changed (the row's,
    // its counter-booking's, and its partner's, which the line's fields
    // change in the document itself) and whether any booking was left out:
    // the journal chooser follows them without reading the others.
    std::vector<size_t> written;
    bool leftOut = false;
    // The next running number of the new document, from the old one's.
    ovJournalSeqKeep kept = seqKeep_;
    for (size_t i = 0; i < old.BUCHUNGEN_LIST.size(); ++i) {
        auto &b = old.BUCHUNGEN_LIST[i];
        if (present(b->DEL)) {
            kept.gone(b->SEQ);
            leftOut = true;
            continue;
        }
        if ((!newRow && rec && (ov_journalIdEqual(b->BID, rec->BID) || ov_journalIdEqual(b->BID, rec->GID))) ||
            (!carriedBids_.empty() && b->BID &&
             std::find(carriedBids_.begin(), carriedBids_.end(), *b->BID) != carriedBids_.end()))
            written.push_back(doc->BUCHUNGEN_LIST.size());
        if (!newRow && rec && ov_journalIdEqual(b->BID, rec->BID)) {
            kept.gone(b->SEQ);
            kept.seen(rec->SEQ);
            doc->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*rec));
            from.push_back(copied);
        } else if (!newRow && mirror && ov_journalIdEqual(b->BID, mirror->BID)) {
            kept.gone(b->SEQ);
            kept.seen(mirror->SEQ);
            written.push_back(doc->BUCHUNGEN_LIST.size());
            doc->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*mirror));
            from.push_back(copied);
        } else {
            doc->BUCHUNGEN_LIST.push_back(std::move(b));
            from.push_back(i);
        }
    }
    const size_t appendedFrom = doc->BUCHUNGEN_LIST.size();
    if (newRow) {
        doc->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*rec));
        if (mirror)
            doc->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*mirror));
    }
    kept.moveTo(*doc, appendedFrom);
    // 7, 8.
    ov_journalComputeSums(*doc);
    for (const auto &e : einstellungen_->EINSTELLUNGEN_LIST)
        doc->EINSTELLUNGEN_LIST.push_back(std::make_unique<ov_xml_einstellung>(*e));
    doc->JID = ov_journalKey(journal_).toStdString();
    if (old.KEL_XML2_MAIN)
        doc->KEL_XML2_MAIN = std::make_unique<kel_xml2_cel_main>(*old.KEL_XML2_MAIN);

    // 9.
    if (ov_xml_buchungen_write(doc.get(), bookingsPath().toStdString(), dataKey(), kelqApp->errorStack())) {
        for (size_t j = 0; j < from.size(); ++j)
            if (from[j] != copied)
                old.BUCHUNGEN_LIST[from[j]] = std::move(doc->BUCHUNGEN_LIST[j]);
        kelq_errPush("%s: ov_xml_buchungen_write() All fails", KEL_LOC_FN("kelqOVBuchungen::syncXMLData"));
        return 1;
    }

    // 10. A write without a row wrote what others changed in the document
    // itself (deletes, the discount run): the chooser counts again.
    const bool chooserKept = row && !leftOut && chooserTally_.checkMode == checkMode_ &&
                             ov_journalChooserApply(chooserTally_, buchungen_.get(), *doc, written);
    if (!chooserKept)
        chooserTally_.doc = nullptr;
    carriedBids_.clear();
    buchungen_ = std::move(doc);
    seqKeep_ = kept;
    rememberFileStamp();
    // The row is stored as it stands: nothing of it is held back any more.
    if (row && !newRow && pendingBid_ && ov_journalIdEqual(pendingBid_, rec->BID)) {
        pendingBid_.reset();
        pendingFields_.clear();
    }
    if (newRow) {
        row->setText(OVJ_COL_KEY, QString::fromStdString(*fresh->SEQ));
        attachRecord(row, fresh.release());
        if (mirror)
            lastBID_ = mirror->BID;
    }
    kontoNewAsked_ = false;
    gkontoNewAsked_ = false;
    // The save on the way to closing leaves the view as it stands: each of
    // its refreshes reads every booking, and nobody sees the window again
    // unless the close is refused (refreshStaleView then).
    if (closingSave_ && !row) {
        viewStale_ = true;
        return 0;
    }
    refreshAfterWrite(row);
    return 0;
}

void kelqOVBuchungen::noteCarried(const ov_xml_buchung *stored, const ov_xml_buchung *partner)
{
    for (const ov_xml_buchung *b : {stored, partner})
        if (b && b->BID && !b->BID->empty())
            carriedBids_.push_back(*b->BID);
}

void kelqOVBuchungen::refreshAfterWrite(QTreeWidgetItem *row)
{
    viewStale_ = false;
    // The chooser from the bookings the write brought, unless it has to
    // count them all again.
    if (buchungen_ && chooserTally_.doc == buchungen_.get() &&
        chooserTally_.marks.size() == buchungen_->BUCHUNGEN_LIST.size())
        fillJournalBox(ov_journalChooserEntries(chooserTally_, lookups()));
    else
        loadJournal();
    // The row to its place before the running balance, which needs the
    // date order.
    placeRow(row);
    if (isKontoJournal())
        updateSaldo();
    updateCounts();
    // "Gesamt" is the file's: it follows every write (the discount run's
    // too, which comes after the commit's own refresh of the panel).
    showPeriodTotals();
    // A booking wider than any before (a journal opened empty) widens its
    // columns: the window grows with them, as it does when it opens.
    fitWidthToColumns();
}

void kelqOVBuchungen::refreshStaleView()
{
    if (viewStale_)
        refreshAfterWrite(nullptr);
}

bool kelqOVBuchungen::commit(bool force)
{
    // 1.
    if (readOnly_ && chooserText() != QLatin1String(OVJ_KORREKTUREN))
        return false;
    // 2.
    auto *row = dynamic_cast<kelQOVListViewItem *>(list_->currentItem());
    if (!row)
        return false;
    const ov_xml_buchung *rec = rowRecord(row);
    const bool existing = rec != nullptr;
    // A view that writes nothing takes no new booking either; nor does a
    // closed period, whose entry line could never complete one.
    if (!existing && (readOnly_ || showsNichtEditierbar()))
        return false;
    if (existing)
        carryToPartner(row);
    // 3.
    bool counter = force;
    if (!force && isKontoJournal())
        counter = !existing || !(rec->JID && ov_journalIsNamedJid(*rec->JID));
    if (syncXMLData(row, counter)) {
        kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVBuchungen::commit"));
        kelq_ovTellFailed(KEL_LOC_FN("kelqOVBuchungen::commit"),
                          existing ? "Die Änderung der Buchung wurde nicht gespeichert"
                                   : "Die Buchung wurde nicht gespeichert",
                          "sie steht weiter in der Eingabezeile");
        return false;
    }
    // 4. The counter-booking the writer has just made, as a row of its own.
    if (force && lastBID_) {
        if (const ov_xml_buchung *b = storedByBid(lastBID_)) {
            ovJournalRow t = ov_journalRowTexts(*b, &b->STKZ, journal_ == QLatin1String(OVJ_KORREKTUREN), module(2));
            kelQOVListViewItem *added = makeRow(t, new ov_xml_buchung(*b));
            list_->insertTopLevelItem(std::max(0, list_->topLevelItemCount() - 1), added);
            list_->selectItem(added);
            placeRow(added);
            sortRows(journalSortColumn());
        }
    }
    // 5.
    onTotal();
    // 6.
    if (!existing) {
        kelQOVListViewItem *entry = makeEntryRow();
        list_->addTopLevelItem(entry);
        list_->selectItem(entry);
        sortRows(journalSortColumn());
    } else {
        if (QTreeWidgetItem *below = rowBelow(row))
            list_->selectItem(below);
        sortRows(journalSortColumn());
    }
    // 7.
    QTreeWidgetItem *current = list_->currentItem();
    if (current && !rowRecord(current))
        if (QTreeWidgetItem *above = rowAbove(current))
            for (int i = 0; i < OVJ_FIELDS; ++i)
                duplicate(entryFields_[static_cast<size_t>(i)], above, i);
    noteFilledLine();
    // 8. The row is stored; a failed discount run is told by the run itself.
    if (skontoBuchungen())
        return true;
    // 9.
    focusFirstEditable();
    return true;
}

std::vector<int> kelqOVBuchungen::uncarriedFields(QTreeWidgetItem *row) const
{
    const ov_xml_buchung *rec = rowRecord(row);
    const ov_xml_buchung *stored = rec ? storedBooking(*rec) : nullptr;
    if (!stored)
        return {};
    // What a commit stores against what is stored.
    ov_xml_buchung now(*stored);
    ov_journalFillRecord(now, rowTexts(row));
    std::vector<int> fields;
    if (now.DATUM != stored->DATUM)
        fields.push_back(OVJ_TAG);
    if (now.GKONTO != stored->GKONTO)
        fields.push_back(OVJ_KONTO);
    if (now.SH != stored->SH || now.BETRAG != stored->BETRAG)
        fields.push_back(now.SH == "H" ? OVJ_SOLL : OVJ_HABEN);
    if (now.KONTO != stored->KONTO)
        fields.push_back(OVJ_GKONTO);
    if (now.STAT2 != stored->STAT2)
        fields.push_back(OVJ_KST);
    if (now.BELEG != stored->BELEG)
        fields.push_back(OVJ_BELEG);
    if (now.TEXT != stored->TEXT)
        fields.push_back(OVJ_TEXT);
    return fields;
}

void kelqOVBuchungen::carryToPartner(QTreeWidgetItem *row)
{
    // The writer's mirror keeps the counter-booking's own Beleg, text and
    // cost centre, and a booking of "Kunden", "Lieferanten" or
    // "Umbuchungen" gets no mirror at all: a change no left field carried
    // would reach only one of the two.
    const ov_xml_buchung *rec = rowRecord(row);
    if (!rec || !isKontoJournal() || !storedByBid(rec->GID))
        return;
    for (int f : uncarriedFields(row))
        carryField(row, f);
}

// ---------------------------------------------------------------------------
// Closing

bool kelqOVBuchungen::checkComplete()
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        const ov_xml_buchung *b = rowRecord(row);
        if (!b)
            continue;
        const int field = ov_journalIncompleteField(*b);
        if (field < 0)
            continue;
        list_->selectItem(row);
        fieldError(field, "Ungültige Eingabe!");
        return true;
    }
    return false;
}

void kelqOVBuchungen::backupBuchungen()
{
    const QString backup = periodDir() + u'/' + QString::fromLatin1(KEL_DD_JOURNAL_COPIES_NAME);
    // The copy is a courtesy: a failure is said, and the window's close
    // goes on, the bookings being stored.
    const kelqFailedWords notMade{"Die Sicherungskopie der Buchungen wurde nicht angelegt",
                                  "die Buchungen sind gespeichert und das Journal wird geschlossen"};
    kel_el_estack *st = kelqApp->errorStack();
    // Copies of the bookings: for the owner only, like the period itself.
    if (!QFileInfo(backup).isDir() &&
        (kel_io_fault("mkdir", QFile::encodeName(backup).toStdString()) ||
         ::mkdir(QFile::encodeName(backup).constData(), 0700) != 0)) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC_FN("kelqOVBuchungen::backupBuchungen"),
                     QFile::encodeName(backup).constData(), kel_errno_text("mkdir()").c_str());
        kelq_tellFailed(KEL_LOC_FN("kelqOVBuchungen::backupBuchungen"), notMade);
        return;
    }
    const QString source = bookingsPath();
    if (!QFileInfo::exists(source))
        return;
    const QString target =
        backup + u'/' + QString::fromStdString(kel_time_now_str("%Y%m%d_%H%M%S")) + QStringLiteral(".xml");
    if (kel_cp(source.toUtf8().constData(), target.toUtf8().constData(), st))
        kelq_tellFailed(KEL_LOC_FN("kelqOVBuchungen::backupBuchungen"), notMade);
}

// ---------------------------------------------------------------------------
// A line typed and not stored, on the way to closing

void kelqOVBuchungen::noteFilledLine()
{
    filledLine_ = fieldTexts();
}

bool kelqOVBuchungen::lineTyped() const
{
    if (readOnly_ || showsNichtEditierbar())
        return false;
    QTreeWidgetItem *row = list_->currentItem();
    const ov_xml_buchung *rec = rowRecord(row);
    // A stored booking's fields are carried as they are left; check mode
    // has the checker type its booking again into emptied fields.
    if (rec && !(checkMode_ == 1 && ov_journalUnchecked(*rec)))
        return false;
    // Fields the user cannot type into (the journal's own account) are the
    // program's whatever they hold.
    const ovJournalFields now = fieldTexts();
    for (size_t i = 0; i < now.size(); ++i) {
        const kelQLineEdit *f = i == OVJ_TEXT ? textEdit_ : lineFields_[i];
        if (f->isReadOnly() || (i != OVJ_TEXT && f->isHidden()))
            continue;
        if (!now[i].isEmpty() && now[i] != filledLine_[i])
            return true;
    }
    return false;
}

bool kelqOVBuchungen::settleTypedRow()
{
    if (!lineTyped())
        return true;
    // The line may be the remains of keys typed on past a box, or half
    // checked: stored only when the user says so.
    const int answer = kelq_askBox("&Speichern", "&Verwerfen", "&Abbrechen", 3, "%s",
                                   "Die Buchung in der Eingabezeile ist noch nicht gespeichert.\n"
                                   "Soll sie gespeichert werden?");
    if (answer == KELQ_ASK_B2)
        return true;
    if (answer != KELQ_ASK_B1)
        return false;
    // Stored as Return in the text stores it, checks and all; the field
    // being typed in is taken as if it had been left.
    const int at = focusedField();
    if (checkMode_ != 1 && at >= 0 && at < OVJ_TEXT) {
        formatField(lineFields_[static_cast<size_t>(at)]);
        updateItem(lineFields_[static_cast<size_t>(at)]);
    }
    return returnIn(OVJ_TEXT);
}

bool kelqOVBuchungen::saveForClose(const char *where)
{
    if (!settleTypedRow())
        return false;
    if (checkComplete())
        return false;
    closingSave_ = true;
    // The discount run tells its own failure.
    const bool discountFailed = skontoBuchungen() != 0;
    const bool saveFailed = !discountFailed && syncXMLData(nullptr, true);
    closingSave_ = false;
    if (discountFailed || saveFailed) {
        if (saveFailed)
            kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN(where));
        // The window stays; the discount run's save may have gone through,
        // and the view shows what the file now holds.
        refreshStaleView();
        if (saveFailed)
            tellCloseSaveFailed(KEL_LOC_FN(where));
        return false;
    }
    backupBuchungen();
    return true;
}

void kelqOVBuchungen::tellCloseSaveFailed(const char *where)
{
    kelq_ovTellFailed(where, "Das Journal wurde nicht gespeichert und nicht geschlossen",
                      "es bleibt mit allen Buchungen offen");
}

void kelqOVBuchungen::complete()
{
    if (!saveForClose("kelqOVBuchungen::complete"))
        return;
    // The close handler would save and copy the same document once more:
    // two full writes of the file and a second copy in the backups, which
    // every company backup then carries.
    savedForClose_ = true;
    if (!close())
        refreshStaleView();
    savedForClose_ = false;
}

void kelqOVBuchungen::closeEvent(QCloseEvent *e)
{
    // A window rejected at its start has nothing to save and has reported
    // its end already.
    if (rejected_ || closedSent_) {
        e->accept();
        return;
    }
    // After complete() nothing has run since it checked, booked and saved
    // the document and copied the file.
    if (!savedForClose_ && !saveForClose("kelqOVBuchungen::closeEvent")) {
        e->ignore();
        return;
    }
    closedSent_ = true;
    kelQDialog::closeEvent(e);
    if (!e->isAccepted()) {
        closedSent_ = false;
        refreshStaleView();
    }
}
