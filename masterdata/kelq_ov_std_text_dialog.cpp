// The standard-text dialog and its form. The list holds the texts of the
// shown journal only; every save reads the file again, keeps the entries of
// all other journals as they are and writes the list under the shown
// journal's key.
#include "masterdata/kelq_ov_std_text_dialog.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_form_util.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_std_text.h"
#include "masterdata/kelq_ov_konten.h"
#include "masterdata/kelq_ov_masterdata_list.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>

QStringList kelq_ovStdTextJournals(const std::vector<int> &journalKonten,
                                   const std::vector<std::optional<std::string>> &bookingKonten,
                                   const std::function<QString(int number)> &name)
{
    // The journal accounts are copied as given; only booking accounts are checked against the
    // numbers already present.
    std::vector<int> numbers = journalKonten;
    for (const std::optional<std::string> &konto : bookingKonten) {
        // An absent or non-numeric KONTO names no journal.
        const long long v = konto ? kel_atoll(*konto) : 0;
        // This skips absent, zero and negative KONTO values, and values above INT_MAX, so the int
        // cast below cannot overflow.
        if (v <= 0 || v > INT_MAX)
            continue;
        // Each booking account is added once. For example, bookings 1200, 1200 with journal
        // accounts {1000} give {1000, 1200}.
        if (std::find(numbers.begin(), numbers.end(), static_cast<int>(v)) == numbers.end())
            numbers.push_back(static_cast<int>(v));
    }
    // All numbers are sorted together, journal accounts included. For example, journal {1800,
    // 1000} plus booking 1200 give "01000", "01200", "01800".
    std::sort(numbers.begin(), numbers.end());
    QStringList entries;
    for (int n : numbers) {
        QString entry = QString::fromStdString(kel_format("%05d", n));
        const QString desc = name(n);
        // Only a null name leaves out the "/". An empty but non-null name still gives an entry
        // such as "01200/".
        if (!desc.isNull())
            entry += QLatin1Char('/') + desc;
        entries << entry;
    }
    // The fixed entries always come last, and kelq_ovStdTextKey returns them whole, so each is its
    // own journal key.
    entries << QStringLiteral("Kunden") << QStringLiteral("Lieferanten") << QStringLiteral("Umbuchungen");
    return entries;
}

QString kelq_ovStdTextKey(const QString &entry)
{
    // Examples: "01200/Kasse" gives "01200". "Kunden" has 'n' as its sixth character, so it is
    // kept whole. A bare "00777" has only five characters and is kept whole.
    return entry.size() > 5 && entry[5] == QLatin1Char('/') ? entry.left(5) : entry;
}

// ---- the dialog ----

