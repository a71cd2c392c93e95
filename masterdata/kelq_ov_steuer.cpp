// The tax-rate list and its form. The list is the working copy: each row
// carries its own STEUERSATZ record, and every accepted form or deletion
// rewrites the whole file from the rows in the order shown.
#include "masterdata/kelq_ov_steuer.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_form_util.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_time.h"
#include "datafiles/ov_steuer.h"
#include "masterdata/kelq_ov_masterdata_list.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_lined_fmt.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <string_view>

namespace {

// Module "Steuerkennzeichen ändern".
constexpr int modulSteuer = 3;

// Deleter handed to setUserdata together with a row's record, so the row releases its copy through
// ov_xml_steuersatz_free when it is deleted, for example by onDelete.
void freeSatz(void *data)
{
    ov_xml_steuersatz_free(static_cast<ov_xml_steuersatz *>(data));
}

// An absent optional field becomes an empty QString, so a record that lacks a field shows an empty
// cell instead of failing.
QString steuerStr(const kel_xml2_str &s)
{
    return s ? QString::fromStdString(*s) : QString();
}

// Returns an empty view when pos lies past the end, and substr clips len to what is left, so a
// short date yields short or empty pieces instead of throwing std::out_of_range.
std::string_view part(std::string_view s, size_t pos, size_t len)
{
    return pos < s.size() ? s.substr(pos, len) : std::string_view();
}

// Sort key of a stored date "DD.MM.YYYY": its year, month and day texts
// joined, whatever they hold.
QString storedKey(std::string_view date)
{
    // The pieces are taken by position, so "01.03.2015" gives "2015" + "03" + "01" = "20150301". A
    // date stored in another layout sorts by whatever characters stand at those positions.
    const std::string key = std::string(part(date, 6, 4)) + std::string(part(date, 3, 2)) +
                            std::string(part(date, 0, 2));
    return QString::fromStdString(key);
}

// Sort key of a checked form date: year, month and day read as numbers.
QString formKey(const QString &date)
{
    const std::string d = date.toStdString();
    // Each piece is read as a number and zero-padded, so "01.03.2015" gives 2015, 3 and 1, which
    // print as "20150301". A well-formed date therefore gets the same key here as from storedKey,
    // and new or edited rows sort among the rows read from the file.
    return QString::fromStdString(kel_format("%04ld%02ld%02ld", kelq_atol(part(d, 6, 4)), kelq_atol(part(d, 3, 2)),
                                             kelq_atol(part(d, 0, 2))));
}

QString percent(const QString &text)
{
    // Reads the text as a number and prints it with two decimals, so "7" becomes "7.00". The list
    // cell and the stored PROZ field both go through this, so they always carry the same text.
    return QString::fromStdString(kel_format("%.2f", kelq_atof(text.toStdString())));
}

} // namespace

// ---- the list ----

kelqOVSteuer::kelqOVSteuer(kelqOV *ov)
    : kelQDialog(ov, "kelqOVSteuer", true), ov_(ov), path_(kel_dd_path(ov->datHome(), KEL_DD_ETC, OV_STEUER_FILE))
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Steuersätze");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(5);

    list_ = new kelQOVListView(this, "steuer");
    list_->setItemMargin(3);
    list_->addColumn("Gültig vom", 80);
    list_->addColumn("KZ", 40);
    list_->addColumn("Bezeichnung", 290);
    list_->addColumn("Prozent", 80);
    // The hidden fifth column holds the YYYYMMDD key. The shown "Gültig vom" text is DD.MM.YYYY
    // and would not order rows by date.
    list_->addColumn(QString(), 0);
    list_->setColumnHidden(ColSortKey, true);
    list_->setColumnSort(ColValidFrom, kelqColumnSort::Date);
    list_->setColumnSort(ColKz, kelqColumnSort::Figure);
    list_->setColumnSort(ColProz, kelqColumnSort::Figure);
    list_->setColumnAlignment(ColProz, Qt::AlignRight);
    list_->header()->setSectionsMovable(false);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    list_->setAutoResizeColumn(ColDesc);
    list_->setGrid(true, 0);
    // The rows are ordered by the hidden key column. init turns this sorting off while it fills
    // the list and then sets it again.
    list_->setSorting(ColSortKey, false);
    kelq_minSize(list_, 500, 180);
    box->addWidget(list_);

    new_ = kelq_ovButton("&Neu", this, "neu");
    change_ = kelq_ovButton("Änd&ern", this, "aendern");
    delete_ = kelq_ovButton("&Löschen", this, "loeschen");
    quit_ = kelq_ovButton("Beenden", this, "beenden");
    box->addWidget(kelq_ovSunkenLine(this));
    auto *buttons = kelq_ovRow({new_, change_, delete_}, {quit_});
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->setSpacing(6);
    box->addLayout(buttons);

    // Activation is the double click and Return, each reaching onChange once.
    connect(list_, &QTreeWidget::itemActivated, this, &kelqOVSteuer::onChange);
    // Either signal updates the buttons, so Ändern and Löschen follow whether a current row
    // exists.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentChanged(current); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { onCurrentChanged(list_->currentItem()); });
    connect(new_, &QPushButton::clicked, this, &kelqOVSteuer::onNew);
    connect(change_, &QPushButton::clicked, this, &kelqOVSteuer::onChange);
    connect(delete_, &QPushButton::clicked, this, &kelqOVSteuer::onDelete);
    connect(quit_, &QPushButton::clicked, this, &QDialog::accept);

    adjustSize();
    move(ov->centerPos(width(), height()));
    // ok_ is set even when init rejected the dialog. Callers see that rejection only in the result
    // of exec.
    init();
    ok_ = true;
}

