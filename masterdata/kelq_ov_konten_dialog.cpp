// The chart-of-accounts dialog: loading, filters, search, header sorting,
// the account form's round trip, writing the chart, and the printout.
#include "masterdata/kelq_ov_konten_dialog.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_form_util.h"
#include "app/kelq_ov_print_file.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_check.h" // kelq_ovReadInt
#include "base/kel_amount.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "masterdata/kelq_ov_konten.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "masterdata/kelq_ov_konten_print.h"
#include "masterdata/kelq_ov_konten_rows.h"
#include "masterdata/kelq_ov_masterdata_list.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_browser.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

using Col = kelqOVKontenDialog::Column;

// This is the deleter handed to setUserdata, so each account row frees its own record copy.
void freeKonto(void *p)
{
    ov_xml_konto_free(static_cast<ov_xml_konto *>(p));
}

// The copy is deep, through the record's descriptor. Rows therefore keep their records after the
// chart read in init() is released at the end of that method.
std::unique_ptr<ov_xml_konto> copyKonto(const ov_xml_konto &k)
{
    auto c = ov_xml_konto_new();
    kel_xml2_el_desc_el_copy(c.get(), &k, ov_xml_konto_desc, 0);
    return c;
}

// An unset value becomes a null QString, which shows as an empty cell.
QString q(const kel_xml2_str &s)
{
    return s ? QString::fromStdString(*s) : QString();
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// The three group rows: title and type.
struct Group {
    const char *title;
    const char *typ;
};
// The order of this table is the order of the group rows, and filterTyp() maps the filter combo's
// titles to types through it.
constexpr Group groups[] = {{"Sachkonten", "Sachkonto"}, {"Kunden", "Kunde"}, {"Lieferanten", "Lieferant"}};

void showErrors(const char *location)
{
    kelq_failed(location);
}

} // namespace