kelqOVStdTextDialog::kelqOVStdTextDialog(kelqOV *ov, int fkn, int monthFrom, int monthTo, int year)
    : kelQDialog(ov, "kelqOVStdTextDialog", true), fkn_(fkn), ov_(ov),
      path_(kel_dd_period(ov->datHome(), fkn, kel_format("%04d%02d%02d", year, monthFrom, monthTo == monthFrom ? 0 : monthTo)) +
            "/" + OV_STD_TEXT_FILE),
      key_(kelq_ovDataKey(*ov))
{
    // The period directory in path_ ends in the two months, with "00" as the second when both
    // months are the same: months 3 to 3 give "…0300", months 1 to 12 give "…0112".
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Standard-Texte");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);

    box_ = new kelQComboBox(false, this, "journal");
    kelq_size(box_, 300, 25);
    auto *top = kelq_ovRow({kelq_ovFixedLabel(" Konto:", this, 70, 25), box_});
    top->setSpacing(6);
    layout->addLayout(top);

    list_ = new kelQOVListView(this, "texte");
    list_->addColumn("Text", 490);
    list_->header()->setSectionsMovable(false);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    list_->setAutoResizeColumn(0);
    list_->setGrid(true, 0);
    // The rows are kept sorted by text, and syncXMLData writes them in list order, so each
    // journal's texts are stored in that order.
    list_->setSorting(0, true);
    list_->setMinimumWidth(kelq_fitX(list_, 490) + 2 * list_->frameWidth());
    list_->setFixedHeight(21 * list_->fontMetrics().lineSpacing() + kelq_fitY(list_, 130));
    layout->addWidget(list_);

    new_ = kelq_ovButton("&Neu", this, "neu");
    change_ = kelq_ovButton("Änd&ern", this, "aendern");
    delete_ = kelq_ovButton("&Löschen", this, "loeschen");
    quit_ = kelq_ovButton("Beenden", this, "beenden");
    layout->addWidget(kelq_ovSunkenLine(this));
    auto *buttons = kelq_ovRow({new_, change_, delete_}, {quit_});
    buttons->setSpacing(6);
    layout->addLayout(buttons);

    // activated fires only on the user's choice, so the setCurrentIndex calls in loadTexte and in
    // setFilter's rollback do not run setFilter again.
    connect(box_, qOverload<int>(&QComboBox::activated), this, &kelqOVStdTextDialog::setFilter);
    // Activation is the double click and Return, each reaching onChange once.
    connect(list_, &QTreeWidget::itemActivated, this, &kelqOVStdTextDialog::onChange);
    connect(new_, &QPushButton::clicked, this, &kelqOVStdTextDialog::onNew);
    connect(change_, &QPushButton::clicked, this, &kelqOVStdTextDialog::onChange);
    connect(delete_, &QPushButton::clicked, this, &kelqOVStdTextDialog::onDelete);
    // Beenden goes through complete(), which saves the shown journal before accepting.
    connect(quit_, &QPushButton::clicked, this, &kelqOVStdTextDialog::complete);

    adjustSize();
    move(ov->centerPos(width(), height()));
    // init() may already reject the dialog after a failed read; ok_ is still set, because the
    // constructor itself succeeded.
    init();
    ok_ = true;
}

kelqOVStdTextDialog::~kelqOVStdTextDialog() = default;

QString kelqOVStdTextDialog::currentJournal() const
{
    // This is the whole entry, name included, e.g. "01200/Kasse"; the form shows it as is.
    return box_->currentText();
}

QString kelqOVStdTextDialog::currentText() const
{
    const QTreeWidgetItem *row = list_->currentItem();
    return row ? row->text(0) : QString();
}

void kelqOVStdTextDialog::selectFirst()
{
    // An empty list selects nothing and leaves the current row null.
    if (QTreeWidgetItem *first = list_->topLevelItem(0))
        list_->selectItem(first);
}

void kelqOVStdTextDialog::enableRowButtons()
{
    // Only Ändern and Löschen depend on rows; Neu is left as it is.
    const bool rows = list_->topLevelItemCount() > 0;
    change_->setEnabled(rows);
    delete_->setEnabled(rows);
}

void kelqOVStdTextDialog::applyFinalLock()
{
    // Only a final period locks this list; unlike kelq_ovMasterdataLocked, settings and modules
    // are not consulted.
    if (!kelq_ovPeriodFinal(ov_->info()))
        return;
    // This runs after every enableRowButtons() call, so it disables again any buttons that call
    // re-enabled.
    kelq_ovLockList(list_, {new_, change_, delete_});
}