kelqOVSteuer::~kelqOVSteuer() = default;

void kelqOVSteuer::init()
{
    // The error_code overload does not throw. An error while checking counts as "no file", and the
    // list then starts empty.
    std::error_code ec;
    const bool file = std::filesystem::exists(path_, ec);
    if (file) {
        std::unique_ptr<ov_xml_steuer> steuer = ov_xml_steuer_read(path_, kelqApp->errorStack());
        if (!steuer) {
            // Rejected before it is shown: the unreadable file is never
            // written over from an empty list.
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVSteuer::init"), "ov_xml_steuer_read() fails");
            reject();
            return;
        }
        // Rows with equal dates keep their file order (the sort is stable),
        // so that a rewrite never changes which of two rates applies.
        list_->setSorting(-1);
        QTreeWidgetItem *last = nullptr;
        for (const auto &s : steuer->STEUER_LIST) {
            // Passing the previous row inserts each new row after it, so rows are added in file
            // order.
            auto *row = new kelQOVListViewItem(list_, last, steuerStr(s->VALID_FROM), steuerStr(s->KZ), steuerStr(s->DESC),
                                               steuerStr(s->PROZ), storedKey(s->VALID_FROM.value_or(std::string())));
            // Each row owns a full copy of its record. syncXMLData overwrites only the four shown
            // fields, so any other content of the record is written back unchanged.
            row->setUserdata(new ov_xml_steuersatz(*s), freeSatz);
            last = row;
        }
        list_->setSorting(ColSortKey, false);
        // With sorting restored, the first top-level row is the first by key, and it becomes
        // current.
        if (QTreeWidgetItem *first = list_->topLevelItem(0))
            list_->selectItem(first);
    }
    // With no rows, Ändern and Löschen start disabled until onCurrentChanged sees a current row.
    const bool rows = list_->topLevelItemCount() > 0;
    change_->setEnabled(rows);
    delete_->setEnabled(rows);
    // Without a file there is nothing to protect, and the first rate must
    // be able to create it.
    if (file && kelq_ovMasterdataLocked(ov_->info(), ov_->config(), modulSteuer, ov_->fkn())) {
        kelq_ovLockList(list_, {new_, change_, delete_});
    }
}

void kelqOVSteuer::onCurrentChanged(QTreeWidgetItem *row)
{
    change_->setEnabled(row != nullptr);
    delete_->setEnabled(row != nullptr);
}

// Each of these getters dereferences currentItem without a check. Only the mode-2 form calls them,
// and onChange opens that form only after confirming a current row exists.
QString kelqOVSteuer::currentValidFrom() const
{
    return list_->currentItem()->text(ColValidFrom);
}

QString kelqOVSteuer::currentKZ() const
{
    return list_->currentItem()->text(ColKz);
}

QString kelqOVSteuer::currentDesc() const
{
    return list_->currentItem()->text(ColDesc);
}

QString kelqOVSteuer::currentProz() const
{
    return list_->currentItem()->text(ColProz);
}

// The code is compared as a number and the date as exact text. "3" matches "03", but "1.3.2015"
// does not match "01.03.2015".
bool kelqOVSteuer::exists(int code, const QString &date) const
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list_->topLevelItem(i);
        if (kelq_atol(row->text(ColKz).toStdString()) == code && row->text(ColValidFrom) == date)
            return true;
    }
    return false;
}

