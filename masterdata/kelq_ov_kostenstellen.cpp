// The cost-centre list, its form, the use test and the printout. The list
// is the working copy: each row carries its own KOSTENSTELLE record, and
// every accepted form or deletion rewrites the whole file from the rows in
// the order shown.
#include "masterdata/kelq_ov_kostenstellen.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_form_util.h"
#include "app/kelq_ov_print_file.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "masterdata/kelq_ov_konten.h"
#include "masterdata/kelq_ov_kostenstellen_print.h"
#include "masterdata/kelq_ov_masterdata_list.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Module "Kostenstellen".
constexpr int modulKostenstellen = 4;

// Registered as the deleter of a row's userdata, so each row's copy of its record is freed with
// the row.
void freeKst(void *data)
{
    ov_xml_kostenstelle_free(static_cast<ov_xml_kostenstelle *>(data));
}

QString str(const kel_xml2_str &s)
{
    // An absent value gives a null QString, which shows as an empty cell.
    return s ? QString::fromStdString(*s) : QString();
}

long long number(std::string_view text)
{
    return kel_atoll(text);
}

long long number(const QString &text)
{
    return kel_atoll(text.toStdString());
}

QString sortKey(const QString &kst)
{
    // "7" gives "007"; for numbers of up to three digits the text order of these keys is the
    // numeric order, which the hidden sort column relies on.
    return QString::fromStdString(kel_format("%03lld", number(kst)));
}

} // namespace

// Each account's AUFT is split at blanks, and the part of each pair before the slash is compared
// by value. The outer loop goes on after a hit, so the last matching account in chart order is
// reported. Example: type digit 2 and KONTO "0042" give 20042.
std::optional<int> kelq_ovKostenstelleUser(const ov_xml_konten *chart, std::string_view kst,
                                           const std::function<int(const char *type)> &typNummer)
{
    if (!chart)
        return std::nullopt;
    const long long wanted = number(kst);
    std::optional<int> user;
    for (const auto &konto : chart->KONTEN_LIST) {
        if (!konto->AUFT)
            continue;
        const std::string_view auft = *konto->AUFT;
        size_t pos = 0;
        while (pos < auft.size()) {
            // find returns npos for the last pair; min turns it into the text's end.
            const size_t end = std::min(auft.find(' ', pos), auft.size());
            const std::string_view line = auft.substr(pos, end - pos);
            pos = end + 1;
            // A leading blank or two blanks in a row give empty pieces, which are skipped.
            if (line.empty())
                continue;
            // A piece without a slash is compared whole, because find gives npos and substr then
            // takes everything.
            if (number(line.substr(0, line.find('/'))) == wanted) {
                const int digit = typNummer(konto->TYPE ? konto->TYPE->c_str() : nullptr);
                user = digit * 10000 + static_cast<int>(number(konto->KONTO.value_or(std::string())));
                break;
            }
        }
    }
    return user;
}

// ---- the list ----

kelqOVKostenstellen::kelqOVKostenstellen(kelqOV *ov, int fkn)
    : kelQDialog(ov, "kelqOVKostenstellen", true), ov_(ov),
      path_(ov->zrPath().toStdString() + "/" + OV_KOSTENSTELLEN_FILE), key_(kelq_ovDataKey(*ov)), fkn_(fkn)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Kostenstellen");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(5);

    list_ = new kelQOVListView(this, "kostenstellen");
    list_->setItemMargin(2);
    // The third, hidden column holds the zero-padded key the list sorts on; the visible KST column
    // keeps the stored text.
    list_->addColumn("KST", 40);
    list_->addColumn("Bezeichnung", 290);
    list_->addColumn(QString(), 0);
    list_->setColumnHidden(ColSortKey, true);
    list_->setColumnSort(ColKst, kelqColumnSort::Figure);
    list_->setColumnAlignment(ColKst, Qt::AlignRight);
    list_->header()->setSectionsMovable(false);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    list_->setAutoResizeColumn(ColDesc);
    list_->setGrid(true, 0);
    list_->setSorting(ColSortKey, true);
    box->addWidget(list_);

    new_ = kelq_ovButton("&Neu", this, "neu");
    change_ = kelq_ovButton("Änd&ern", this, "aendern");
    delete_ = kelq_ovButton("&Löschen", this, "loeschen");
    print_ = kelq_ovButton("Drucken", this, "drucken");
    kelq_size(print_, 70, 25);
    quit_ = kelq_ovButton("Beenden", this, "beenden");
    box->addWidget(kelq_ovSunkenLine(this));
    auto *buttons = kelq_ovRow({new_, change_, delete_}, {print_, quit_});
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->setSpacing(6);
    box->addLayout(buttons);

    // Activation is the double click and Return, each reaching onChange once.
    connect(list_, &QTreeWidget::itemActivated, this, &kelqOVKostenstellen::onChange);
    // The buttons follow both the current row and the selection, so neither kind of change leaves
    // them enabled without a row.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentChanged(current); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { onCurrentChanged(list_->currentItem()); });
    connect(new_, &QPushButton::clicked, this, &kelqOVKostenstellen::onNew);
    connect(change_, &QPushButton::clicked, this, &kelqOVKostenstellen::onChange);
    connect(delete_, &QPushButton::clicked, this, &kelqOVKostenstellen::onDelete);
    connect(print_, &QPushButton::clicked, this, &kelqOVKostenstellen::onPrint);
    connect(quit_, &QPushButton::clicked, this, &QDialog::accept);

    resize(kelq_fitX(this, 500), kelq_fitY(this, 300));
    move(ov->centerPos(width(), height()));
    // init may reject the dialog when the file cannot be read, so it runs after the window is
    // fully built.
    init();
    ok_ = true;
}

