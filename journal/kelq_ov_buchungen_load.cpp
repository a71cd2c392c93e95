// The journal window's start, the journal chooser, the change of journal
// with the opening of a journal or of one of the two "Alle" views, and the
// loaders that fill the list.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "base/kel_collate.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_slab.h"
#include "base/kel_sort.h"
#include "base/kel_string.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_user.h"
#include "journal/kelq_ov_booking_row.h"
#include "journal/ov_journal_chooser.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_lookups.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <cassert>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace {

const char nichtEditierbar[] = "<b><font color=\"#FF0000\">NICHT EDITIERBAR<font></b>";

} // namespace

// ---------------------------------------------------------------------------
// Small helpers shared by the window's files

QString kelqOVBuchungen::periodDir() const
{
    return mainWindow_ ? mainWindow_->zrPath() : QString();
}

QString kelqOVBuchungen::bookingsPath() const
{
    return periodDir() + u'/' + QString::fromLatin1(OV_BUCHUNGEN_FILE);
}

const char *kelqOVBuchungen::dataKey() const
{
    const ov_xml_key_firma *k = mainWindow_ ? mainWindow_->keyEntry() : nullptr;
    return k && k->DATA_KEY ? k->DATA_KEY->c_str() : "";
}

bool kelqOVBuchungen::periodFinal() const
{
    return mainWindow_ && mainWindow_->isReadyForNewZR(fkn_);
}

bool kelqOVBuchungen::showsNichtEditierbar() const
{
    return infoLabel_->text() == QLatin1String(nichtEditierbar);
}

QString kelqOVBuchungen::chooserText() const
{
    return journalBox_->currentText();
}

kelqOVBuchungen::WaitCursor::WaitCursor()
{
    kelqApp->setWaitCursor(true);
}

kelqOVBuchungen::WaitCursor::~WaitCursor()
{
    kelqApp->setWaitCursor(false);
}

void kelqOVBuchungen::attachRecord(kelQOVListViewItem *row, ov_xml_buchung *record)
{
    row->setUserdata(record, [](void *rec) { ov_xml_buchung_free(static_cast<ov_xml_buchung *>(rec)); });
}

kelQOVListViewItem *kelqOVBuchungen::makeRow(const ovJournalRow &texts, bool heading)
{
    std::vector<QString> t(texts.begin(), texts.end());
    for (QString &s : t)
        if (s.isEmpty())
            s = QString();
    auto *row = new kelQOVListViewItem(list_, t);
    if (heading) {
        row->heading = true;
        row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    return row;
}

kelQOVListViewItem *kelqOVBuchungen::makeEntryRow()
{
    ovJournalRow t;
    t[OVJ_COL_KEY] = QString::fromLatin1(OVJ_ENTRY_KEY);
    return makeRow(t);
}

kelQOVListViewItem *kelqOVBuchungen::makeBookingRow(ov_xml_buchung *record, const kel_xml2_str &partnerStkz2)
{
    auto *row = new kelqOVBookingRow(list_, partnerStkz2, false, line_.journal().korrekturen, module(2));
    row->setUserdata(record, nullptr);
    return row;
}

void kelqOVBuchungen::refreshRows(const std::vector<const ov_xml_buchung *> &records)
{
    if (records.empty())
        return;
    const std::unordered_set<const ov_xml_buchung *> changed(records.begin(), records.end());
    // Most changed bookings are listed nowhere, or in another journal: a
    // pass over the rows' pointers is all it costs then.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        const ov_xml_buchung *b = rowRecord(row);
        if (!b || !changed.count(b))
            continue;
        if (row->type() == kelqOVRowType)
            if (auto *booking = dynamic_cast<kelqOVBookingRow *>(row))
                booking->recordChanged();
    }
}

bool kelqOVBuchungen::isEntryRow(QTreeWidgetItem *row) const
{
    auto *r = kelq_ovRow(row);
    return r && !r->heading && !r->userdata();
}

QTreeWidgetItem *kelqOVBuchungen::entryRow() const
{
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i)
        if (isEntryRow(list_->topLevelItem(i)))
            return list_->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem *kelqOVBuchungen::rowAbove(QTreeWidgetItem *row) const
{
    const int i = row ? list_->indexOfTopLevelItem(row) : -1;
    return i > 0 ? list_->topLevelItem(i - 1) : nullptr;
}