void kelqOVStdTextDialog::init()
{
    const kelqOVKonten *konten = ov_->konten();
    std::vector<std::optional<std::string>> bookingKonten;
    // The bookings file sits in the same period directory as the text file.
    const std::string bookings = std::filesystem::path(path_).parent_path().string() + "/" + OV_BUCHUNGEN_FILE;
    std::error_code ec;
    if (std::filesystem::exists(bookings, ec)) {
        // Unreadable bookings only add no entries; their reasons are dropped.
        kel_el_estack *st = kelqApp->errorStack();
        // mark is the stack depth before the read; popping back to it drops only the reasons this
        // read pushed.
        const int mark = st->n;
        if (auto b = ov_xml_buchungen_read(bookings, key_.c_str(), st))
            for (const auto &x : b->BUCHUNGEN_LIST)
                bookingKonten.push_back(x->KONTO);
        kel_err_pop_to(st, mark);
    }
    // Without a chart there are no journal accounts and no names, so the box holds booking numbers
    // and the three fixed entries.
    const QStringList entries = kelq_ovStdTextJournals(
        konten ? konten->journalKonten() : std::vector<int>(), bookingKonten,
        [konten](int n) { return konten ? konten->kontoName("Sachkonto", n) : QString(); });
    for (const QString &e : entries)
        box_->addItem(e);

    // Listed with or without bookings, so that every save knows its journal.
    if (loadTexte(-1)) {
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::init"), "loadText() fails");
        reject();
        return;
    }
    selectFirst();
    enableRowButtons();
    applyFinalLock();
    // shown_ is the index whose texts the list holds; each later save writes under it, not under
    // what the box shows.
    shown_ = box_->currentIndex();
}

int kelqOVStdTextDialog::loadTexte(int journal)
{
    std::error_code ec;
    // A missing file is not an error: the list stays empty and the box keeps its current entry.
    if (!std::filesystem::exists(path_, ec))
        return 0;
    std::unique_ptr<ov_xml_std_text> texts = ov_xml_std_text_read(path_, key_.c_str(), kelqApp->errorStack());
    if (!texts) {
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::loadTexte"), "ov_xml_std_text_read() fails");
        reject();
        return 1;
    }
    if (journal < 0) {
        // The first text's journal is shown first; a journal the box does
        // not offer is added for it.
        const std::string jid =
            texts->TEXT_LIST.empty() ? std::string() : texts->TEXT_LIST.front()->JID.value_or(std::string());
        // Example: if the first text's JID is "00777" and no entry has that key, a bare "00777" is
        // appended and made current.
        if (!jid.empty()) {
            const QString key = QString::fromStdString(jid);
            bool found = false;
            for (int i = 0; i < box_->count() && !found; ++i)
                found = kelq_ovStdTextKey(box_->itemText(i)) == key;
            if (!found) {
                // blockSignals returns the previous state, which is restored, so this programmatic
                // change reaches no slot.
                const bool blocked = box_->blockSignals(true);
                box_->addItem(key);
                box_->setCurrentIndex(box_->count() - 1);
                box_->blockSignals(blocked);
            }
        }
        journal = box_->currentIndex();
    }
    const std::string key = kelq_ovStdTextKey(box_->itemText(journal)).toStdString();
    // Only texts of this journal are listed. A missing JID compares as empty text, and a missing
    // TEXT gives an empty row.
    for (const auto &t : texts->TEXT_LIST)
        if (t->JID.value_or(std::string()) == key)
            new kelQListViewItem(list_, QString::fromStdString(t->TEXT.value_or(std::string())));
    applyFinalLock();
    return 0;
}

int kelqOVStdTextDialog::syncXMLData(int journal)
{
    kel_el_estack *st = kelqApp->errorStack();
    std::unique_ptr<ov_xml_std_text> old;
    std::error_code ec;
    // With no file yet, old stays null and only the list's rows are written.
    if (std::filesystem::exists(path_, ec)) {
        old = ov_xml_std_text_read(path_, key_.c_str(), st);
        if (!old) {
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::syncXMLData"), "ov_xml_std_text_read() fails");
            reject();
            return 1;
        }
    }
    // journal must be a valid box index; callers pass shown_.
    Q_ASSERT(journal >= 0 && journal < box_->count());
    const std::string key = kelq_ovStdTextKey(box_->itemText(journal)).toStdString();
    auto doc = ov_xml_std_text_new();
    // Texts of other journals are moved over in file order, and the shown journal's old texts are
    // dropped. For example, stored A1, B1, A2, with journal B shown and list rows B1 and B3, are
    // written as A1, A2, B1, B3.
    if (old)
        for (auto &t : old->TEXT_LIST)
            if (t->JID.value_or(std::string()) != key)
                doc->TEXT_LIST.push_back(std::move(t));
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        auto t = ov_xml_text_new();
        t->JID = key;
        t->TEXT = list_->topLevelItem(i)->text(0).toStdString();
        doc->TEXT_LIST.push_back(std::move(t));
    }
    // A failed write is only pushed; unlike a failed read, it neither reports nor rejects, so the
    // caller's command tells it.
    if (ov_xml_std_text_write(doc.get(), path_, key_.c_str(), st)) {
        kel_err_push(st, -1, "%s: ov_xml_std_text_write() fails", KEL_LOC_FN("kelqOVStdTextDialog::syncXMLData"));
        return 1;
    }
    return 0;
}