kelqOVKostenstellen::~kelqOVKostenstellen() = default;

void kelqOVKostenstellen::init()
{
    // Fixed at its designed size, unless its texts need more room.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        // Nothing to protect: the first centre must be able to create the
        // file, whatever the period state or the settings say.
        change_->setEnabled(false);
        delete_->setEnabled(false);
        list_->setFocus();
        return;
    }
    std::unique_ptr<ov_xml_kostenstellen> kst = ov_xml_kostenstellen_read(path_, key_.c_str(), kelqApp->errorStack());
    if (!kst) {
        // Rejected before it is shown: the unreadable file is never written
        // over from an empty list.
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVKostenstellen::init"), "ov_xml_kostenstellen_read() fails");
        reject();
        return;
    }
    // Rows with equal numbers keep their file order (the sort is stable).
    list_->setSorting(-1);
    QTreeWidgetItem *last = nullptr;
    for (const auto &k : kst->KOSTENSTELLE_LIST) {
        const QString nr = str(k->KST);
        auto *row = new kelQOVListViewItem(list_, last, nr, str(k->DESC), sortKey(nr));
        // Each row owns a copy of its record, freed by freeKst; syncXMLData writes from these
        // copies.
        row->setUserdata(new ov_xml_kostenstelle(*k), freeKst);
        last = row;
    }
    list_->setSorting(ColSortKey, true);
    if (QTreeWidgetItem *first = list_->topLevelItem(0))
        list_->selectItem(first);
    const bool rows = list_->topLevelItemCount() > 0;
    change_->setEnabled(rows);
    delete_->setEnabled(rows);
    // When master data of this module is locked, the list and the new, change and delete buttons
    // are passed to kelq_ovLockList.
    if (kelq_ovMasterdataLocked(ov_->info(), ov_->config(), modulKostenstellen, ov_->fkn())) {
        kelq_ovLockList(list_, {new_, change_, delete_});
    }
    list_->setFocus();
}

void kelqOVKostenstellen::onCurrentChanged(QTreeWidgetItem *row)
{
    change_->setEnabled(row != nullptr);
    delete_->setEnabled(row != nullptr);
}

// Dereferences the current row, so it must only be called while one exists; the form calls it only
// in mode 2, which onChange opens after checking for a row.
QString kelqOVKostenstellen::currentKst() const
{
    return list_->currentItem()->text(ColKst);
}

QString kelqOVKostenstellen::currentDesc() const
{
    return list_->currentItem()->text(ColDesc);
}

bool kelqOVKostenstellen::exists(const QString &nr) const
{
    // Compared by value, so a typed "7" finds a stored "007".
    const long long wanted = number(nr);
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (number(list_->topLevelItem(i)->text(ColKst)) == wanted)
            return true;
    return false;
}

