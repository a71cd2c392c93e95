// Saving the journal: the one writer of "buchungen.xml" (a finished row with
// its counter-booking into a rebuilt document), the commit of a row, and
// closing with its completeness check and backup copy.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_time.h"
#include "datafiles/ov_buchungen_facts.h"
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
#include <unordered_map>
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

    // 3, 4. The row's booking and its counter-booking, made by the line from
    // its values: a copy of the booking the row shows, or a new one, which
    // the row takes only once the file holds it.
    ov_xml_buchung *shown = row ? rowRecord(row) : nullptr;
    const bool newRow = row && !shown;
    // Taken up also for an edit: the bookings appended since the last write
    // (a counter-booking, discount bookings) are counted before any leaves.
    const int next = nextSeq(nullptr);
    ovJournalCommit made;
    if (row)
        made = line_.commit(shown, shown ? storedByBid(shown->GID) : nullptr, newRow ? next : 0, counter);
    const ov_xml_buchung *rec = made.booking.get();
    const ov_xml_buchung *mirror = made.mirror.get();
    const kel_xml2_str mirrorBid = mirror ? mirror->BID : kel_xml2_str();

    // 5, 6. The new document takes the stored bookings over (deleted ones
    // stay behind); on a failed write they go back where they were.
    std::unique_ptr<ov_xml_buchungen> empty;
    ov_xml_buchungen &old = buchungen_ ? *buchungen_ : *(empty = ov_xml_buchungen_new());
    auto doc = ov_xml_buchungen_new();
    constexpr size_t copied = static_cast<size_t>(-1);
    // For each booking of the new document its place in the old one, or
    // copied for the copies of the row's booking and its counter-booking.
    std::vector<size_t> from;
    // The stored bookings those copies replace, by the copy's place: a
    // booking keeps its place in memory, and with it every row that shows
    // it, and takes the copy's values once the file holds them.
    std::vector<std::pair<size_t, size_t>> replaced;
    doc->BUCHUNGEN_LIST.reserve(old.BUCHUNGEN_LIST.size() + 2);
    from.reserve(old.BUCHUNGEN_LIST.size() + 2);
    // The places of the bookings this write may have changed (the row's,
    // its counter-booking's, and its partner's, which the line's fields
    // change in the document itself) and whether any booking was left out:
    // the journal chooser follows them without reading the others.
    std::vector<size_t> written;
    std::vector<size_t> leftBehind;
    // The next running number of the new document, from the old one's.
    ovJournalSeqKeep kept = seqKeep_;
    for (size_t i = 0; i < old.BUCHUNGEN_LIST.size(); ++i) {
        auto &b = old.BUCHUNGEN_LIST[i];
        if (present(b->DEL)) {
            kept.gone(b->SEQ);
            leftBehind.push_back(i);
            continue;
        }
        if ((!newRow && rec && (ov_journalIdEqual(b->BID, rec->BID) || ov_journalIdEqual(b->BID, rec->GID))) ||
            (!carriedBids_.empty() && b->BID &&
             std::find(carriedBids_.begin(), carriedBids_.end(), *b->BID) != carriedBids_.end()))
            written.push_back(doc->BUCHUNGEN_LIST.size());
        if (!newRow && rec && ov_journalIdEqual(b->BID, rec->BID)) {
            kept.gone(b->SEQ);
            kept.seen(rec->SEQ);
            replaced.emplace_back(doc->BUCHUNGEN_LIST.size(), i);
            doc->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*rec));
            from.push_back(copied);
        } else if (!newRow && mirror && ov_journalIdEqual(b->BID, mirror->BID)) {
            kept.gone(b->SEQ);
            kept.seen(mirror->SEQ);
            written.push_back(doc->BUCHUNGEN_LIST.size());
            replaced.emplace_back(doc->BUCHUNGEN_LIST.size(), i);
            doc->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*mirror));
            from.push_back(copied);
        } else {
            doc->BUCHUNGEN_LIST.push_back(std::move(b));
            from.push_back(i);
        }
    }
    const size_t appendedFrom = doc->BUCHUNGEN_LIST.size();
    if (newRow) {
        doc->BUCHUNGEN_LIST.push_back(std::move(made.booking));
        if (made.mirror)
            doc->BUCHUNGEN_LIST.push_back(std::move(made.mirror));
    }
    kept.moveTo(*doc, appendedFrom);
    // 7, 8.
    ov_journalComputeSums(*doc);
    for (const auto &e : einstellungen_->EINSTELLUNGEN_LIST)
        doc->EINSTELLUNGEN_LIST.push_back(std::make_unique<ov_xml_einstellung>(*e));
    doc->JID = ov_journalKey(journal_).toStdString();
    if (old.KEL_XML2_MAIN)
        doc->KEL_XML2_MAIN = std::make_unique<kel_xml2_cel_main>(*old.KEL_XML2_MAIN);

    const auto giveBack = [&] {
        for (size_t j = 0; j < from.size(); ++j)
            if (from[j] != copied)
                old.BUCHUNGEN_LIST[from[j]] = std::move(doc->BUCHUNGEN_LIST[j]);
    };
    // A save of no row whose document the file holds already (a close with
    // nothing changed since the last read or write) writes nothing: the
    // rewrite would differ only in the time of the write and the cipher's
    // vectors, and that time stays the one the bookings were last changed.
    const std::string path = bookingsPath().toStdString();
    std::optional<kel_xml2_digest> digest;
    if (!row && saved_.holds(path, *doc, &digest)) {
        giveBack();
        return 0;
    }

    // 9.
    if (ov_xml_buchungen_write(doc.get(), path, dataKey(), kelqApp->errorStack())) {
        giveBack();
        kelq_errPush("%s: ov_xml_buchungen_write() All fails", KEL_LOC_FN("kelqOVBuchungen::syncXMLData"));
        return 1;
    }
    saved_.note(digest ? digest : ov_journalDigest(*doc), ov_journalFileId(path));

    // 10. The replaced bookings take their new values in their places.
    std::vector<const ov_xml_buchung *> changed;
    for (const auto &[j, i] : replaced) {
        *old.BUCHUNGEN_LIST[i] = std::move(*doc->BUCHUNGEN_LIST[j]);
        doc->BUCHUNGEN_LIST[j] = std::move(old.BUCHUNGEN_LIST[i]);
        changed.push_back(doc->BUCHUNGEN_LIST[j].get());
    }
    // Bookings left out of the file go with the old document, unless a row
    // still shows one: that row keeps it.
    if (!leftBehind.empty())
        keepLeftBehind(old, leftBehind);
    // A write without a row wrote what others changed in the document
    // itself (deletes, the discount run): the chooser counts again.
    const bool chooserKept = row && leftBehind.empty() && chooserTally_.checkMode == checkMode_ &&
                             ov_journalChooserApply(chooserTally_, buchungen_.get(), *doc, written);
    if (!chooserKept)
        chooserTally_.doc = nullptr;
    carriedBids_.clear();
    buchungen_ = std::move(doc);
    seqKeep_ = kept;
    rememberFileStamp();
    if (row) {
        // The row is stored as it stands: nothing of it is held back any
        // more. It goes on showing the values the line gave it.
        const ov_xml_buchung *stored = newRow ? buchungen_->BUCHUNGEN_LIST[appendedFrom].get() : shown;
        if (!newRow && line_.heldFor() == shown)
            line_.release();
        if (newRow) {
            line_.stored(stored);
            row->setText(OVJ_COL_KEY, QString::fromStdString(*stored->SEQ));
            row->setUserdata(const_cast<ov_xml_buchung *>(stored), nullptr);
            if (mirrorBid)
                lastBID_ = mirrorBid;
        }
    }
    refreshRows(changed);
    line_.forgetAsked();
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