void kelqOVStdTextDialog::setFilter(int index)
{
    // An empty entry leaves both the list and the file as they are.
    if (box_->currentText().isEmpty())
        return;
    // The command supplies the words in which a failure reported during this call is told.
    const kelqCommand command(kelq_ovListFailedWords("Die Standard-Texte des gezeigten Journals wurden nicht gespeichert",
                                                     "die gespeicherten Standard-Texte", true));
    // This saves shown_, the journal the list still holds, not index: by now the box already shows
    // the new choice.
    if (syncXMLData(shown_)) {
        // The box goes back to the journal the list still holds, so that no
        // later change lands in a journal the user did not see.
        box_->setCurrentIndex(shown_);
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::setFilter"), "syncXMLData() fails");
        return;
    }
    // The list is cleared only after a successful save; clearing earlier would lose rows that were
    // never stored.
    list_->clear();
    if (loadTexte(index)) {
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::setFilter"), "loadText() fails");
        return;
    }
    shown_ = box_->currentIndex();
    selectFirst();
    enableRowButtons();
    applyFinalLock();
}

void kelqOVStdTextDialog::onNew()
{
    // The form's Qt parent is this dialog; the unique_ptr deletes it at the end of this function.
    auto form = std::make_unique<kelqOVStdTextForm>(ov_, this, 1);
    if (!form->isOk())
        return kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::onNew"), "new kelqOVStdTextForm() fails");
    if (form->exec() == QDialog::Accepted) {
        // The row joins the list before the save, so a failed save leaves it listed, to be stored
        // by the next save that works.
        auto *row = new kelQListViewItem(list_, form->text());
        const kelqCommand command(kelq_ovListFailedWords("Der neue Standard-Text wurde nicht gespeichert", "die gespeicherten Standard-Texte", true));
        if (syncXMLData(shown_))
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::onNew"), "syncXMLData() fails");
        else
            list_->selectItem(row);
    }
    form->close();
    form.reset();
    // Buttons are updated for the new row count, then the final-period lock is applied again.
    enableRowButtons();
    applyFinalLock();
}

void kelqOVStdTextDialog::onChange()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row)
        return;
    // The form takes its text from the owner's current row, so row must stay current until the
    // form is built.
    list_->scrollToItem(row);
    auto form = std::make_unique<kelqOVStdTextForm>(ov_, this, 2);
    if (!form->isOk())
        return kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::onChange"), "new kelqOVStdTextForm() fails");
    if (form->exec() == QDialog::Accepted) {
        // On a failed save, the changed text stays in the list, as the failure words say.
        row->setText(0, form->text());
        const kelqCommand command(kelq_ovListFailedWords("Die Änderung des Standard-Textes wurde nicht gespeichert", "die gespeicherten Standard-Texte", true));
        if (syncXMLData(shown_))
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::onChange"), "syncXMLData() fails");
        else
            list_->selectItem(row);
    }
    form->close();
}

void kelqOVStdTextDialog::onDelete()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row)
        return;
    list_->scrollToItem(row);
    // The box shows rich text: the user's text is shown as typed.
    const std::string text = row->text(0).toHtmlEscaped().toStdString();
    // Only the KELQ_ASK_B3 answer deletes; any other answer leaves the row.
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 2, "Text \"%s\" löschen?", text.c_str()) != KELQ_ASK_B3)
        return;
    delete row;
    const kelqCommand command(kelq_ovListFailedWords("Das Löschen des Standard-Textes wurde nicht gespeichert", "die gespeicherten Standard-Texte", true));
    if (syncXMLData(shown_))
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::onDelete"), "syncXMLData() fails");
    // Deleting the last row disables Ändern and Löschen.
    enableRowButtons();
}