void kelqOVKostenstellen::onChange()
{
    auto *row = static_cast<kelQOVListViewItem *>(list_->currentItem());
    if (list_->topLevelItemCount() == 0 || !row)
        return;
    auto form = std::make_unique<kelqOVKostenstellenForm>(ov_, this, 2);
    if (!form->isOk())
        return kelq_ovReportFailure(KEL_LOC_FN("kelqOVKostenstellen::onChange"), "new kelqOVKostenstellenForm() fails");
    if (form->exec() == QDialog::Accepted) {
        // The number field is disabled here: a stored "7" stays "7".
        row->setText(ColDesc, form->descField()->fieldVal());
        const kelqCommand command(kelq_ovListFailedWords("Die Änderung der Kostenstelle wurde nicht gespeichert", "die gespeicherten Kostenstellen", false));
        // A non-zero result means the write failed; the row keeps its new text in the list.
        if (syncXMLData(row))
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVKostenstellen::onChange"), "syncXMLData() fails");
        else
            list_->selectItem(row);
    }
    form->close();
}

void kelqOVKostenstellen::onNew()
{
    auto form = std::make_unique<kelqOVKostenstellenForm>(ov_, this, 1);
    if (!form->isOk())
        return kelq_ovReportFailure(KEL_LOC_FN("kelqOVKostenstellen::onNew"), "new kelqOVKostenstellenForm() fails");
    if (form->exec() == QDialog::Accepted) {
        // Stored with three digits, as the file's other numbers are.
        const QString nr = sortKey(form->kstField()->fieldVal());
        // The new row has no record yet; syncXMLData creates one for it.
        auto *row = new kelQOVListViewItem(list_, nr, form->descField()->fieldVal(), nr);
        const kelqCommand command(kelq_ovListFailedWords("Die neue Kostenstelle wurde nicht gespeichert", "die gespeicherten Kostenstellen", false));
        if (syncXMLData(row))
            kelq_ovReportFailure(KEL_LOC_FN("kelqOVKostenstellen::onNew"), "syncXMLData() fails");
        else
            list_->selectItem(row);
    }
    form->close();
}

void kelqOVKostenstellen::onDelete()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (list_->topLevelItemCount() == 0 || !row)
        return;
    const kelqOVKonten *konten = ov_->konten();
    // Without a chart no account can use the centre, so deletion goes ahead; the type lambda
    // dereferences konten only for a matching account, which needs a chart.
    const std::optional<int> user = kelq_ovKostenstelleUser(
        konten ? konten->konten() : nullptr, row->text(ColKst).toStdString(),
        [konten](const char *type) { return konten->typNummer(type); });
    if (user) {
        kelq_infoBox("Löschen nicht möglich.<br>Kostenstelle ist in Verwendung bei Aufteilung von Konto: %05d",
                     *user);
        return;
    }
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 2, "Kostenstelle löschen?") != KELQ_ASK_B3)
        return;
    // The row is removed first, so the rewrite below no longer contains it.
    delete row;
    const kelqCommand command(kelq_ovListFailedWords("Das Löschen der Kostenstelle wurde nicht gespeichert", "die gespeicherten Kostenstellen", false));
    // No row is passed, since there is none left to copy into its record; the remaining rows are
    // written as they stand.
    if (syncXMLData(nullptr))
        kelq_ovReportFailure(KEL_LOC_FN("kelqOVKostenstellen::onDelete"), "syncXMLData() fails");
}

int kelqOVKostenstellen::syncXMLData(kelQOVListViewItem *row)
{
    // Refreshes the given row's record from its cells, creating the record for a row added by
    // onNew.
    if (row) {
        auto *kst = static_cast<ov_xml_kostenstelle *>(row->userdata());
        if (!kst) {
            kst = ov_xml_kostenstelle_new().release();
            row->setUserdata(kst, freeKst);
        }
        kst->KST = row->text(ColKst).toStdString();
        kst->DESC = row->text(ColDesc).toStdString();
    }
    // The whole file is rebuilt from the rows in their current sorted order; rows without a record
    // are not written.
    auto doc = ov_xml_kostenstellen_new();
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        auto *r = static_cast<kelQListViewItem *>(list_->topLevelItem(i));
        if (auto *kst = static_cast<const ov_xml_kostenstelle *>(r->userdata()))
            doc->KOSTENSTELLE_LIST.push_back(std::make_unique<ov_xml_kostenstelle>(*kst));
    }
    kel_el_estack *st = kelqApp->errorStack();
    // A non-zero result from the write is a failure: the error is pushed, 1 is returned and no
    // change is signalled.
    if (ov_xml_kostenstellen_write(doc.get(), path_, key_.c_str(), st)) {
        kel_err_push(st, -1, "%s: ov_xml_kostenstellen_write() fails",
                     KEL_LOC_FN("kelqOVKostenstellen::syncXMLData"));
        return 1;
    }
    // Listeners are told only after the file was written.
    emit kostenstellenChanged();
    return 0;
}