kelqOVKontenDialog::kelqOVKontenDialog(kelqOV *main, int fkn, int von, int bis, int jahr, int konto)
    : kelQDialog(main, "kelqOVKontenDialog", true), main_(main), fkn_(fkn), preset_(konto)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Konten");
    // The period directory ends in the year, the first month and the last month. A single month,
    // where bis equals von, gives 00 as its last two digits: von 3, bis 3 ends in 0300, and von 1,
    // bis 12 ends in 0112.
    path_ = kel_dd_period(main->datHome(), fkn, kel_format("%04d%02d%02d", jahr, von, bis == von ? 0 : bis)) + "/" +
            OV_KONTEN_FILE;

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(5);

    filter_ = new kelQComboBox(false, this, "filter");
    // "Alle" comes first and the other entries are the group titles, so filterTyp() finds every
    // other entry in groups.
    for (const char *t : {"Alle", "Sachkonten", "Kunden", "Lieferanten"})
        filter_->addItem(QString::fromUtf8(t));
    kelq_size(filter_, 120, 20);
    standard_ = new kelQCheckBox("Nur Standardkonten", this, "standard");
    // Checked from the start, so accounts whose Prop has 'N' at index 4 are hidden as soon as they
    // are loaded.
    standard_->setChecked(true);
    auto *top = new QHBoxLayout;
    top->addWidget(kelq_ovFixedLabel(" Filter:", this, 60, 20));
    top->addWidget(filter_);
    top->addSpacing(10);
    top->addWidget(standard_);
    top->addStretch();
    box->addLayout(top);

    list_ = new kelQOVListView(this, "konten");
    // Automatic sorting stays off. Rows keep their insertion place until sortOnce() sorts them
    // explicitly.
    list_->setSorting(-1);
    // The entries must follow the Column enum, because the column index is the enum value. Only
    // the first two columns get a width.
    const std::pair<const char *, int> columns[ColumnCount] = {
        {"Konto", 80}, {"Bezeichnung", 190}, {"Typ", 0}, {"Attr", 0}, {"AB", 0},    {"Key", 0},
        {"Ust", 0},    {"Prop", 0},          {"Auft", 0}, {"BIC", 0}, {"IBAN", 0}, {"DescKey", 0},
    };
    for (const auto &[label, width] : columns)
        list_->addColumn(QString::fromUtf8(label), width);
    // Every column from ColTyp on holds record text or a sort key and is never shown.
    for (int c = ColTyp; c < ColumnCount; ++c)
        list_->setColumnHidden(c, true);
    list_->setGrid(true, 0);
    list_->setAutoResizeColumn(ColDesc);
    list_->header()->setSectionsMovable(false);
    list_->header()->setSectionResizeMode(ColKonto, QHeaderView::Fixed);
    list_->header()->setSectionsClickable(true);
    const int rowHeight = list_->fontMetrics().lineSpacing();
    // The minimum height fits 15 text lines plus the fixed part given to kelq_fitY.
    list_->setMinimumSize(kelq_fitX(list_, 500), 15 * rowHeight + kelq_fitY(list_, 94));
    box->addWidget(list_, 1);

    search_ = new kelQLineEdit(this, "search", KELQ_FT_TEXT);
    kelq_size(search_, 400, 20);
    auto *find = new QHBoxLayout;
    find->addWidget(kelq_ovFixedLabel(" Suchen:", this, 60, 20));
    find->addWidget(search_);
    find->addStretch();
    box->addLayout(find);

    box->addWidget(kelq_ovFixedLabel(" Eigenschaften:", this, 100, 20));
    props_ = new kelQTextBrowser(this, "properties");
    kelq_minSize(props_, 500, 100);
    // The properties box is never taller than the larger of its fitted 100 and six text lines.
    props_->setMaximumHeight(std::max(kelq_fitY(props_, 100), 6 * rowHeight));
    box->addWidget(props_);
    box->addWidget(kelq_ovSunkenLine(this));

    new_ = kelq_ovFixedButton("&Neu", this, 80, 25);
    change_ = kelq_ovFixedButton("Änd&ern", this, 80, 25);
    delete_ = kelq_ovFixedButton("&Löschen", this, 80, 25);
    print_ = kelq_ovFixedButton("Drucken", this, 80, 25);
    close_ = kelq_ovFixedButton("Beenden", this, 80, 25);
    auto *buttons = new QHBoxLayout;
    for (QWidget *b : {new_, change_, delete_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(print_);
    buttons->addWidget(close_);
    box->addLayout(buttons);

    // activated fires only on a choice by the user. setFilter(0) from code does not feed back into
    // it.
    connect(filter_, qOverload<int>(&QComboBox::activated), this, &kelqOVKontenDialog::setFilter);
    connect(standard_, &QCheckBox::toggled, this, &kelqOVKontenDialog::onStKToggled);
    // itemActivated is both Return and the double click (once each).
    connect(list_, &QTreeWidget::itemActivated, this, [this] { onChange(); });
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentChanged(current); });
    connect(list_->header(), &QHeaderView::sectionClicked, this, &kelqOVKontenDialog::onHeaderClicked);
    connect(search_, &QLineEdit::textChanged, this, &kelqOVKontenDialog::onSuchen);
    connect(new_, &QPushButton::clicked, this, &kelqOVKontenDialog::onNew);
    connect(change_, &QPushButton::clicked, this, &kelqOVKontenDialog::onChange);
    connect(delete_, &QPushButton::clicked, this, &kelqOVKontenDialog::onDelete);
    connect(print_, &QPushButton::clicked, this, &kelqOVKontenDialog::onPrint);
    // "Beenden" writes the chart before accepting, and stays open when the write fails.
    connect(close_, &QPushButton::clicked, this, &kelqOVKontenDialog::complete);

    adjustSize();
    move(main->centerPos(width(), height()));
    // init() runs after centring. An unreadable chart makes it reject, yet ok_ is still set.
    init();
    ok_ = true;
}