QTreeWidgetItem *kelqOVBuchungen::rowBelow(QTreeWidgetItem *row) const
{
    const int i = row ? list_->indexOfTopLevelItem(row) : -1;
    return i >= 0 && i + 1 < list_->topLevelItemCount() ? list_->topLevelItem(i + 1) : nullptr;
}

ovJournalRow kelqOVBuchungen::rowTexts(QTreeWidgetItem *row, unsigned columns) const
{
    ovJournalRow t;
    if (row)
        for (int c = 0; c < OVJ_COLUMNS; ++c)
            if (columns & (1u << c))
                t[static_cast<size_t>(c)] = kelq_journalRowText(row, c);
    return t;
}

bool kelqOVBuchungen::sameDate(QTreeWidgetItem *a, QTreeWidgetItem *b) const
{
    return line_.cellOf(rowRecord(a), OVJ_COL_DATUM).shown == line_.cellOf(rowRecord(b), OVJ_COL_DATUM).shown;
}

int kelqOVBuchungen::journalSortColumn() const
{
    return isKontoJournal() ? OVJ_COL_SALDO : OVJ_COL_KEY;
}

void kelqOVBuchungen::presortRows(QList<QTreeWidgetItem *> &rows, int column)
{
    // In the view's order, so that the rows added in order leave its sort a
    // check.
    kelq_sortRows(rows, column, true);
}

void kelqOVBuchungen::sortRows(int column, bool ascending)
{
    // The entry row stands last whatever the order. It is kept out of the
    // sort: by date it would come first, and the list would be sorted whole
    // after every change of view only to move it.
    QTreeWidgetItem *entry = entryRow();
    const int at = entry ? list_->indexOfTopLevelItem(entry) : -1;
    if (at < 0) {
        list_->sortOnce(column, ascending);
        return;
    }
    const bool current = list_->currentItem() == entry;
    const QSignalBlocker block(list_);
    list_->takeTopLevelItem(at);
    list_->sortOnce(column, ascending);
    list_->addTopLevelItem(entry);
    if (current)
        list_->setCurrentItem(entry);
}

void kelqOVBuchungen::blockListSignals(bool block)
{
    list_->blockSignals(block);
    list_->header()->blockSignals(block);
}

void kelqOVBuchungen::resetSortMenu()
{
    for (QAction *a : sortActions_)
        a->setIcon(QIcon(a->data().toInt() == OVJ_COL_KEY ? pixSortDown_ : QPixmap()));
}

void kelqOVBuchungen::rejectWindow()
{
    rejected_ = true;
    reject();
    hide();
    if (!closedSent_) {
        closedSent_ = true;
        emit closed();
    }
}

// ---------------------------------------------------------------------------
// Start