void kelqOVKostenstellen::onPrint()
{
    if (list_->topLevelItemCount() == 0)
        return;
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = list_->topLevelItem(i);
        rows.emplace_back(r->text(ColKst).toStdString(), r->text(ColDesc).toStdString());
    }
    // Screen resolution keeps the printer's pixels near the screen's, and the page layout is
    // scaled to them below.
    QPrinter printer(QPrinter::ScreenResolution);
    if (!kelq_ovRunPrintDialog(printer, this))
        return;
    kelqOVPrintFile file(printer);
    if (!file.ready())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // The scale comes from the page height in device pixels; px applies it to every coordinate and
    // size of the laid-out texts.
    const double s = kelq_ovKstPrintScale(printer.pageRect(QPrinter::DevicePixel).toRect().height());
    auto px = [s](int v) { return static_cast<int>(v * s); };
    painter.setFont(QFont(QStringLiteral("Helvetica"), 10, QFont::Normal));
    bool first = true;
    for (const kelqOVKstPrintPage &page : kelq_ovKostenstellenPages(rows, fkn_)) {
        // A new page starts before every page except the first.
        if (!first)
            printer.newPage();
        first = false;
        for (const kelqOVKstPrintText &t : page)
            painter.drawText(px(t.x), px(t.y), px(t.w), px(t.h), t.align, QString::fromStdString(t.text));
    }
    // A printout into a file that the painter could not end is not whole:
    // the file says so when it is to take its name.
    painter.end();
    file.commit();
}

// ---- the form ----

kelqOVKostenstellenForm::kelqOVKostenstellenForm(kelqOV *ov, kelqOVKostenstellen *owner, int mode)
    : kelQDialog(owner, "kelqOVKostenstellenForm", true), mode_(mode), ov_(ov), owner_(owner)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", mode == 1 ? "Kostenstelle Neu" : "Kostenstelle ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    // The number field holds at most three characters and the mask "999" admits digits only; the
    // description holds up to 30 characters.
    kst_ = kelq_ovField(this, "KST", 4, 3, 60);
    kst_->setInputMask(QStringLiteral("999"));
    desc_ = kelq_ovField(this, "DESC", 4, 30, 255);
    const struct {
        const char *label;
        kelQLineEdit *field;
    } rows[] = {{"Kostenstellennummer:", kst_}, {"Bezeichnung:", desc_}};
    for (const auto &r : rows) {
        box->addLayout(kelq_ovLabelledRow(this, r.label, r.field));
        // Return and a full field both move focus on, so typing three digits jumps to the
        // description.
        connect(r.field, &QLineEdit::returnPressed, this, &kelqOVKostenstellenForm::onReturnPressed);
        connect(r.field, &kelQLineEdit::fieldFull, this, &kelqOVKostenstellenForm::onReturnPressed);
    }
    // When changing a centre, the number is shown but cannot be edited, so the row's stored number
    // never changes here.
    if (mode == 2) {
        kst_->setText(owner->currentKst());
        kst_->setEnabled(false);
        desc_->setText(owner->currentDesc());
    }

    cancel_ = kelq_ovButton("Abbrechen", this, "abbrechen");
    save_ = kelq_ovButton("Speichern", this, "speichern");
    kelq_ovAddFoot(this, box, {cancel_, save_});
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Saving goes through checkValues, which accepts only valid input.
    connect(save_, &QPushButton::clicked, this, &kelqOVKostenstellenForm::checkValues);

    adjustSize();
    move(ov->centerPos(width(), height()));
    init();
    ok_ = true;
}

void kelqOVKostenstellenForm::init()
{
    if (mode_ == 2)
        desc_->setFocus();
    else
        kst_->setFocus();
}

void kelqOVKostenstellenForm::onReturnPressed()
{
    // Focus moves through number, description and the save button in that order.
    kelq_ovFocusNext(this, {kst_, desc_, save_});
}

void kelqOVKostenstellenForm::checkValues()
{
    const QString nr = kst_->fieldVal();
    // A number that reads as 0, an empty field included, is refused.
    if (kel_atoll(nr.toStdString()) == 0)
        return kelq_validateErr(kst_, "Bitte einen Wert von 000 bis 999 eingeben");
    // Splits find centres by their value: "7" and "007" would be one.
    if (mode_ == 1 && owner_->exists(nr))
        return kelq_validateErr(kst_, "Dieselbe Kostenstelle existiert bereits");
    accept();
}