kelqOVKontenDialog::~kelqOVKontenDialog()
{
    // Taking the widgets apart moves the focus and the current row: the
    // signals that causes must not reach slots of a form that is going.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

// ---- rows ----

ov_xml_konto *kelqOVKontenDialog::record(const QTreeWidgetItem *row)
{
    // Only rows of type kelQListViewItem can carry a record. For any other row the result is null.
    const auto *r = dynamic_cast<const kelQListViewItem *>(row);
    return r ? static_cast<ov_xml_konto *>(r->userdata()) : nullptr;
}

bool kelqOVKontenDialog::isGroupRow(const QTreeWidgetItem *row)
{
    // The heading flag is set only by addGroupRow().
    const auto *r = dynamic_cast<const kelQOVListViewItem *>(row);
    return r && r->heading;
}

bool kelqOVKontenDialog::module2() const
{
    // This decides whether customer numbers show a two-digit sub-number.
    return ov_config_modul_enabled(main_->config(), 2, fkn_) != 0;
}

int kelqOVKontenDialog::typDigit(const QString &typ) const
{
    return main_->state().createKonten()->typNummer(s(typ).c_str());
}

bool kelqOVKontenDialog::isFinal() const
{
    // Only the exact text "1" counts as final. A final period allows no new and no deleted
    // accounts.
    const ov_xml_info *info = main_->info();
    return info && info->IS_FINAL && *info->IS_FINAL == "1";
}

void kelqOVKontenDialog::addGroupRow(const char *title, const char *typ)
{
    const int digit = typDigit(QString::fromUtf8(typ));
    // The group's key is its digit followed by four zeros, for example "20000". It sorts before
    // the digit's accounts, such as "20015" from addRow or "2001500" from fillFromValues.
    const QString key = digit == 0 ? QStringLiteral("00000") : QString::asprintf("%d0000", digit);
    QTreeWidgetItem *last = list_->topLevelItem(list_->topLevelItemCount() - 1);
    auto *row = new kelQOVListViewItem(list_, last, QString::fromUtf8(title), QString(), QString::fromUtf8(typ),
                                       QString(), QString(), key);
    // The name sort key also starts with the digit, and groupRowsInFront() puts the headings back
    // ahead of their accounts after a sort.
    row->setText(ColDescKey, QString::asprintf("%d %s", digit, title));
    row->heading = true;
    // The heading can be neither selected nor activated by the user.
    row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
}

// New rows are appended after the current last row, and init() sorts them afterwards.
kelQOVListViewItem *kelqOVKontenDialog::addRow(const ov_xml_konto &k)
{
    const QString typ = q(k.TYPE);
    const int digit = typDigit(typ);
    const int number = k.KONTO ? kelq_ovReadInt(*k.KONTO) : 0;
    QString konto = q(k.KONTO);
    // Customers show four digits, plus the two-digit sub-number when module 2 is on. Number 42
    // with sub-number 3 shows "0042 03" (seven characters), and "0042" without module 2. Other
    // types show KONTO as stored.
    if (typ == QLatin1String("Kunde"))
        konto = module2() ? QString::asprintf("%04d %02d", number, k.KONTO_NZ ? kelq_ovReadInt(*k.KONTO_NZ) : 0)
                          : QString::asprintf("%04d", number);
    QTreeWidgetItem *last = list_->topLevelItem(list_->topLevelItemCount() - 1);
    auto *row = new kelQOVListViewItem(list_, last, konto, q(k.DESC), typ, q(k.ATTR), q(k.AB),
                                       QString::asprintf("%d%04d", digit, number), q(k.UST), q(k.PROP));
    row->setText(ColAuft, q(k.AUFT));
    row->setText(ColBic, q(k.BIC));
    row->setText(ColIban, q(k.IBAN));
    row->setText(ColDescKey, QString::fromStdString(kelq_ovDescSortKey(digit, k.DESC.value_or(""))));
    // The row takes ownership of a copy, never of the chart's record.
    row->setUserdata(copyKonto(k).release(), freeKonto);
    return row;
}

// Needs transit_ from a runForm() that was accepted. rec is a scratch record that only yields the
// display texts; the row's own record is changed later, in syncXMLData().
void kelqOVKontenDialog::fillFromValues(QTreeWidgetItem *row)
{
    const kelqOVKontoValues &v = *transit_;
    const int digit = typDigit(QString::fromStdString(v.typ));
    // The type is compared by digit, not by text.
    const bool kundeDigit = digit == typDigit(QStringLiteral("Kunde"));
    // The texts the record will hold: what the user left as it was stays
    // as stored, so that the row and the file agree.
    const ov_xml_konto *stored = record(row);
    auto rec = stored ? copyKonto(*stored) : ov_xml_konto_new();
    kelq_ovStoreKonto(*rec, v, shown_ ? &*shown_ : nullptr);
    // Konto 42 with sub-number 3 shows "0042 03" with module 2, otherwise "0042". The key
    // "%d%04d%02d" always includes the sub-number, for example "2004203".
    row->setText(ColKonto, kundeDigit && module2() ? QString::asprintf("%04d %02d", v.konto, v.kontoNZ)
                                                   : QString::asprintf("%04d", v.konto));
    row->setText(ColDesc, q(rec->DESC));
    row->setText(ColTyp, q(rec->TYPE));
    row->setText(ColAttr, q(rec->ATTR));
    row->setText(ColAB, q(rec->AB));
    row->setText(ColKey, QString::asprintf("%d%04d%02d", digit, v.konto, v.kontoNZ));
    row->setText(ColUst, q(rec->UST));
    row->setText(ColProp, q(rec->PROP));
    row->setText(ColAuft, q(rec->AUFT));
    row->setText(ColBic, q(rec->BIC));
    row->setText(ColIban, q(rec->IBAN));
    row->setText(ColDescKey, QString::fromStdString(kelq_ovDescSortKey(digit, v.desc)));
}

// Rows without a record, such as headings, always pass, and so does everything when the box is
// unchecked.
bool kelqOVKontenDialog::passesStandardFilter(const QTreeWidgetItem *row) const
{
    if (!standard_->isChecked() || !record(row))
        return true;
    const QString prop = row->text(ColProp);
    // A Prop shorter than five characters has no index 4 and passes.
    return prop.size() < 5 || prop[4] != QLatin1Char('N');
}

// Sorting is switched on for one sort only, so rows added later stay where they are inserted until
// the next call.
void kelqOVKontenDialog::sortOnce(int column, bool ascending)
{
    list_->setSorting(column, ascending);
    list_->sort();
    list_->setSorting(-1);
    // Switching sorting off also switches header clicks off.
    list_->header()->setSectionsClickable(true);
}

// ---- slots ----

void kelqOVKontenDialog::init()
{
    // Change and delete need at least one row, headings included. A final period switches off new
    // and delete whatever the rows.
    auto buttonStates = [this] {
        const bool rows = list_->topLevelItemCount() > 0;
        change_->setEnabled(rows);
        delete_->setEnabled(rows);
        if (isFinal()) {
            new_->setEnabled(false);
            delete_->setEnabled(false);
        }
    };
    // A missing chart file is not an error: the list stays empty and new accounts can still be
    // made.
    if (!QFileInfo::exists(QString::fromStdString(path_))) {
        buttonStates();
        return;
    }
    // A missing key is only pushed to the error stack. The dialog stays open with an empty list.
    const ov_xml_key_firma *entry = ov_xml_keyring_find(main_->keyring(), fkn_);
    if (!entry) {
        kelq_errPush("%s: Kein OV Schlüssel für FKN %06d gefunden", KEL_LOC_FN("kelqOVKontenDialog::init"), fkn_);
        buttonStates();
        return;
    }
    const char *key = entry->DATA_KEY ? entry->DATA_KEY->c_str() : nullptr;
    // An unreadable chart is shown and ends the dialog by rejecting it.
    std::unique_ptr<ov_xml_konten> chart = ov_xml_konten_read(path_, key, kelqApp->errorStack());
    if (!chart) {
        kelq_errPush("%s: ov_xml_konten_read() fails", KEL_LOC_FN("kelqOVKontenDialog::init"));
        showErrors(KEL_LOC_FN("kelqOVKontenDialog::init"));
        reject();
        return;
    }
    // For each group, the heading comes first, then that type's accounts in file order. An account
    // whose TYPE is none of the three gets no row.
    for (const Group &g : groups) {
        addGroupRow(g.title, g.typ);
        for (const auto &k : chart->KONTEN_LIST) {
            if (!k->TYPE || *k->TYPE != g.typ)
                continue;
            kelQOVListViewItem *row = addRow(*k);
            row->setHidden(!passesStandardFilter(row));
        }
    }
    // Key order puts each group's heading ahead of its accounts.
    sortOnce(ColKey, true);
    list_->setFocus();
    // The second row in key order becomes current.
    if (list_->topLevelItemCount() > 1)
        list_->setCurrentItem(list_->topLevelItem(1));
    buttonStates();
    // With a preset account, onNew() is queued and runs once the event loop is running; onNew()
    // then closes the dialog.
    if (preset_)
        QTimer::singleShot(0, this, &kelqOVKontenDialog::onNew);
}

// Maps the combo's current title to its type. "Alle" and any unknown text give "Alle".
QString kelqOVKontenDialog::filterTyp() const
{
    const QString f = filter_->currentText();
    for (const Group &g : groups)
        if (f == QLatin1String(g.title))
            return QString::fromUtf8(g.typ);
    return QStringLiteral("Alle");
}

void kelqOVKontenDialog::setFilter(int)
{
    const QString typ = filterTyp();
    props_->clear();
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        // Headings carry their type in ColTyp, so the filter shows each kept group's heading with
        // its accounts.
        const bool shown =
            (typ == QLatin1String("Alle") || row->text(ColTyp) == typ) && passesStandardFilter(row);
        row->setHidden(!shown);
        if (shown && !first && !isGroupRow(row))
            first = row;
    }
    if (first) {
        // The properties box is refreshed explicitly for the first visible account.
        list_->selectItem(first);
        onCurrentChanged(first);
    }
    list_->setFocus();
    // Blocked so that clearing the search does not come back through onSuchen() into this method.
    const QSignalBlocker quiet(search_);
    search_->clear();
}