void kelqOVBuchungen::init()
{
    // 1.
    layoutEntryText();

    // 2. The field settings.
    einstellungen_->EINSTELLUNGEN_LIST = ov_journalDefaultSettings();
    // 3.
    setColumnText();

    // 4. Only a missing file is an empty journal: one that does not read is
    // never taken for one, or the next save would drop its bookings.
    const QString path = bookingsPath();
    if (QFileInfo::exists(path)) {
        // Taken before reading: a write in between makes it stale, never wrong.
        rememberFileStamp();
        const std::optional<ovJournalFileId> read = ov_journalFileId(path.toStdString());
        {
            const kel_spare_blocks::keep keep(warm_);
            buchungen_ = ov_xml_buchungen_read(path.toStdString(), dataKey(), kelqApp->errorStack());
        }
        // What the file holds, before anything below changes the document.
        if (buchungen_ && ov_journalReadInWrittenForm(*buchungen_, dataKey()))
            saved_.note(*buchungen_, read);
        if (!buchungen_) {
            warm_.release();
            kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN("kelqOVBuchungen::init"));
            kelq_failed(KEL_LOC_FN("kelqOVBuchungen::init"));
            rejectWindow();
            return;
        }
        // Bookings marked deleted (period packs and earlier files bring
        // them) are gone for the journal; the next save leaves them out.
        ov_journalDropDeleted(*buchungen_);
        // Every booking is found by its BID from here on.
        ov_journalAssignMissingBids(*buchungen_);
        seqKeep_.reset(buchungen_.get());
    }

    // 5.
    if (checkMode_ == 1 && (!buchungen_ || ov_journalUncheckedCount(*buchungen_) == 0)) {
        checkMode_ = -1;
        kelq_infoBox("Alle Buchungen sind schon geprüft!");
        // The box gives the front back to the window that was active when
        // it came, which may be the main window still: the journal goes on
        // in front.
        raise();
        activateWindow();
        if (monthTo_ != 0)
            setCaptionFmt("k.e.l. Ovanta - Buchungen %06d / %02d-%02d/%04d", fkn_, monthFrom_, monthTo_, year_);
        else
            setCaptionFmt("k.e.l. Ovanta - Buchungen %06d / %02d/%04d", fkn_, monthFrom_, year_);
    }

    // 6, 7.
    loadJournal();
    bool chosen = false;
    if (const ov_xml_user *u = mainWindow_ ? mainWindow_->user() : nullptr; u && u->LAST_JKONTO) {
        const int at = journalBox_->findText(QString::fromStdString(*u->LAST_JKONTO), Qt::MatchExactly);
        if (at >= 0) {
            journalBox_->setCurrentIndex(at);
            chosen = true;
        }
    }
    if (checkMode_ != 0) {
        if (buchungen_) {
            for (const auto &b : buchungen_->BUCHUNGEN_LIST) {
                if (!ov_journalUnchecked(*b) || ov_journalDeleted(*b) || !b->JID)
                    continue;
                const QString jid = QString::fromStdString(*b->JID);
                for (int i = 0; i < journalBox_->count(); ++i) {
                    if (journalBox_->itemText(i).startsWith(jid)) {
                        journalBox_->setCurrentIndex(i);
                        break;
                    }
                }
            }
        } else {
            journalBox_->setCurrentIndex(0);
        }
    } else if (!chosen && journalBox_->count() > 2) {
        journalBox_->setCurrentIndex(2);
    }

    // 8, 9.
    journal_ = chooserText();
    enableGegen();
    const bool opened = openChosen();
    warm_.release();
    if (!opened)
        return;
    fitWidthToColumns();
    // 10. openChosen() has just added up the journal and written its
    // balances, from the opening balance made anew: nothing changed since.
    // 11, 12.
    focusFirstEditable();
    if (checkMode_ == 1 && !readOnly_)
        preselectUnchecked();
    // 13.
    setColumnText();
    // 14. A period without bookings shows its real counts as well.
    updateCounts();
}

void kelqOVBuchungen::focusField(int index)
{
    if (index < 0 || index >= OVJ_FIELDS)
        return;
    // A field the line moves into is typed over, as after Tab: someone
    // typing a booking again from paper replaces what the field shows, and
    // a full field would have no room for the keys. A field that keeps the
    // focus keeps its cursor.
    const bool entered = fieldIndex(focusWidget()) != index;
    kelQOVLineEdit *edit = index == OVJ_TEXT ? textEdit_ : lineFields_[static_cast<size_t>(index)];
    if (index == OVJ_TEXT) {
        textBox_->setFocus(Qt::OtherFocusReason);
        textEdit_->setFocus(Qt::OtherFocusReason);
    } else {
        entryFields_[static_cast<size_t>(index)]->setFocus(Qt::OtherFocusReason);
    }
    if (entered)
        edit->selectAll();
}

void kelqOVBuchungen::focusFirstEditable()
{
    for (int i = 0; i < OVJ_FIELDS; ++i) {
        QWidget *f = entryFields_[static_cast<size_t>(i)];
        if (!(i == OVJ_TEXT ? textBox_ : f)->isHidden() && isFieldEditable(f)) {
            focusField(i);
            return;
        }
    }
}

