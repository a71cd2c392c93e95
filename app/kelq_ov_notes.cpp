// The notes list and the note form, and the rules they apply.
#include "app/kelq_ov_notes.h"

#include "app/kelq_ov_form_util.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_string.h"
#include "base/kel_time.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_notes.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>

// ---- rules ----

namespace {

// An empty view counts as not all digits, so an empty month or year fails the period check.
bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Only ever given strings that passed allDigits, two or four characters long, so the value stays
// small; any other character would be added as its raw distance from '0'.
int toInt(std::string_view s)
{
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// A settings flag is on when it is present and holds any non-empty text; a missing or empty value
// leaves its box unchecked.
bool notesOn(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// A missing value becomes an empty QString, so a note without BM or BJ still gives a row, with a
// period such as "." or "03.".
QString notesStr(const kel_xml2_str &s)
{
    return s ? QString::fromStdString(*s) : QString();
}

// Columns of a list row.
enum NoteColumn { ColSort, ColFkn, ColPeriod, ColText, ColDone, ColFullText };

// The deleter handed to each row along with its note; row user data must therefore always be an
// ov_xml_note made with new.
void freeNote(void *data)
{
    delete static_cast<ov_xml_note *>(data);
}

} // namespace

bool kelq_ovNotePeriodValid(std::string_view text)
{
    // Only the exact shape "MM.JJJJ" passes here: "3.2024" (six characters) or "03/2024" are
    // refused before any digit is read.
    if (text.size() != 7 || text[2] != '.')
        return false;
    // For "09.2024" this gives mm "09" and yyyy "2024", so the check below asks for the date
    // 1.9.2024.
    const std::string_view mm = text.substr(0, 2), yyyy = text.substr(3);
    if (!allDigits(mm) || !allDigits(yyyy))
        return false;
    // The first day of the month must exist: 01.09.1752 lies before the
    // calendar's start.
    return kel_date_valid(toInt(yyyy), toInt(mm), 1);
}

QString kelq_ovNoteFirstLine(const QString &text)
{
    // Only '\n' ends the first line; a text with no newline is taken whole.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QString line = end < 0 ? text : text.left(end);
    // A 75-character first line becomes its first 60 characters plus "...", 63 in all; exactly 60
    // characters stay as they are.
    if (line.size() > 60)
        return line.left(60) + QStringLiteral("...");
    return line;
}

bool kelq_ovNoteVisible(const QString &fkn, const QString &period, bool done, bool showDone, bool onlyCurrent,
                        const kelqOVNotesPeriod &current)
{
    // A done note is hidden whenever done notes are not shown, whatever its period or company.
    if (done && !showDone)
        return false;
    if (onlyCurrent) {
        const int month = period.left(2).toInt();
        const int year = period.right(4).toInt();
        // With von 1, bis 3 and jahr 2024, "03.2024" stays visible and "04.2024" is hidden; with
        // bis 0 only the month von itself passes.
        const int to = current.bis == 0 ? current.von : current.bis;
        if (year != current.jahr || month < current.von || month > to)
            return false;
    }
    // The company check applies even with both boxes off; comparing as numbers lets a row's
    // "000042" match company 42.
    return fkn.toInt() == current.fkn;
}

// ---- the list ----

kelqOVNotes::kelqOVNotes(QWidget *parent, kelqOVNotesContext context)
    : kelQDialog(parent, "kelqOVNotes", true), ctx_(std::move(context)),
      path_(kel_dd_path(ctx_.datHome, KEL_DD_ETC, OV_NOTES_FILE))
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Notizen");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(5);

    list_ = new kelQOVListView(this, "notes");
    list_->setGrid(true, 0);
    list_->setItemMargin(3);
    list_->header()->setSectionsMovable(false);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    list_->header()->setSortIndicatorShown(false);
    list_->addColumn("Sort", 0);
    list_->addColumn("FKN", 0);
    list_->addColumn("Zeitraum", 60);
    list_->addColumn("Text", 300);
    list_->addColumn(QString::fromUtf8("Erledigt"), 50);
    list_->addColumn("Full Text", 0);
    // Sort key, company number and full text live in hidden columns so that filtering, sorting and
    // syncXMLData can read them from the row alone.
    for (int c : {ColSort, ColFkn, ColFullText})
        list_->setColumnHidden(c, true);
    list_->setColumnAlignment(ColDone, Qt::AlignHCenter);
    list_->setAutoResizeColumn(ColText);
    kelq_minSize(list_, 500, 180);
    box->addWidget(list_);

    box->addWidget(kelq_ovFixedLabel("Text:", this, 200, 16));
    auto *text = new kelQMultiLineEdit(this, "text");
    text->setReadOnly(true);
    kelq_minSize(text, 500, 150);
    text_ = text;
    box->addWidget(text_);

    showDone_ = new kelQCheckBox("erledigte Notizen anzeigen", this, "showDone");
    kelq_size(showDone_, 425, 20);
    box->addWidget(showDone_);
    onlyCurrent_ = new kelQCheckBox("nur Notizen für laufende Abrechnung anzeigen", this, "onlyCurrent");
    kelq_size(onlyCurrent_, 425, 20);
    box->addWidget(onlyCurrent_);
    // Without a settings record both boxes start unchecked.
    if (ctx_.config) {
        showDone_->setChecked(notesOn(ctx_.config->NOTE_SHOW_DONE));
        onlyCurrent_->setChecked(notesOn(ctx_.config->NOTE_ONLY_CURRENT));
    }
    box->addWidget(kelq_ovSunkenLine(this));

    auto *neu = kelq_ovFixedButton("&Neu", this, 80, 25);
    change_ = kelq_ovFixedButton("Änd&ern", this, 80, 25);
    delete_ = kelq_ovFixedButton("&Löschen", this, 80, 25);
    auto *quit = kelq_ovFixedButton("Beenden", this, 80, 25);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    for (QWidget *b : {static_cast<QWidget *>(neu), static_cast<QWidget *>(change_), static_cast<QWidget *>(delete_)})
        row->addWidget(b);
    row->addStretch();
    row->addWidget(quit);
    box->addLayout(row);

    connect(neu, &QPushButton::clicked, this, &kelqOVNotes::onNew);
    connect(change_, &QPushButton::clicked, this, &kelqOVNotes::onChange);
    connect(delete_, &QPushButton::clicked, this, &kelqOVNotes::onDelete);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    // Activation is Return and the double click.
    connect(list_, &QTreeWidget::itemActivated, this, &kelqOVNotes::onChange);
    // A change of the current item and a change of the selection both go to onCurrentChanged, so
    // the text area and buttons follow either.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentChanged(current); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { onCurrentChanged(list_->currentItem()); });
    connect(showDone_, &QCheckBox::clicked, this, &kelqOVNotes::onDoneClicked);
    connect(onlyCurrent_, &QCheckBox::clicked, this, &kelqOVNotes::onCurrentClicked);

    adjustSize();
    move(kelq_ovCentreOn(parent, width(), height()));
    // init runs after the layout is sized; a read failure there sets readFailed_ but leaves ok_
    // true, and exec() then refuses to show the list.
    init();
    ok_ = true;
}

kelqOVNotes::~kelqOVNotes() = default;

int kelqOVNotes::exec()
{
    // QDialog::Rejected is 0, which the callers see as a list that was never shown.
    if (readFailed_)
        return QDialog::Rejected;
    return kelQDialog::exec();
}

bool kelqOVNotes::filtered(const QTreeWidgetItem *row) const
{
    // A row counts as done when its "Erledigt" column holds any text; syncXMLData writes that
    // column's text back into the note's DONE.
    return !kelq_ovNoteVisible(row->text(ColFkn), row->text(ColPeriod), !row->text(ColDone).isEmpty(),
                               showDone_->isChecked(), onlyCurrent_->isChecked(), ctx_.period);
}

QTreeWidgetItem *kelqOVNotes::lastVisible() const
{
    // Rows hidden by the filters are skipped; with none visible this gives NULL.
    QTreeWidgetItem *last = nullptr;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (!list_->topLevelItem(i)->isHidden())
            last = list_->topLevelItem(i);
    return last;
}

int kelqOVNotes::visibleCount() const
{
    int n = 0;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (!list_->topLevelItem(i)->isHidden())
            ++n;
    return n;
}

void kelqOVNotes::sortOnce()
{
    // Sorts once by the hidden key, ascending, then turns sorting off so that rows added or
    // changed later stay where they are until the next call.
    list_->setSorting(ColSort, true);
    list_->sort();
    list_->setSorting(-1);
}

kelQListViewItem *kelqOVNotes::addRow(const QString &sort, const QString &fkn, const QString &period,
                                      const QString &text, const QString &done)
{
    // The "Text" column gets the shortened first line, the hidden last column the full text.
    return new kelQListViewItem(list_, sort, fkn, period, kelq_ovNoteFirstLine(text), done, text);
}

void kelqOVNotes::fillRow(kelQListViewItem *row, const QString &period, const QString &text, const QString &done)
{
    // The period is split the same way as in kelq_ovNoteVisible: the first two characters are the
    // month, the last four the year.
    const int month = period.left(2).toInt();
    const int year = period.right(4).toInt();
    // The key is company, year, month at fixed widths: company 42 with "03.2024" gives
    // "000042202403", so ascending order is by company, then oldest period first. The row always
    // takes the list's own company, never the one it had.
    row->setText(ColSort, QString::asprintf("%06d%04d%02d", ctx_.period.fkn, year, month));
    row->setText(ColFkn, QString::asprintf("%06d", ctx_.period.fkn));
    row->setText(ColPeriod, period);
    row->setText(ColText, kelq_ovNoteFirstLine(text));
    row->setText(ColDone, done);
    row->setText(ColFullText, text);
}

void kelqOVNotes::init()
{
    std::error_code ec;
    // No file yet is not a failure: the list opens empty and onCurrentChanged(nullptr) turns the
    // buttons off.
    if (!std::filesystem::exists(path_, ec)) {
        onCurrentChanged(nullptr);
        return;
    }
    kel_el_estack *st = kelqApp->errorStack();
    // Every company's notes are read and given a row; the company filter only hides the others, so
    // a rewrite of the file keeps them.
    std::unique_ptr<ov_xml_notes> notes = ov_xml_notes_read(path_, st);
    if (!notes) {
        kel_err_push(st, -1, "%s: ov_xml_notes_read() fails", KEL_LOC);
        kelq_failed(KEL_LOC);
        readFailed_ = true;
        return;
    }
    list_->setSorting(ColSort, false);
    for (const auto &n : notes->NOTE_LIST) {
        // This key joins the file's FKN, BJ and BM strings as they stand, whereas fillRow builds
        // it with fixed widths.
        kelQListViewItem *row = addRow(notesStr(n->FKN) + notesStr(n->BJ) + notesStr(n->BM), notesStr(n->FKN),
                                       notesStr(n->BM) + QLatin1Char('.') + notesStr(n->BJ), notesStr(n->TEXT), notesStr(n->DONE));
        // Each row owns a copy of its note; syncXMLData later writes copies of these, so the list
        // of notes read here is not kept.
        row->setUserdata(new ov_xml_note(*n), freeNote);
        row->setHidden(filtered(row));
    }
    // The oldest visible note (the last in descending order) starts current.
    QTreeWidgetItem *current = lastVisible();
    sortOnce();
    if (current)
        list_->selectItem(current);
    onCurrentChanged(current);
    // The buttons are turned on only when at least one row survives the filters.
    if (list_->topLevelItemCount() > 0 && visibleCount() > 0) {
        change_->setEnabled(true);
        delete_->setEnabled(true);
    }
}

void kelqOVNotes::onCurrentChanged(QTreeWidgetItem *row)
{
    // The buttons follow whether a row was given; a hidden row enables them but does not replace
    // the text shown.
    change_->setEnabled(row != nullptr);
    delete_->setEnabled(row != nullptr);
    if (row && !row->isHidden())
        text_->setPlainText(row->text(ColFullText));
    // Whatever row came in, a list with nothing visible ends with both buttons off and an empty
    // text area.
    if (visibleCount() == 0) {
        change_->setEnabled(false);
        delete_->setEnabled(false);
        text_->clear();
    }
}

void kelqOVNotes::applyFilters()
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        // Each row is shown again first and then hidden by the rule, so the outcome depends only
        // on its texts and the two boxes.
        row->setHidden(false);
        row->setHidden(filtered(row));
    }
    sortOnce();
    // The newest visible note (the last in ascending order) becomes current.
    QTreeWidgetItem *current = lastVisible();
    if (current) {
        list_->selectItem(current);
        change_->setEnabled(true);
        delete_->setEnabled(true);
        // The text area always shows the new current row, which can differ from the row current
        // before the filters changed.
        text_->setPlainText(current->text(ColFullText));
    } else {
        change_->setEnabled(false);
        delete_->setEnabled(false);
        text_->clear();
    }
}