void kelqOVKontenDialog::onStKToggled(bool)
{
    setFilter(0);
}

void kelqOVKontenDialog::onSuchen(const QString &text)
{
    // An empty search restores the filter. The focus then goes back to the search field, which
    // setFilter() moved to the list.
    if (text.isEmpty()) {
        setFilter(0);
        search_->setFocus();
        return;
    }
    const bool alle = filterTyp() == QLatin1String("Alle");
    const std::string needle = s(text);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        // Characters 1 to 4 of the key are a heading's four zeros. For example, "20000" reads
        // 0000, so the row is skipped and keeps its visibility.
        if (kelq_ovReadInt(s(row->text(ColKey).mid(1, 4))) == 0)
            continue; // a group row
        // With a type filter, hidden rows stay hidden and the search only narrows. With "Alle",
        // every account is tested, including those the standard filter hid.
        if (!alle && row->isHidden())
            continue;
        // This is a case-insensitive substring test on number or name. The last matching row ends
        // up current.
        const bool match = kel_strcasestr(s(row->text(ColKonto)).c_str(), needle.c_str()) ||
                           kel_strcasestr(s(row->text(ColDesc)).c_str(), needle.c_str());
        row->setHidden(!match);
        if (match)
            list_->setCurrentItem(row);
    }
}