void kelqOVBuchungen::preselectUnchecked()
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        if (const ov_xml_buchung *b = rowRecord(row); b && ov_journalUnchecked(*b)) {
            list_->selectItem(row);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Journal change

void kelqOVBuchungen::setJournal(int index)
{
    if (journalBox_->itemText(index) == journal_ && !journal_.isNull())
        return;
    {
        const QSignalBlocker block(journalFind_);
        journalFind_->clear();
    }
    WaitCursor wait;
    if (modified_) {
        if (skontoBuchungen())
            return; // told by the discount run
        if (syncXMLData(nullptr, true)) {
            kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVBuchungen::setJournal"));
            kelq_ovTellFailed(KEL_LOC_FN("kelqOVBuchungen::setJournal"), "Die Buchungen wurden nicht gespeichert",
                              "die Buchungsdatei enthält weiter den zuletzt gespeicherten Stand");
            return;
        }
        modified_ = false;
    }
    openChosen();
}

bool kelqOVBuchungen::openChosen()
{
    // 5.
    journal_ = chooserText();
    // 6. The balance column; the window keeps its size.
    list_->setColumnWidth(OVJ_COL_SALDO, isKontoJournal() ? balanceWidth : 0);
    // 7, 8.
    // Freed here, not on the heap's thread: its frees would take turns at
    // the heap with the new view's rows being made.
    list_->clear();
    // The line belongs to the journal now shown; the values it gave the
    // rows of the last one (even while they went) go with them.
    line_.setJournal(ovJournalKind::of(journal_, lookups().vzKunde(), lookups().vzLieferant()), module(2),
                     checkMode_);
    for (auto &e : einstellungen_->EINSTELLUNGEN_LIST)
        e->EVL = "0";
    // 9.
    enableGegen();
    // 10.
    if (journal_ == QLatin1String(OVJ_ALLE_MONAT) || journal_ == QLatin1String(OVJ_ALLE_JAHR)) {
        const bool month = journal_ == QLatin1String(OVJ_ALLE_MONAT);
        if (month ? loadAlleBuchungen() : loadAlleBuchungenJahr()) {
            kelq_errPush(month ? "%s: loadAlleBuchunge fails" : "%s: loadAlleBuchungeJahr fails",
                         KEL_LOC_FN("kelqOVBuchungen::setJournal"));
            kelq_failed(KEL_LOC_FN("kelqOVBuchungen::setJournal"));
            rejectWindow();
            return false;
        }
        emptyAllFields();
        setAllFieldsReadOnly(true);
        updateFieldLabels();
        blockListSignals(true);
        sortMenuAction_->setEnabled(false);
        infoLabel_->setText(QString::fromLatin1(nichtEditierbar));
    } else if (!openJournal()) {
        return false;
    }
    // 11.
    setColumnText();
    cachedAB_ = 0;
    computeAB();
    onTotal();
    // The columns were fitted to the rows while the header kept its
    // signals: the window fits them to what this journal lists, and the
    // text column takes what they leave.
    fitWidthToColumns();
    // 12.
    sortColumn_ = OVJ_COL_SALDO;
    sortDescending_ = false;
    resetSortMenu();
    // 13.
    if (checkMode_ == 1 && !readOnly_)
        preselectUnchecked();
    // 14, 15.
    focusFirstEditable();
    modified_ = false;
    return true;
}

bool kelqOVBuchungen::openJournal()
{
    const QString key = ov_journalKey(journal_);
    const bool korrekturen = key == QLatin1String(OVJ_KORREKTUREN);
    emptyAllFields();
    blockListSignals(true);
    // Sorted as it was loaded: the rows came in the view's order.
    loadBuchungen(bookingsPath().toUtf8().constData(), key.toUtf8().constData());
    sortColumn_ = OVJ_COL_SALDO;
    // The entry row, current and last, where a sort leaves it.
    list_->addTopLevelItem(makeEntryRow());
    list_->selectItem(entryRow());
    list_->markSorted(journalSortColumn());

    setAllFieldsReadOnly(readOnly_);
    if (korrekturen) {
        setFieldReadOnly(OVJ_KONTO_VZ, false);
        setFieldReadOnly(OVJ_KONTO, false);
    }
    updateFieldLabels();
    blockListSignals(false);
    sortMenuAction_->setEnabled(true);
    if (!readOnly_) {
        const bool editable = isKontoJournal() || key == QLatin1String(OVJ_KUNDEN) ||
                              key == QLatin1String(OVJ_LIEFERANTEN) || key == QLatin1String(OVJ_UMBUCHUNGEN);
        makeEditable(editable);
    } else {
        gegenButton_->hide();
        infoLabel_->clear();
    }
    if (!list_->signalsBlocked())
        onCurrentChanged(list_->currentItem());
    setupEntryLine();
    if (!isKontoJournal()) {
        setFieldReadOnly(OVJ_SKONTO, true);
        setFieldReadOnly(OVJ_SKONTO_U, true);
    }
    return true;
}

void kelqOVBuchungen::makeEditable(bool editable)
{
    setAllFieldsReadOnly(!editable);
    blockListSignals(!editable);
    sortMenuAction_->setEnabled(editable);
    if (editable) {
        enableGegen();
        infoLabel_->clear();
    } else {
        gegenButton_->hide();
        infoLabel_->setText(QString::fromLatin1(nichtEditierbar));
    }
}

void kelqOVBuchungen::setFieldReadOnly(int index, bool readOnly)
{
    if (index == OVJ_TEXT)
        textEdit_->setReadOnly(readOnly);
    else
        lineFields_[static_cast<size_t>(index)]->setReadOnly(readOnly);
}

void kelqOVBuchungen::setAllFieldsReadOnly(bool readOnly)
{
    for (int i = 0; i < OVJ_FIELDS; ++i)
        setFieldReadOnly(i, readOnly);
}

void kelqOVBuchungen::emptyAllFields()
{
    for (int i = 0; i < OVJ_FIELDS; ++i)
        setFieldText(i, QString());
}

void kelqOVBuchungen::setColumnText()
{
    if (isKontoJournal()) {
        if (const ov_xml_konto *k = lookups().konto("Sachkonto", journal_.left(5).toInt())) {
            const bool e = k->PROP && !k->PROP->empty() && (*k->PROP)[0] == 'E';
            list_->setHeading(OVJ_COL_SOLL, e ? QStringLiteral("Eingang") : QStringLiteral("Soll"));
            list_->setHeading(OVJ_COL_HABEN, e ? QStringLiteral("Ausgang") : QStringLiteral("Haben"));
        }
    }
    // The headings over the amount fields follow the list's titles.
    headLabels_[4]->setText(list_->headerItem()->text(OVJ_COL_SOLL));
    headLabels_[5]->setText(list_->headerItem()->text(OVJ_COL_HABEN));
}

void kelqOVBuchungen::enableGegen()
{
    gegenButton_->setVisible(!readOnly_ && (isPersonenJournal() || isUmbuchungen()));
    // The button takes room the figures may have used.
    placeTotals();
}

// ---------------------------------------------------------------------------
// Journal kinds

bool kelqOVBuchungen::isKontoJournal(const QString *journal) const
{
    return ov_journalIsKonto(journal ? *journal : journal_);
}

bool kelqOVBuchungen::isPersonenJournal(const QString *journal) const
{
    return ov_journalIsPersonen(journal ? *journal : journal_, journal == nullptr, lookups().vzKunde(),
                                lookups().vzLieferant());
}

bool kelqOVBuchungen::isUmbuchungen(const QString *journal) const
{
    return ov_journalIsUmbuchungen(journal ? *journal : journal_);
}

bool kelqOVBuchungen::isKontoJournalRow(QTreeWidgetItem *row) const
{
    return row && ov_journalHasSeq(kelq_journalRowText(row, OVJ_COL_KEY));
}

// ---------------------------------------------------------------------------
// Loaders

int kelqOVBuchungen::loadBuchungen(const char *, const char *journal)
{
    readOnly_ = periodFinal();
    if (readOnly_)
        disconnect(list_, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (!buchungen_)
        return 0;
    WaitCursor wait;
    const QSignalBlocker blockText(textBox_);
    const std::string jid = journal ? journal : "";
    const bool korrekturen = jid == OVJ_KORREKTUREN;
    const bool mod2 = module(2);
    std::vector<const ov_xml_buchung *> listed;
    const auto &all = buchungen_->BUCHUNGEN_LIST;
    for (size_t i = 0; i < all.size(); ++i) {
        // Only the fields the choice reads: most bookings are not listed.
        if (i + kelq_prefetchAhead < all.size()) {
            const ov_xml_buchung &later = *all[i + kelq_prefetchAhead];
            __builtin_prefetch(&later.DEL);
            __builtin_prefetch(&later.JID);
            __builtin_prefetch(&later.GKONTO);
        }
        if (ov_journalListed(*all[i], jid))
            listed.push_back(all[i].get());
    }
    // The rows' memory comes from what the file's read wrote last, the rest
    // made ready on the other core, which is idle while this one makes the
    // rows.
    std::optional<kel_slab_ahead> ahead;
    if (kel_slab_used)
        ahead.emplace(std::vector<kel_slab_ahead::want>{{&kel_slab_of<kelqOVBookingRow>(),
                                                         listed.size() / (kel_slab::BLOCK / sizeof(kelqOVBookingRow)) + 1}},
                      &warm_);
    // An account's rows made in the order the list shows them: every later
    // pass over the list (adding, measuring, laying out, the totals) then
    // reads the rows one after another in memory.
    std::vector<uint32_t> order;
    if (journalSortColumn() == OVJ_COL_SALDO)
        order = ov_journalDateOrder(listed, korrekturen, mod2);
    std::vector<const ov_xml_buchung *> partners = ovJournalBidIndex(buchungen_->BUCHUNGEN_LIST).partners(listed);
    if (!order.empty()) {
        const std::vector<const ov_xml_buchung *> given = listed;
        const std::vector<const ov_xml_buchung *> partnersGiven = partners;
        for (size_t k = 0; k < order.size(); ++k) {
            listed[k] = given[order[k]];
            partners[k] = partnersGiven[order[k]];
        }
    }
    QList<QTreeWidgetItem *> rows;
    rows.reserve(static_cast<qsizetype>(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        if (i + kelq_prefetchAhead < listed.size())
            if (const ov_xml_buchung *later = partners[i + kelq_prefetchAhead])
                __builtin_prefetch(&later->STKZ2);
        const ov_xml_buchung *p = partners[i];
        // The row shows the document's booking and makes its texts from it
        // when they are first asked for: a journal may hold many thousand
        // rows, and most are only looked at.
        auto *row = new kelqOVBookingRow(list_, p ? p->STKZ2 : kel_xml2_str(), false, korrekturen, mod2);
        row->setUserdata(const_cast<ov_xml_buchung *>(listed[i]), nullptr);
        rows << row;
    }
    ahead.reset();
    const int unchecked = ov_journalUncheckedCount(*buchungen_);
    ov_journalTakeSettings(einstellungen_->EINSTELLUNGEN_LIST, buchungen_->EINSTELLUNGEN_LIST);
    list_->setSorting(-1);
    presortRows(rows, journalSortColumn());
    // The change of view emptied the list: it holds these rows alone, in
    // the order a sort would give them.
    assert(list_->topLevelItemCount() == 0);
    list_->addRows(rows);
    list_->markSorted(journalSortColumn());
    list_->setFocus(Qt::OtherFocusReason);
    // No row is chosen here: the entry row, added next, is. Choosing one
    // lays out the whole list, and the entry row would lay it out again.
    uncheckedLabel_->setText(QString::number(unchecked));
    // The running balances follow once the view is complete (the totals
    // write them): here the opening balance would still be the last
    // journal's.
    return 0;
}

size_t kelqOVBuchungen::alleTwoFrom = 20000;

namespace {

// The positions of a file's bookings in the order of the "Alle" views,
// those marked deleted left out (they are gone there too, heading and all).
// The keys are made once, in the file's order: a year holds many bookings.
std::vector<size_t> alleOrder(const ov_xml_buchungen &doc)
{
    // A key is a journal and a date, mostly short and plain: compared as
    // numbers held side by side, the texts only for the others.
    struct Key {
        kel_str_key packed;
        bool isPacked;
        bool deleted;
        size_t at;
    };
    static_assert(std::is_trivially_default_constructible_v<Key>);
    const size_t n = doc.BUCHUNGEN_LIST.size();
    // Each booking's key in its own place (some megabytes for a year, first
    // written where they are made), so that two threads can make them.
    kel_huge_buffer<Key> keys(n);
    const auto makeKeys = [&doc, &keys](size_t from, size_t to, bool &allPacked) {
        std::string text;
        for (size_t i = from; i < to; ++i) {
            Key &k = keys[i];
            k.at = i;
            k.deleted = ov_journalDeleted(*doc.BUCHUNGEN_LIST[i]);
            if (k.deleted)
                continue;
            ov_journalCompareKeyInto(*doc.BUCHUNGEN_LIST[i], text);
            k.isPacked = kel_str_key_make(text, k.packed);
            allPacked = allPacked && k.isPacked;
        }
    };
    // The second half's keys on the other core.
    bool allPacked = true, laterPacked = true;
    if (n >= kelqOVBuchungen::alleTwoFrom && std::thread::hardware_concurrency() > 1) {
        std::thread aside(makeKeys, n / 2, n, std::ref(laterPacked));
        makeKeys(0, n / 2, allPacked);
        aside.join();
        allPacked = allPacked && laterPacked;
    } else {
        makeKeys(0, n, allPacked);
    }
    std::erase_if(keys, [](const Key &k) { return k.deleted; });
    // The texts themselves only where a key does not stand for its text.
    std::vector<std::string> texts;
    if (!allPacked) {
        texts.resize(n);
        for (const Key &k : keys)
            texts[k.at] = ov_journalCompareKey(*doc.BUCHUNGEN_LIST[k.at]);
    }
    // A year's bookings: half of them sorted on each core.
    kel_stable_sort_two(
        keys,
        [&texts](const Key &a, const Key &b) {
            if (a.isPacked && b.isPacked)
                return kel_str_key_cmp(a.packed, b.packed) < 0;
            return kel_strcmp(texts[a.at], texts[b.at]) < 0;
        },
        kelqOVBuchungen::alleTwoFrom);
    std::vector<size_t> order;
    order.reserve(keys.size());
    for (const Key &k : keys)
        order.push_back(k.at);
    return order;
}

} // namespace

int kelqOVBuchungen::appendAlleRows(const QDir &dir, const char *where, bool year, QStringList &headTexts,
                                    QStringList &headKeys, QList<QTreeWidgetItem *> &rows)
{
    const bool mod2 = module(2);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry != QLatin1String(OV_BUCHUNGEN_FILE))
            continue;
        // The window's own period, as last read or written, is in memory:
        // its rows show the document's bookings instead of a second copy of
        // them read again (a period may hold a hundred thousand). The list
        // is emptied before the document changes again.
        const bool own = QDir(periodDir()).absolutePath() == dir.absolutePath() && documentIsTheFile();
        std::unique_ptr<ov_xml_buchungen> read;
        if (!own) {
            read = ov_xml_buchungen_read((dir.path() + u'/' + entry).toStdString(), dataKey(), kelqApp->errorStack());
            if (!read) {
                kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN(where));
                return 1;
            }
        }
        ov_xml_buchungen &doc = own ? *buchungen_ : *read;
        if (doc.BUCHUNGEN_LIST.empty())
            continue;
        const std::vector<size_t> shown = alleOrder(doc);
        std::vector<const ov_xml_buchung *> bookings;
        bookings.reserve(shown.size());
        for (const size_t k : shown)
            bookings.push_back(doc.BUCHUNGEN_LIST[k].get());
        const std::vector<const ov_xml_buchung *> partners = ovJournalBidIndex(doc.BUCHUNGEN_LIST).partners(bookings);
        rows.reserve(rows.size() + static_cast<qsizetype>(shown.size()));
        std::optional<std::string> lastJid;
        for (size_t i = 0; i < shown.size(); ++i) {
            const size_t k = shown[i];
            // In the view's order the bookings and their counter-bookings
            // lie anywhere in memory: asked for a few rows ahead.
            if (i + kelq_prefetchAhead < shown.size()) {
                __builtin_prefetch(doc.BUCHUNGEN_LIST[shown[i + kelq_prefetchAhead]].get());
                if (const ov_xml_buchung *later = partners[i + kelq_prefetchAhead])
                    __builtin_prefetch(&later->STKZ2);
            }
            ov_xml_buchung *b = doc.BUCHUNGEN_LIST[k].get();
            const std::string jid = b->JID.value_or("");
            if (!lastJid || *lastJid != jid) {
                const QString j = QString::fromStdString(jid);
                const QString text =
                    j + u'/' + QString::fromStdString(lookups().kontoName("Sachkonto", j.toInt()).value_or(""));
                const QString key = j + QStringLiteral("/00000000");
                // The year view gives each journal one heading for the whole
                // year.
                if (!year || headTexts.filter(text).isEmpty() || headKeys.filter(key).isEmpty()) {
                    if (year) {
                        headTexts << text;
                        headKeys << key;
                    }
                    ovJournalRow h;
                    h[OVJ_COL_TEXT] = text;
                    h[OVJ_COL_KEY] = key;
                    rows << makeRow(h, true);
                }
            }
            lastJid = jid;
            const ov_xml_buchung *p = partners[i];
            // The row makes its texts from the booking; it owns a booking
            // read here and shows the document's own.
            auto *row = new kelqOVBookingRow(list_, p ? p->STKZ2 : kel_xml2_str(), year, false, mod2);
            if (own)
                row->setUserdata(b, nullptr);
            else
                attachRecord(row, doc.BUCHUNGEN_LIST[k].release());
            rows << row;
        }
    }
    return 0;
}