void kelqOVSteuer::onChange()
{
    auto *row = static_cast<kelQOVListViewItem *>(list_->currentItem());
    // Double click, Return and the button all end here, so the guard covers an empty list and a
    // list without a current row.
    if (list_->topLevelItemCount() == 0 || !row)
        return;
    // Mode 2 copies the current row's texts in its constructor, so the form must be built while
    // that row is still current.
    auto form = std::make_unique<kelqOVSteuerForm>(ov_, this, 2);
    if (!form->isOk())
        return kelq_ovReportFailure(KEL_LOC_FN("kelqOVSteuer::onChange"), "new kelqOVSteuerForm() fails");
    // The row's texts and its sort key are updated first, and syncXMLData then copies the texts
    // into the row's record. The new key lets the list move the row to its new date position.
    if (form->exec() == QDialog::Accepted) {
        const QString date = form->validFromField()->fieldVal();
        row->setText(ColValidFrom, date);
        row->setText(ColKz, form->kzField()->fieldVal());
        row->setText(ColDesc, form->descField()->fieldVal());
        row->setText(ColProz, percent(form->prozField()->fieldVal()));
        row->setText(ColSortKey, formKey(date));
        const kelqCommand command(kelq_ovListFailedWords("Die Änderung des Steuersatzes wurde nicht gespeichert", "die gespeicherten Steuersätze", false));
        // A non-zero result means the file was not written. syncXMLData has already pushed its
        // message onto the application's stack, and the report shows it.
        if (syncXMLData(row))
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVSteuer::onChange"), "syncXMLData() fails");
        else
            list_->selectItem(row);
    }
    // The form is closed here and deleted when the unique_ptr goes out of scope.
    form->close();
}

void kelqOVSteuer::onNew()
{
    auto form = std::make_unique<kelqOVSteuerForm>(ov_, this, 1);
    if (!form->isOk())
        return kelq_ovReportFailure(KEL_LOC_FN("kelqOVSteuer::onNew"), "new kelqOVSteuerForm() fails");
    if (form->exec() == QDialog::Accepted) {
        const QString date = form->validFromField()->fieldVal();
        // The new row has no record yet. syncXMLData creates one from the row's texts.
        auto *row = new kelQOVListViewItem(list_, date, form->kzField()->fieldVal(), form->descField()->fieldVal(),
                                           percent(form->prozField()->fieldVal()), formKey(date));
        const kelqCommand command(kelq_ovListFailedWords("Der neue Steuersatz wurde nicht gespeichert", "die gespeicherten Steuersätze", false));
        if (syncXMLData(row))
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVSteuer::onNew"), "syncXMLData() fails");
        else
            list_->selectItem(row);
    }
    form->close();
}

void kelqOVSteuer::onDelete()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (list_->topLevelItemCount() == 0 || !row)
        return;
    // Only the answer KELQ_ASK_B3 goes on to delete; any other answer returns.
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 2, "Steuersatz löschen?") != KELQ_ASK_B3)
        return;
    // Deleting the row also frees its record through freeSatz and takes it out of the list. The
    // rewrite below therefore leaves it out, and no row is passed to update.
    delete row;
    const kelqCommand command(kelq_ovListFailedWords("Das Löschen des Steuersatzes wurde nicht gespeichert", "die gespeicherten Steuersätze", false));
    if (syncXMLData(nullptr))
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVSteuer::onDelete"), "syncXMLData() fails");
}

int kelqOVSteuer::syncXMLData(kelQOVListViewItem *row)
{
    if (row) {
        // A row created by onNew has no record yet. The fresh record is handed to the row, which
        // then owns it.
        auto *satz = static_cast<ov_xml_steuersatz *>(row->userdata());
        if (!satz) {
            satz = ov_xml_steuersatz_new().release();
            row->setUserdata(satz, freeSatz);
        }
        satz->VALID_FROM = row->text(ColValidFrom).toStdString();
        satz->KZ = row->text(ColKz).toStdString();
        satz->DESC = row->text(ColDesc).toStdString();
        // PROZ passes through percent again, so the stored value keeps its two-decimal form even
        // if the cell text was set elsewhere.
        satz->PROZ = percent(row->text(ColProz)).toStdString();
    }
    auto doc = ov_xml_steuer_new();
    // Records are copied in the list's current order, which is the sort-key order. The file is
    // therefore rewritten sorted by date, and the new document owns its copies.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        auto *r = static_cast<kelQListViewItem *>(list_->topLevelItem(i));
        if (auto *satz = static_cast<const ov_xml_steuersatz *>(r->userdata()))
            doc->STEUER_LIST.push_back(std::make_unique<ov_xml_steuersatz>(*satz));
    }
    kel_el_estack *st = kelqApp->errorStack();
    // steuerChanged is emitted only after a successful write. Listeners never reload after a
    // failed rewrite.
    if (ov_xml_steuer_write(doc.get(), path_, st)) {
        kel_err_push(st, -1, "%s: ov_xml_steuer_write() fails", KEL_LOC_FN("kelqOVSteuer::syncXMLData"));
        return 1;
    }
    emit steuerChanged();
    return 0;
}