// Old values are cleared first, so a cancelled form leaves transit_ empty. The preset account
// number is passed only to new accounts.
bool kelqOVKontenDialog::runForm(int mode, const char *location)
{
    transit_.reset();
    shown_.reset();
    auto form = std::make_unique<kelqOVKontenForm>(main_, this, mode, mode == 1 ? preset_ : 0, 0);
    if (!form->isOk()) {
        kelq_errPush("%s: new kelqOVKontenForm() fails", location);
        showErrors(location);
        return false;
    }
    // The entered and the originally shown values are taken only when the form ends with 1. The
    // form is closed and then destroyed on return.
    const bool accepted = form->exec() == 1;
    if (accepted) {
        transit_ = form->values();
        shown_ = form->shownValues();
    }
    form->close();
    return accepted;
}

void kelqOVKontenDialog::onChange()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row || isGroupRow(row))
        return;
    // Headings and an empty list never reach the form.
    if (runForm(2, KEL_LOC_FN("kelqOVKontenDialog::onChange"))) {
        fillFromValues(row);
        // The row takes its place first: the file is written in the order
        // shown, and a changed number moves the account.
        sortOnce(ColKey, true);
        const kelqCommand command(kelq_ovListFailedWords("Die Änderung des Kontos wurde nicht gespeichert", "die gespeicherten Konten", true));
        // Passing the row makes syncXMLData() store transit_ in that row's record before writing.
        const bool written = syncXMLData(static_cast<kelQOVListViewItem *>(row)) == 0;
        if (written) {
            list_->selectItem(row);
            onCurrentChanged(row);
        } else {
            kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVKontenDialog::onChange"));
            showErrors(KEL_LOC_FN("kelqOVKontenDialog::onChange"));
        }
    }
    // Cleared so that no later write applies these values again.
    transit_.reset();
}

void kelqOVKontenDialog::onNew()
{
    if (runForm(1, KEL_LOC_FN("kelqOVKontenDialog::onNew"))) {
        QTreeWidgetItem *last = list_->topLevelItem(list_->topLevelItemCount() - 1);
        // The empty row has no record yet. syncXMLData() creates one for it.
        auto *row = new kelQOVListViewItem(list_, last, QString());
        fillFromValues(row);
        sortOnce(ColKey, true);
        const kelqCommand command(kelq_ovListFailedWords("Das neue Konto wurde nicht gespeichert", "die gespeicherten Konten", true));
        const bool written = syncXMLData(row) == 0;
        if (written) {
            list_->selectItem(row);
            onCurrentChanged(row);
        } else {
            kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVKontenDialog::onNew"));
            showErrors(KEL_LOC_FN("kelqOVKontenDialog::onNew"));
        }
    }
    transit_.reset();
    // A preset dialog closes after this one new account through complete(), which writes and
    // accepts even when the form was cancelled.
    if (preset_)
        QTimer::singleShot(0, this, &kelqOVKontenDialog::complete);
}