void kelqOVBuchungen::showAlleRows(QList<QTreeWidgetItem *> &rows)
{
    presortRows(rows, OVJ_COL_KEY);
    // The change of view emptied the list: it holds these rows alone, in
    // the order a sort would give them.
    assert(list_->topLevelItemCount() == 0);
    list_->addRows(rows);
    list_->markSorted(OVJ_COL_KEY);
    list_->setFocus(Qt::OtherFocusReason);
    readOnly_ = true;
    disconnect(list_, &QWidget::customContextMenuRequested, nullptr, nullptr);
}

int kelqOVBuchungen::loadAlleBuchungen()
{
    WaitCursor wait;
    list_->setSorting(-1);
    const QSignalBlocker blockText(textBox_);
    QStringList headTexts, headKeys;
    QList<QTreeWidgetItem *> rows;
    const int result =
        appendAlleRows(QDir(periodDir()), "kelqOVBuchungen::loadAlleBuchungen", false, headTexts, headKeys, rows);
    showAlleRows(rows);
    return result;
}

int kelqOVBuchungen::loadAlleBuchungenJahr()
{
    WaitCursor wait;
    list_->setSorting(-1);
    const QSignalBlocker blockText(textBox_);
    const QString company = QString::fromStdString(kel_dd_company(mainWindow_ ? mainWindow_->datHome() : "", fkn_));
    const QDir companyDir(company);
    QStringList headTexts, headKeys;
    QList<QTreeWidgetItem *> rows;
    int result = 0;
    for (const QString &name : companyDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.size() != 8 || !kel_str_isdigit(name.toStdString()) || name.left(4).toInt() != year_)
            continue;
        result = appendAlleRows(QDir(company + u'/' + name), "kelqOVBuchungen::loadAlleBuchungenJahr", true, headTexts,
                                headKeys, rows);
        if (result)
            break;
    }
    showAlleRows(rows);
    return result;
}