void kelqOVBuchungen::keepLeftBehind(ov_xml_buchungen &old, const std::vector<size_t> &leftBehind)
{
    std::unordered_map<const ov_xml_buchung *, size_t> at;
    for (size_t i : leftBehind)
        at.emplace(old.BUCHUNGEN_LIST[i].get(), i);
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        kelQOVListViewItem *row = kelq_ovRow(list_->topLevelItem(r));
        const auto it = row ? at.find(static_cast<const ov_xml_buchung *>(row->userdata())) : at.end();
        if (it == at.end() || !old.BUCHUNGEN_LIST[it->second])
            continue;
        attachRecord(row, old.BUCHUNGEN_LIST[it->second].release());
    }
    for (size_t i : leftBehind)
        if (const ov_xml_buchung *gone = old.BUCHUNGEN_LIST[i].get())
            line_.forget(gone);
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
        if (ov_xml_buchung *b = storedByBid(lastBID_)) {
            kelQOVListViewItem *added = makeBookingRow(b, b->STKZ);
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
    line_.noteShown();
    // 8. The row is stored; a failed discount run is told by the run itself.
    if (skontoBuchungen())
        return true;
    // 9.
    focusFirstEditable();
    return true;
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
    followCurrentRow();
    for (int f : line_.uncarried(*rec))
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
    // The bookings file is only ever replaced, never written into, so a
    // second name of it keeps these bytes once the next write has replaced
    // it: no copy of a period's bookings in every close.
    if (ov_buchungen_keep_copy(source.toStdString(), target.toStdString(), st))
        kelq_tellFailed(KEL_LOC_FN("kelqOVBuchungen::backupBuchungen"), notMade);
}