void kelqOVKontenDialog::onDelete()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row || isGroupRow(row))
        return;
    const QString text = QStringLiteral("<qt>Konto ") + row->text(ColKonto).toHtmlEscaped() +
                         QStringLiteral(" löschen?</qt>");
    // Anything but KELQ_ASK_B3 keeps the account.
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 2, "%s", s(text).c_str()) != KELQ_ASK_B3)
        return;
    // The row leaves the list before the write, so a failed write is reported while the row stays
    // gone from the list.
    delete row;
    const kelqCommand command(kelq_ovListFailedWords("Das Löschen des Kontos wurde nicht gespeichert", "die gespeicherten Konten", true));
    if (syncXMLData(nullptr)) {
        kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVKontenDialog::onDelete"));
        showErrors(KEL_LOC_FN("kelqOVKontenDialog::onDelete"));
    }
}

// Rewrites the whole file from the rows, in list order, and returns 0 or 1. kontenChanged is
// emitted only after a successful write.
int kelqOVKontenDialog::syncXMLData(kelQOVListViewItem *row)
{
    if (row && transit_) {
        auto *rec = record(row);
        if (!rec) {
            // A new account's record starts with sub-number "00".
            rec = ov_xml_konto_new().release();
            rec->KONTO_NZ = "00";
            row->setUserdata(rec, freeKonto);
        }
        kelq_ovStoreKonto(*rec, *transit_, shown_ ? &*shown_ : nullptr);
        // The sub-number is stored only where the list shows it; elsewhere
        // the stored one stays, so that the account keeps its key.
        const QString konto = row->text(ColKonto);
        // Only a seven-character display such as "0042 03" yields a sub-number, here "03".
        if (konto.size() == 7)
            rec->KONTO_NZ = s(konto.right(2));
    }
    // Rows without a record, which are the headings, are left out of the file.
    auto chart = ov_xml_konten_new();
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const ov_xml_konto *k = record(list_->topLevelItem(i));
        if (!k)
            continue;
        auto copy = copyKonto(*k);
        // Records without a sub-number are written with "00", while the row's own record keeps its
        // empty value.
        if (!copy->KONTO_NZ)
            copy->KONTO_NZ = "00";
        chart->KONTEN_LIST.push_back(std::move(copy));
    }
    // The key is looked up again for each write. Without one nothing is written and 1 is returned.
    const ov_xml_key_firma *entry = ov_xml_keyring_find(main_->keyring(), fkn_);
    if (!entry) {
        kelq_errPush("%s: Kein OV Schlüssel für FKN %06d gefunden", KEL_LOC_FN("kelqOVKontenDialog::syncXMLData"),
                     fkn_);
        return 1;
    }
    const char *key = entry->DATA_KEY ? entry->DATA_KEY->c_str() : nullptr;
    if (ov_xml_konten_write(chart.get(), path_, key, kelqApp->errorStack())) {
        kelq_errPush("%s: ov_xml_konten_write() fails", KEL_LOC_FN("kelqOVKontenDialog::syncXMLData"));
        return 1;
    }
    emit kontenChanged();
    return 0;
}

// A null row changes nothing, and the earlier buttons and text stay as they were.
void kelqOVKontenDialog::onCurrentChanged(QTreeWidgetItem *row)
{
    if (!row)
        return;
    change_->setEnabled(true);
    // Change is enabled even on a heading, where onChange() simply returns.
    delete_->setEnabled(!isFinal());
    QString html = QStringLiteral("<qt><p><ul>");
    if (!isGroupRow(row)) {
        html += QStringLiteral("<li>") + row->text(ColTyp).toHtmlEscaped() + QStringLiteral("</li>");
        // Each attribute whose bit is set in the number adds its label. For example, Attr "5"
        // lists the labels of bits 1 and 4. A heading lists nothing.
        const int attr = kelq_ovReadInt(s(row->text(ColAttr)));
        for (const auto &a : kelq_ov_konto_attrs)
            if (a.bit && (attr & a.bit))
                html += QStringLiteral("<li>") + QString::fromUtf8(a.label) + QStringLiteral("</li>");
    }
    props_->setHtml(html + QStringLiteral("</ul></p></qt>"));
}