// ---------------------------------------------------------------------------
// Chooser

void kelqOVBuchungen::loadJournal()
{
    chooserTally_ = ov_journalChooserTally(buchungen_.get(), checkMode_);
    carriedBids_.clear();
    fillJournalBox(ov_journalChooserEntries(chooserTally_, lookups()));
}

void kelqOVBuchungen::fillJournalBox(const QStringList &entries)
{
    const QString remembered = journalBox_->currentText();
    const QSignalBlocker block(journalBox_);
    journalBox_->clearItems();
    journalBox_->addItems(entries);
    const int at = entries.indexOf(remembered);
    journalBox_->setCurrentIndex(at >= 0 ? at : 0);
}

void kelqOVBuchungen::onFindJournal(const QString &text)
{
    QStringList entries;
    for (int i = 0; i < journalBox_->count(); ++i)
        entries << journalBox_->itemText(i);
    {
        const QSignalBlocker block(journalBox_);
        const int at = ov_journalFindEntry(entries, text);
        if (at >= 0) {
            if (!journalBox_->view()->isVisible()) {
                findPopup_ = true;
                journalBox_->showPopup();
            }
            journalBox_->setCurrentIndex(at);
            journalBox_->view()->setCurrentIndex(journalBox_->model()->index(at, 0));
        }
    }
    journalFind_->setFocus(Qt::OtherFocusReason);
}