void kelqOVNotes::onDoneClicked()
{
    applyFilters();
}

void kelqOVNotes::onCurrentClicked()
{
    applyFilters();
}

void kelqOVNotes::reportFormFailure()
{
    kel_err_push(kelqApp->errorStack(), -1, "%s: new kelqOVNotesForm() fails", KEL_LOC);
    kelq_failed(KEL_LOC);
}

void kelqOVNotes::reportSyncFailure()
{
    kel_err_push(kelqApp->errorStack(), -1, "%s: syncXMLData() fails", KEL_LOC);
    kelq_failed(KEL_LOC);
}

int kelqOVNotes::syncXMLData(kelQListViewItem *row)
{
    if (row) {
        // A row built by onNew has no note yet; one is made here and handed to the row together
        // with its deleter.
        auto *note = static_cast<ov_xml_note *>(row->userdata());
        if (!note) {
            note = new ov_xml_note;
            row->setUserdata(note, freeNote);
        }
        const QString period = row->text(ColPeriod);
        note->FKN = row->text(ColFkn).toStdString();
        // The period "MM.JJJJ" goes back as BJ from the last four characters and BM from the first
        // two.
        note->BJ = period.right(4).toStdString();
        note->BM = period.left(2).toStdString();
        note->TEXT = row->text(ColFullText).toStdString();
        note->DONE = row->text(ColDone).toStdString();
    }
    auto doc = ov_xml_notes_new();
    // Notes are written in the list's present order, hidden rows included; rows without a note are
    // left out, and a row already taken out of the list (as onDelete does) is not written.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        auto *r = static_cast<kelQListViewItem *>(list_->topLevelItem(i));
        if (auto *note = static_cast<const ov_xml_note *>(r->userdata()))
            doc->NOTE_LIST.push_back(std::make_unique<ov_xml_note>(*note));
    }
    kel_el_estack *st = kelqApp->errorStack();
    // Any non-zero result of the write counts as failure; the rows keep the texts that failed to
    // be written.
    if (ov_xml_notes_write(doc.get(), path_, st)) {
        kel_err_push(st, -1, "%s: ov_xml_notes_write() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

void kelqOVNotes::onNew()
{
    const kelqCommand command({"Die neue Notiz wurde nicht gespeichert", "die gespeicherten Notizen sind unverändert; das Formular öffnet sich wieder mit Ihrem Text"});
    // One form serves every retry, so after a failed write it opens again with the same period and
    // text.
    auto form = std::make_unique<kelqOVNotesForm>(this, 1);
    if (!form->isOk())
        return reportFormFailure();
    // A note that cannot be written leaves the list as the file is and
    // opens its form again with everything typed, until it is written or
    // given up.
    while (form->exec() == QDialog::Accepted) {
        // The row is made empty and filled at once so that the sort key and company number come
        // from fillRow, as in onChange.
        kelQListViewItem *row = addRow({}, {}, {}, {}, {});
        // A new note is never done.
        fillRow(row, form->periodText(), form->text(), QString());
        if (syncXMLData(row)) {
            // Deleting the unsaved row takes it and its new note out of the list again before the
            // form reopens.
            delete row;
            reportSyncFailure();
            continue;
        }
        // The filters are not applied: the new note stays in sight.
        list_->selectItem(row);
        sortOnce();
        onCurrentChanged(row);
        return;
    }
}

void kelqOVNotes::onChange()
{
    const kelqCommand command({"Die Änderung der Notiz wurde nicht gespeichert", "die gespeicherten Notizen sind unverändert; das Formular öffnet sich wieder mit Ihrem Text"});
    // With an empty list or no current row nothing opens.
    auto *row = static_cast<kelQListViewItem *>(list_->currentItem());
    if (list_->topLevelItemCount() == 0 || !row)
        return;
    auto form = std::make_unique<kelqOVNotesForm>(this, 2);
    if (!form->isOk())
        return reportFormFailure();
    form->setValues(row->text(ColPeriod), !row->text(ColDone).isEmpty(), row->text(ColFullText));
    // The row as the file holds it, to go back to when the change cannot be
    // written; the form then opens again with the change.
    const QString period = row->text(ColPeriod), full = row->text(ColFullText), done = row->text(ColDone);
    const auto *kept = static_cast<const ov_xml_note *>(row->userdata());
    // The note is copied whole before any change, so a failed write can put back exactly what the
    // file still holds.
    const std::optional<ov_xml_note> before = kept ? std::optional<ov_xml_note>(*kept) : std::nullopt;
    while (form->exec() == QDialog::Accepted) {
        // Done is stored as "Ja" or as an empty column.
        fillRow(row, form->periodText(), form->text(), form->done() ? QStringLiteral("Ja") : QString());
        if (syncXMLData(row)) {
            // Row texts and the note are both put back, so the list again matches the file while
            // the form reopens with the rejected change.
            fillRow(row, period, full, done);
            if (auto *note = static_cast<ov_xml_note *>(row->userdata()); note && before)
                *note = *before;
            reportSyncFailure();
            continue;
        }
        list_->selectItem(row);
        sortOnce();
        text_->setPlainText(row->text(ColFullText));
        break;
    }
    // Runs after a save or a cancel: the filters then decide afresh, and the current row becomes
    // the newest visible one, which may not be the row just edited.
    form.reset();
    applyFilters();
}

void kelqOVNotes::onDelete()
{
    const kelqCommand command({"Die Notiz wurde nicht gelöscht", "die gespeicherten Notizen sind unverändert"});
    QTreeWidgetItem *row = list_->currentItem();
    if (list_->topLevelItemCount() == 0 || !row)
        return;
    // Only the third button, "&Ja", deletes; "&Nein" or closing the box leaves the note.
    if (kelq_askBox("&Nein", nullptr, "&Ja", 1, "Notiz löschen?") != KELQ_ASK_B3)
        return;
    // Out of the list while the file is written; back in its place when
    // that fails.
    const int at = list_->indexOfTopLevelItem(row);
    // The row leaves the list so that syncXMLData(nullptr) writes every note but this one.
    list_->takeTopLevelItem(at);
    if (syncXMLData(nullptr)) {
        // Put back at the same index, so the list order and the file stay as they were.
        list_->insertTopLevelItem(at, row);
        list_->selectItem(row);
        onCurrentChanged(row);
        reportSyncFailure();
        return;
    }
    // Only after a successful write is the row, and with it its note, deleted.
    delete row;
    QTreeWidgetItem *current = lastVisible();
    if (current)
        list_->selectItem(current);
    onCurrentChanged(current);
}

bool kelq_ovRenumberNotes(ov_xml_notes &notes, int oldFkn, const std::string *newFkn)
{
    bool changed = false;
    for (auto it = notes.NOTE_LIST.begin(); it != notes.NOTE_LIST.end();) {
        ov_xml_note &n = **it;
        // A note with no or empty FKN never matches; "000042" matches oldFkn 42 because FKN is
        // read as a number.
        if (!n.FKN || n.FKN->empty() || kel_atoll(n.FKN->c_str()) != oldFkn) {
            ++it;
            continue;
        }
        changed = true;
        if (!newFkn) {
            // erase hands back the next element, so the loop goes on without skipping one.
            it = notes.NOTE_LIST.erase(it);
            continue;
        }
        n.FKN = *newFkn;
        ++it;
    }
    return changed;
}

// ---- the note form ----

kelqOVNotesForm::kelqOVNotesForm(QWidget *parent, int mode) : kelQDialog(parent, "kelqOVNotesForm", true)
{
    // Any mode other than 1 gets the change caption; only mode 2 gets the done box below.
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", mode == 1 ? "Notiz Neu" : "Notiz ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    period_ = new kelQLineEdit(this, "period", 4);
    period_->setMaxLen(7, true);
    period_->setReturnSignal(true);
    kelq_size(period_, 60, 20);
    auto *r1 = new QHBoxLayout;
    r1->addWidget(kelq_ovFixedLabel("Zeitraum (MM.JJJJ):", this, 130, 20));
    r1->addWidget(period_);
    r1->addStretch();
    box->addLayout(r1);
    connect(period_, &QLineEdit::returnPressed, this, &kelqOVNotesForm::onReturnPressed);
    // Return and a full period field (its seven characters) both move the focus on to the text.
    connect(period_, &kelQLineEdit::fieldFull, this, &kelqOVNotesForm::onReturnPressed);

    if (mode == 2) {
        // Only in mode 2 does done_ exist; in mode 1 it stays NULL, and setValues and done() check
        // for that.
        done_ = new kelQCheckBox(this, "done");
        kelq_size(done_, 50, 20);
        auto *r2 = new QHBoxLayout;
        r2->addWidget(kelq_ovFixedLabel("Erledigt:", this, 130, 20));
        r2->addWidget(done_);
        r2->addStretch();
        box->addLayout(r2);
    }
    box->addWidget(kelq_ovFixedLabel("Text:", this, 150, 20));
    text_ = new kelQMultiLineEdit(this, "text");
    kelq_minSize(text_, 400, 100);
    box->addWidget(text_);
    box->addWidget(kelq_ovSunkenLine(this));
    auto *cancel = kelq_ovFixedButton("Abbrechen", this, 80, 25);
    auto *save = kelq_ovFixedButton("Speichern", this, 80, 25);
    kelq_ovAddButtonRow(box, {cancel, save});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Save goes through checkValues, which alone accepts the form.
    connect(save, &QPushButton::clicked, this, &kelqOVNotesForm::checkValues);

    adjustSize();
    move(kelq_ovCentreOn(parent, width(), height()));
    init();
    ok_ = true;
}

void kelqOVNotesForm::setValues(const QString &period, bool done, const QString &text)
{
    period_->setText(period);
    if (done_)
        done_->setChecked(done);
    text_->setPlainText(text);
}

QString kelqOVNotesForm::periodText() const
{
    // The field's value through the line edit's own accessor, which the period check and the list
    // both read.
    return period_->fieldVal();
}

bool kelqOVNotesForm::done() const
{
    // Always false in mode 1, which has no done box.
    return done_ && done_->isChecked();
}

QString kelqOVNotesForm::text() const
{
    // The whole multi-line text as one string; the list stores it in full and shortens only its
    // display.
    return QString::fromStdString(text_->joinedText());
}

void kelqOVNotesForm::init()
{
    period_->setFocus();
}

void kelqOVNotesForm::onReturnPressed()
{
    text_->setFocus();
}

void kelqOVNotesForm::checkValues()
{
    // The period is checked first, so with both fields wrong only the period is reported and gets
    // the error.
    if (!kelq_ovNotePeriodValid(periodText().toStdString())) {
        kelq_validateErr(period_, "Ungültiger Zeitraum");
        return;
    }
    // Only a completely empty text is refused.
    if (text().isEmpty()) {
        kelq_validateErr(text_, "Das Feld darf nicht leer sein");
        return;
    }
    accept();
}