// After a sort by name, headings end up among accounts. kelq_ovGroupRowsInFront() returns the new
// position of each row from the keys.
void kelqOVKontenDialog::groupRowsInFront()
{
    std::vector<std::string> keys;
    const int n = list_->topLevelItemCount();
    for (int i = 0; i < n; ++i)
        keys.push_back(s(list_->topLevelItem(i)->text(ColKey)));
    const std::vector<int> order = kelq_ovGroupRowsInFront(keys);
    QTreeWidgetItem *current = list_->currentItem();
    std::vector<QTreeWidgetItem *> rows;
    // Rows are taken from the back and inserted at the front, so rows keeps list order.
    // rows[order[i]] then becomes position i.
    for (int i = n - 1; i >= 0; --i)
        rows.insert(rows.begin(), list_->takeTopLevelItem(i));
    for (int i = 0; i < n; ++i)
        list_->insertTopLevelItem(i, rows[static_cast<size_t>(order[static_cast<size_t>(i)])]);
    // Taking the items out loses the current row, so it is set again.
    if (current)
        list_->setCurrentItem(current);
}

void kelqOVKontenDialog::onHeaderClicked(int column)
{
    // The Konto header sorts by key, and every other header sorts by the name key.
    const int sortColumn = column == ColKonto ? ColKey : ColDescKey;
    // Each click flips the direction: a toggle of 0 sorts descending and sets 1 for the next
    // click.
    const bool ascending = sortToggle_ != 0;
    sortToggle_ = ascending ? 0 : 1;
    sortOnce(sortColumn, ascending);
    groupRowsInFront();
}

void kelqOVKontenDialog::complete()
{
    const kelqCommand command(
        kelq_ovListCloseFailedWords("Die Konten wurden nicht gespeichert", "die gespeicherten Konten", true));
    if (syncXMLData(nullptr)) {
        kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVKontenDialog::complete"));
        showErrors(KEL_LOC_FN("kelqOVKontenDialog::complete"));
        return;
    }
    accept();
}

// ---- accessors of the current row ----

QString kelqOVKontenDialog::currentText(int column) const
{
    const QTreeWidgetItem *row = list_->currentItem();
    return row ? row->text(column) : QString();
}

// With fewer than two visible rows, or no current row, this returns the filter combo's text. That
// text is a title such as "Kunden" or "Alle", not a type.
QString kelqOVKontenDialog::currentTyp() const
{
    int shown = 0;
    for (int i = 0; i < list_->topLevelItemCount() && shown < 2; ++i)
        shown += list_->topLevelItem(i)->isHidden() ? 0 : 1;
    if (shown > 1 && list_->currentItem())
        return currentText(ColTyp);
    return filter_->currentText();
}

QString kelqOVKontenDialog::currentKonto() const
{
    // "0042 03" gives "0042".
    return currentText(ColKonto).left(4);
}

QString kelqOVKontenDialog::currentKontoNZ() const
{
    const QString k = currentText(ColKonto);
    // Four-character displays have no sub-number and give an empty string.
    return k.size() == 7 ? k.right(2) : QString();
}

QString kelqOVKontenDialog::currentDesc() const
{
    return currentText(ColDesc);
}

QString kelqOVKontenDialog::currentAttr() const
{
    return currentText(ColAttr);
}

QString kelqOVKontenDialog::currentAB() const
{
    return currentText(ColAB);
}

QString kelqOVKontenDialog::currentUstKZ() const
{
    // The Ust column holds all three parts, and kelq_ovUstParts splits them for this and the two
    // following accessors.
    return QString::fromStdString(kelq_ovUstParts(s(currentText(ColUst))).kz);
}

QString kelqOVKontenDialog::currentUstZeile() const
{
    return QString::fromStdString(kelq_ovUstParts(s(currentText(ColUst))).zeile);
}

QString kelqOVKontenDialog::currentUStId() const
{
    return QString::fromStdString(kelq_ovUstParts(s(currentText(ColUst))).id);
}

QString kelqOVKontenDialog::currentAuft() const
{
    return currentText(ColAuft);
}

QString kelqOVKontenDialog::currentSpalte() const
{
    // Prop holds single characters at indexes 0, 2 and 4, read by this and the next two accessors.
    // Index 4 is the one the standard filter tests.
    return currentText(ColProp).mid(0, 1);
}