void kelqOVBuchungen::onFindJournalEnter()
{
    findPopup_ = false;
    journalBox_->hidePopup();
    setJournal(journalBox_->currentIndex());
    {
        const QSignalBlocker block(journalFind_);
        journalFind_->clear();
    }
    journalFind_->setFocus(Qt::OtherFocusReason);
}

void kelqOVBuchungen::onKontenChanged()
{
    loadJournal();
    onTotal();
    showKontoInfo();
}

bool kelqOVBuchungen::eventFilter(QObject *watched, QEvent *e)
{
    // While the chooser's list is open for a search, typing goes on in the
    // search field; the list keeps its own keys.
    if (watched == journalBox_->view() && e->type() == QEvent::Hide)
        findPopup_ = false;
    if (watched == journalBox_->view() && e->type() == QEvent::KeyPress && findPopup_) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Escape:
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            journalBox_->setCurrentIndex(journalBox_->view()->currentIndex().row());
            onFindJournalEnter();
            return true;
        default:
            QCoreApplication::sendEvent(journalFind_, e);
            return true;
        }
    }
    if (watched == textBox_->view() && textBox_->view()->isVisible() &&
        (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The list's own Return takes its current entry, already on the
        // shortcut check before the key: Return takes the field instead.
        if (e->type() == QEvent::KeyPress)
            return suggestionKey(k);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            e->accept();
            return true;
        }
    }
    if (watched == list_->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(e);
        if (!list_->itemAt(m->position().toPoint()) && list_->currentItem() && !list_->signalsBlocked()) {
            list_->selectItem(list_->currentItem());
            focusField(OVJ_TAG);
            return true;
        }
    }
    return kelQDialog::eventFilter(watched, e);
}