// ---- the form ----

kelqOVSteuerForm::kelqOVSteuerForm(kelqOV *ov, kelqOVSteuer *owner, int mode)
    : kelQDialog(owner, "kelqOVSteuerForm", true), mode_(mode), ov_(ov), owner_(owner)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", mode == 1 ? "Steuersatz Neu" : "Steuersatz ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    kz_ = kelq_ovField(this, "KZ", 0, 1, 20);
    validFrom_ = kelq_ovField(this, "VALID_FROM", 4, 10, 80);
    desc_ = kelq_ovField(this, "DESC", 4, 30, 255);
    proz_ = kelq_ovField(this, "PROZ", 2, 5, 80);
    // Pairs each label with its field. In every field, Return or a full field moves focus on in
    // the order kept by onReturnPressed.
    const struct {
        const char *label;
        kelQLineEdit *field;
    } rows[] = {
        {"Kennzeichen:", kz_}, {"Gültig vom:", validFrom_}, {"Bezeichnung:", desc_}, {"Prozent:", proz_}};
    for (const auto &r : rows) {
        box->addLayout(kelq_ovLabelledRow(this, r.label, r.field));
        connect(r.field, &QLineEdit::returnPressed, this, &kelqOVSteuerForm::onReturnPressed);
        connect(r.field, &kelQLineEdit::fieldFull, this, &kelqOVSteuerForm::onReturnPressed);
    }
    // A change starts from the owner's current row. The code field is disabled, so a change cannot
    // give a rate another code.
    if (mode == 2) {
        kz_->setText(owner->currentKZ());
        kz_->setEnabled(false);
        validFrom_->setText(owner->currentValidFrom());
        desc_->setText(owner->currentDesc());
        proz_->setText(owner->currentProz());
    }

    cancel_ = kelq_ovButton("Abbrechen", this, "abbrechen");
    save_ = kelq_ovButton("Speichern", this, "speichern");
    kelq_ovAddFoot(this, box, {cancel_, save_});
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Save does not accept directly; only checkValues calls accept once every check passes.
    connect(save_, &QPushButton::clicked, this, &kelqOVSteuerForm::checkValues);

    adjustSize();
    move(ov->centerPos(width(), height()));
    init();
    ok_ = true;
}

void kelqOVSteuerForm::init()
{
    // In mode 2 the code field is disabled and cannot take focus, so editing starts at the date.
    if (mode_ == 2)
        validFrom_->setFocus();
    else
        kz_->setFocus();
}

void kelqOVSteuerForm::onReturnPressed()
{
    // Focus moves through the fields in on-screen order and ends on Speichern.
    kelq_ovFocusNext(this, {kz_, validFrom_, desc_, proz_, save_});
}

void kelqOVSteuerForm::checkValues()
{
    // Only a code that reads as the number 0 is refused here.
    const int kz = static_cast<int>(kelq_atol(kz_->fieldVal().toStdString()));
    if (kz == 0)
        return kelq_validateErr(kz_, "Bitte einen Wert von 1 bis 9 eingeben");
    // Stored dates are read back with "%d.%m.%Y": only a complete date with
    // its dots is taken, else the rate could never be found again.
    const QString date = validFrom_->fieldVal();
    if (!kel_date_text_valid(date.toStdString()))
        return kelq_validateErr(validFrom_, "Ungültiges Datum");
    // Only a percentage that reads as exactly 0 is refused.
    if (kelq_atof(proz_->fieldVal().toStdString()) == 0)
        return kelq_validateErr(proz_, "Das Feld darf nicht leer bzw. muss größer als 0.0 sein");
    // Only a new rate is compared with the list, using the same code number and the same date text
    // as exists().
    if (mode_ == 1 && owner_->exists(kz, date))
        return kelq_validateErr(kz_, "Derselbe Steuersatz existiert bereits");
    accept();
}