QString kelqOVKontenDialog::currentBilanzseite() const
{
    return currentText(ColProp).mid(2, 1);
}

QString kelqOVKontenDialog::currentAuflisten() const
{
    return currentText(ColProp).mid(4, 1);
}

const kel_xml2_cel_adr *kelqOVKontenDialog::currentAdresse() const
{
    const ov_xml_konto *k = record(list_->currentItem());
    return k ? k->ADR.get() : nullptr;
}

QString kelqOVKontenDialog::currentBIC() const
{
    return currentText(ColBic);
}

QString kelqOVKontenDialog::currentIBAN() const
{
    return currentText(ColIban);
}

bool kelqOVKontenDialog::exists(const QString &typ, int konto, int kontoNZ, int mode) const
{
    // In mode 2, the current row is the account being changed and must not count as its own
    // duplicate.
    const QTreeWidgetItem *current = list_->currentItem();
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list_->topLevelItem(i);
        if (mode == 2 && row == current)
            continue;
        const QString k = row->text(ColKonto);
        // "0042 03" reads as 42 and 3, and "0042" as 42 and 0. A negative sub-number counts as 0.
        const int nz = k.size() == 7 ? std::max(0, kelq_ovReadInt(s(k.right(2)))) : 0;
        if (kelq_ovReadInt(s(k.left(4))) == konto && nz == kontoNZ && row->text(ColTyp) == typ)
            return true;
    }
    return false;
}

// ---- printout ----

void kelqOVKontenDialog::onPrint()
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (!kelq_ovRunPrintDialog(printer, this))
        return;
    // Print positions are given on a page 842 units high and are scaled to the printer's page
    // height in device pixels, truncated to six decimals.
    const double scale = kel_amount_trunc(6, printer.pageRect(QPrinter::DevicePixel).height() / 842.0);
    auto font = [](int pt, bool bold) {
        return QFont(QStringLiteral("Helvetica"), pt, bold ? QFont::Bold : QFont::Normal);
    };

    kelqOVPrintInput in;
    const f_xml_firma *firma = main_->firma();
    in.kplan = firma && firma->KPLAN ? *firma->KPLAN : std::string();
    in.firmaName = firma && firma->ADR && firma->ADR->NAME ? *firma->ADR->NAME : std::string();
    in.fkn = fkn_;
    // Widths are measured with the printer's font metrics inside a box of 500 by 25 scaled units.
    in.measure = [&](const std::string &text, int pt, bool bold) {
        const QFontMetricsF fm(font(pt, bold), &printer);
        return fm.boundingRect(QRectF(0, 0, 500 * scale, 25 * scale), 0, QString::fromStdString(text)).width();
    };
    // Only visible rows are printed, so the printout follows the current filter and search.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list_->topLevelItem(i);
        if (row->isHidden())
            continue;
        in.rows.push_back({s(row->text(ColTyp)), typDigit(row->text(ColTyp)), s(row->text(ColKonto)),
                           s(row->text(ColDesc)), isGroupRow(row)});
    }

    kelqOVPrintFile file(printer);
    if (!file.ready())
        return;
    QPainter p;
    if (!p.begin(&printer))
        return;
    // A new page comes before every page but the first.
    bool first = true;
    for (const kelqOVPrintPage &page : kelq_ovKontenPrintLayout(in)) {
        if (!first)
            printer.newPage();
        first = false;
        for (const kelqOVPrintCmd &c : page) {
            p.setFont(font(c.pointSize, c.bold));
            const QString text = QString::fromStdString(c.text);
            switch (c.kind) {
            case kelqOVPrintCmd::Text:
                p.drawText(QPointF(c.x * scale, c.y * scale), text);
                break;
            case kelqOVPrintCmd::BoxText:
                p.drawText(QRectF(c.x * scale, c.y * scale, c.w * scale, c.h * scale), c.align, text);
                break;
            case kelqOVPrintCmd::Line:
                // A heading without a title has an underline of no length,
                // which would only leave a broken path in the file.
                if (c.x2 == c.x && c.y2 == c.y)
                    break;
                p.drawLine(QPointF(c.x * scale, c.y * scale), QPointF(c.x2 * scale, c.y2 * scale));
                break;
            }
        }
    }
    // A printout into a file that the painter could not end is not whole:
    // the file says so when it is to take its name.
    p.end();
    // The file is completed only after the painter has ended.
    file.commit();
}