void kelqOVStdTextDialog::complete()
{
    // With Beenden (closing_ false), a failed save keeps the dialog open; from the window's close,
    // the changes go with the window.
    const kelqCommand command(kelq_ovListCloseFailedWords("Die Standard-Texte wurden nicht gespeichert",
                                                          "die gespeicherten Standard-Texte", !closing_));
    // On a failed save the function returns without accept(), so the dialog stays.
    if (syncXMLData(shown_)) {
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVStdTextDialog::complete"), "syncXMLData() fails");
        return;
    }
    accept();
}

void kelqOVStdTextDialog::closeEvent(QCloseEvent *e)
{
    // Only the user's close saves; the opener closes the ended dialog too.
    if (isVisible()) {
        closing_ = true;
        complete();
        closing_ = false;
    }
    kelQDialog::closeEvent(e);
    // The event is accepted whatever the save did, so the window closes even after a failed save.
    e->accept();
}

// ---- the form ----

kelqOVStdTextForm::kelqOVStdTextForm(kelqOV *ov, kelqOVStdTextDialog *owner, int mode)
    : kelQDialog(owner, "kelqOVStdTextForm", true), ov_(ov), owner_(owner), mode_(mode)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", mode == 1 ? "Standard-Text Neu" : "Standard-Text ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    konto_ = new kelQLineEdit(this, "KONTO", 0);
    kelq_size(konto_, 200, 20);
    // The field shows the box's whole current entry, account name included.
    konto_->setText(owner->currentJournal());
    // A journal with a long account name would lose its number at the left
    // in a disabled field nobody can scroll: the field grows to the text.
    const int need = konto_->fontMetrics().horizontalAdvance(konto_->text()) + konto_->minimumSizeHint().width();
    if (need > konto_->width())
        konto_->setFixedWidth(need);
    // The cursor at position 0 keeps the start of the entry, the number, in view.
    konto_->setCursorPosition(0);
    konto_->setEnabled(false);
    text_ = kelq_ovField(this, "TEXT", 4, 128, 300);
    // Mode 2 starts from the owner's current row; mode 1 starts empty.
    if (mode == 2)
        text_->setText(owner->currentText());
    box->addLayout(kelq_ovLabelledRow(this, "Konto:", konto_));
    box->addLayout(kelq_ovLabelledRow(this, "Text:", text_));
    connect(text_, &QLineEdit::returnPressed, this, &kelqOVStdTextForm::onReturnPressed);
    // A full field is handled like Return.
    connect(text_, &kelQLineEdit::fieldFull, this, &kelqOVStdTextForm::onReturnPressed);

    cancel_ = kelq_ovButton("Abbrechen", this, "abbrechen");
    save_ = kelq_ovButton("Speichern", this, "speichern");
    kelq_ovAddFoot(this, box, {cancel_, save_});
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &kelqOVStdTextForm::checkValues);

    adjustSize();
    move(ov->centerPos(width(), height()));
    init();
    ok_ = true;
}

QString kelqOVStdTextForm::text() const
{
    return text_->fieldVal();
}

void kelqOVStdTextForm::init()
{
    text_->setFocus();
}

void kelqOVStdTextForm::onReturnPressed()
{
    // Return only moves focus to Speichern; it does not save.
    if (text_->hasFocus())
        save_->setFocus();
}

void kelqOVStdTextForm::checkValues()
{
    // An empty text is refused with a message, and the form stays open.
    if (text_->fieldVal().isEmpty())
        return kelq_validateErr(text_, "Das Feld darf nicht leer sein");
    // This is the only path to Accepted, so the owner reads text() only after this check.
    accept();
}