// ---------------------------------------------------------------------------
// A line typed and not stored, on the way to closing

bool kelqOVBuchungen::lineTyped() const
{
    if (readOnly_ || showsNichtEditierbar())
        return false;
    const ov_xml_buchung *rec = rowRecord(list_->currentItem());
    // A stored booking's fields are carried as they are left; check mode
    // has the checker type its booking again into emptied fields.
    if (rec && !(checkMode_ == 1 && ov_journalUnchecked(*rec)))
        return false;
    // Fields the user cannot type into (the journal's own account) are the
    // program's whatever they hold.
    ovJournalLine::ovFieldMask typeable{};
    for (int i = 0; i < OVJ_FIELDS; ++i) {
        const kelQLineEdit *f = i == OVJ_TEXT ? textEdit_ : lineFields_[static_cast<size_t>(i)];
        typeable[static_cast<size_t>(i)] = !f->isReadOnly() && (i == OVJ_TEXT || !f->isHidden());
    }
    return line_.anyTyped(typeable);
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
    // Stored with the checks and the commit of Return in the text; the
    // field being typed in is taken as if it had been left.
    return storeLine(focusedField());
}

bool kelqOVBuchungen::storeLine(int field)
{
    if (checkMode_ != 1 && field >= 0 && field < OVJ_TEXT) {
        formatField(lineFields_[static_cast<size_t>(field)]);
        updateItem(lineFields_[static_cast<size_t>(field)]);
    }
    if (checkMode_ == 1 && rowRecord(list_->currentItem())) {
        // The fields the checker left empty show the row's values first.
        followCurrentRow();
        ovJournalLine::ovFieldMask shown{};
        for (int i = 0; i < OVJ_TEXT; ++i)
            shown[static_cast<size_t>(i)] = !lineFields_[static_cast<size_t>(i)]->isHidden();
        const ovJournalFields f = line_.withRowInEmptyFields(shown);
        for (int i = 0; i < OVJ_TEXT; ++i)
            setFieldText(i, f[static_cast<size_t>(i)]);
    }
    if (fieldText(OVJ_SOLL).isEmpty() && fieldText(OVJ_HABEN).isEmpty()) {
        focusField(OVJ_SOLL);
        return false;
    }
    if (!keyGoesOn(nullptr))
        return false;
    updateItem(textEdit_);
    focusField(OVJ_TEXT);
    return commit(false);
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
