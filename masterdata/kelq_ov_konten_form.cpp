// The account form: rows, filling from the chart dialog's current row or a
// preset number, the property and split lists, the checks of "Speichern",
// the Return walk, the VAT rule, the cash-discount rule and the template
// values.
#include "masterdata/kelq_ov_konten_form.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_form_util.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_check.h" // kelq_ovReadInt
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_steuer.h"
#include "masterdata/kelq_ov_konten.h"
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_aufteilung_form.h"
#include "masterdata/kelq_ov_konten_dialog.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_widget_util.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Columns of the property list: the label, the tick, and a hidden key column that holds the
// attribute bit as "%015d" text, which propertySumNow() reads back.
enum PropColumn { PropLabel, PropActive, PropKey };
enum SplitColumn { SplitKst, SplitDesc, SplitProzent, SplitSort };
// Where a property row keeps its state beside the tick.
constexpr int ActiveRole = Qt::UserRole + 1;

// Scans kelq_ov_konto_attrs for the entry with that bit and returns its label, or "" when no entry
// has it; propertyRow() and onChangeLbx() find property rows through this label.
const char *labelOf(int bit)
{
    for (const auto &a : kelq_ov_konto_attrs)
        if (a.bit == bit)
            return a.label;
    return "";
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

// Every number typed into a field goes through kelq_ovReadInt on its UTF-8 text, so fields and
// file values are read the same way.
int readInt(const QString &text)
{
    return kelq_ovReadInt(text.toStdString());
}

void showFormErrors(const char *location)
{
    kelq_failed(location);
}

// A row of label and widgets, ending in a stretch.
QHBoxLayout *row(QWidget *form, const char *label, std::initializer_list<QWidget *> widgets, int spacing = 6)
{
    auto *r = new QHBoxLayout;
    r->setSpacing(spacing);
    // A null label leaves out the 150-pixel label column, as the captions above the two lists and
    // the split buttons use.
    if (label)
        r->addWidget(kelq_ovFixedLabel(label, form, 150, 20));
    for (QWidget *w : widgets)
        r->addWidget(w);
    r->addStretch();
    return r;
}

// A combo box at a fixed size whose Return emits returnPressed, so onReturnPressed() can move the
// focus on from it.
kelQComboBox *box(QWidget *form, const char *name, std::initializer_list<const char *> items, int width)
{
    auto *b = new kelQComboBox(false, form, name);
    for (const char *t : items)
        b->addItem(QString::fromUtf8(t));
    kelq_size(b, width, 20);
    b->setReturnSignal(true);
    return b;
}

} // namespace

// Builds the account form in mode 1 (new) or 2 (change), wires it up, fills it from the chart
// dialog's current row in change mode, and reads the tax rates and cost centres. A failed read
// returns early and leaves ok_ false. The parent is the owner if there is one, else parent, else
// main.
kelqOVKontenForm::kelqOVKontenForm(kelqOV *main, kelqOVKontenDialog *owner, int mode, int preset, int reserved,
                                   QWidget *parent)
    : kelQDialog(owner ? static_cast<QWidget *>(owner) : parent ? parent : static_cast<QWidget *>(main),
                 "kelqOVKontenForm", true),
      main_(main), owner_(owner), mode_(mode)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", mode == 1 ? "Konto Neu" : "Konto ändern");
    // Module 1 decides whether the opening balance and its sign are shown and whether they take
    // part in the Return walk.
    const bool withAB = module(1);
    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(15, 15, 15, 15);
    form->setSpacing(5);

    typ_ = box(this, "typ", {"Sachkonto", "Kunde", "Lieferant"}, 170);
    // The type digit is never typed: setTypeFields() and a preset number write it.
    digit_ = kelq_ovField(this, "vz", KELQ_FT_UINT, 1, 20);
    digit_->setReadOnly(true);
    digit_->setReturnSignal(false);
    konto_ = kelq_ovField(this, "konto", KELQ_FT_UINT, 4, 70);
    // The sub-number is enabled only for customers, by setTypeFields().
    nz_ = kelq_ovField(this, "konto_nz", KELQ_FT_UINT, 2, 30);
    nz_->setEnabled(false);
    adresseButton_ = kelq_ovFixedButton("Adresse", this, 70, 20);
    adresseButton_->hide();
    desc_ = kelq_ovField(this, "desc", KELQ_FT_TEXT, 128, 300);
    spalte_ = box(this, "spalte", {"SOLL | HABEN", "EINGANG | AUSGANG"}, 170);
    bilanz_ = box(this, "bilanz", {"Aktiv", "Passiv"}, 170);
    auflisten_ = box(this, "auflisten", {"Standard", "Nicht Standard"}, 170);
    // Every amount the journal books: eleven digits before the point.
    ab_ = kelq_ovField(this, "ab", KELQ_FT_UAMOUNT, 14, 170);
    ab_->setAlignment(Qt::AlignRight);
    // The field is at least its given 170 pixels wide, and wider when the font needs more room for
    // the widest amount.
    ab_->setFixedWidth(std::max(ab_->width(), kelq_fitLineEditWidth(ab_, kelq_fitWidestFigures(ab_, "00000000000.00"))));
    sign_ = box(this, "sign", {"Eingang", "Ausgang"}, 100);
    tax_ = new kelQComboBox(false, this, "steuer");
    // Filled from steuer.xml below: its width follows the entries.
    tax_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    kelq_size(tax_, 170, 20);
    tax_->setReturnSignal(true);
    // The file keeps the line as three digits ("%03d"): a fourth would not
    // be read back as the line.
    ustZeile_ = kelq_ovField(this, "ust_zeile", KELQ_FT_UINT, 3, 50);
    ustId_ = kelq_ovField(this, "ust_id", KELQ_FT_TEXT, 14, 170);
    // Printed in groups ("DE 123 456 789"); the number is the word alone.
    ustId_->setOneWord(0);
    ustId_->setEnabled(false);

    // The field rows stand in a block of their own that scrolls where the
    // screen is too low for the whole form at a large font; the lists and
    // the buttons below it stay in sight.
    auto *fields = new QWidget(this);
    fields->setObjectName(QStringLiteral("felder"));
    auto *rows = new QVBoxLayout(fields);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(form->spacing());
    rows->addLayout(row(this, "Kontotyp:", {typ_}));
    // A blank 33-pixel label keeps a fixed gap between the sub-number and the address button.
    auto *kontoRow = row(this, "Konto:", {digit_, konto_, nz_, kelq_ovFixedLabel(" ", this, 33, 20)});
    kontoRow->addWidget(adresseButton_);
    rows->addLayout(kontoRow);
    rows->addLayout(row(this, "Bezeichnung:", {desc_}));
    rows->addLayout(row(this, "Spaltenüberschrift:", {spalte_}));
    rows->addLayout(row(this, "Bilanzseite:", {bilanz_}));
    rows->addLayout(row(this, "Auflisten:", {auflisten_}));
    if (withAB) {
        rows->addLayout(row(this, "Anfangsbestand:", {ab_, sign_}));
    } else {
        ab_->hide();
        sign_->hide();
    }
    rows->addLayout(row(this, "Steuersatz:", {tax_}));
    rows->addLayout(row(this, "Zeile USt:", {ustZeile_}));
    rows->addLayout(row(this, "UStId:", {ustId_}));
    fieldArea_ = new QScrollArea(this);
    fieldArea_->setObjectName(QStringLiteral("feldblock"));
    fieldArea_->setFrameShape(QFrame::NoFrame);
    // Tab goes from field to field as before, never to the block itself.
    fieldArea_->setFocusPolicy(Qt::NoFocus);
    fieldArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field block follows the area's width, so the rows never scroll sideways.
    fieldArea_->setWidgetResizable(true);
    fieldArea_->setWidget(fields);
    form->addWidget(fieldArea_);

    auto *propLabel = kelq_ovFixedLabel("Eigenschaften:", this, 150, 20);
    propLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Spacing 0 because this row holds the single caption label.
    form->addLayout(row(this, nullptr, {propLabel}, 0));
    props_ = new kelQOVListView(this, "eigenschaften");
    props_->setSorting(-1);
    props_->setItemMargin(3);
    props_->addColumn(QStringLiteral("Bezeichnung"), 300);
    props_->addColumn(QStringLiteral("Aktiv"), 60);
    // The key column has width 0 and is hidden, so only label and tick are seen.
    props_->addColumn(QString(), 0);
    props_->setColumnHidden(PropKey, true);
    props_->setColumnAlignment(PropActive, Qt::AlignHCenter);
    // Fixed sections first: the auto-resize column then stretches.
    props_->header()->setSectionsMovable(false);
    props_->header()->setSectionResizeMode(QHeaderView::Fixed);
    props_->setAutoResizeColumn(PropLabel);
    props_->setGrid(true, 0);
    const int fh = props_->fontMetrics().height();
    // Takes the taller of five text lines plus 34 and seven rows of line height plus 8 plus the
    // header; with a line height of 16 and a header of 24 that is max(114, 192) = 192.
    props_->setFixedHeight(std::max(5 * fh + 34, 7 * (fh + 8) + props_->header()->sizeHint().height()));
    props_->setMinimumWidth(kelq_fitX(props_, 360));
    form->addWidget(props_);

    auto *splitLabel = kelq_ovFixedLabel("Aufteilung:", this, 150, 20);
    splitLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addLayout(row(this, nullptr, {splitLabel}, 0));
    split_ = new kelQOVListView(this, "aufteilung");
    split_->setSorting(-1);
    split_->setItemMargin(3);
    split_->addColumn(QStringLiteral("KST"), 60);
    split_->addColumn(QStringLiteral("Bezeichnung"), 300);
    split_->addColumn(QStringLiteral("%"), 60);
    split_->addColumn(QString(), 0);
    split_->setColumnHidden(SplitSort, true);
    // Fixed sections first: the auto-resize column then stretches.
    split_->header()->setSectionsMovable(false);
    split_->header()->setSectionResizeMode(QHeaderView::Fixed);
    split_->setAutoResizeColumn(SplitDesc);
    split_->setGrid(true, 0);
    // Room for about four split rows: with a line height of 16 it is 4*16+28 = 92 pixels.
    split_->setFixedHeight(4 * fh + 28);
    form->addWidget(split_);

    kstNew_ = kelq_ovFixedButton("&Neu", this, 80, 25);
    kstChange_ = kelq_ovFixedButton("Änd&ern", this, 80, 25);
    kstDelete_ = kelq_ovFixedButton("&Löschen", this, 80, 25);
    form->addLayout(row(this, nullptr, {kstNew_, kstChange_, kstDelete_}));
    form->addWidget(kelq_ovSunkenLine(this));
    standard_ = kelq_ovFixedButton("Standardwerte", this, 90, 25);
    // A new account has nothing to reset, so the template button is shown only in change mode, and
    // init() may hide it as well.
    if (mode == 1)
        standard_->hide();
    cancel_ = kelq_ovFixedButton("Abbrechen", this, 80, 25);
    save_ = kelq_ovFixedButton("Speichern", this, 80, 25);
    save_->setObjectName(QStringLiteral("save"));
    auto *foot = new QHBoxLayout;
    foot->addWidget(standard_);
    foot->addStretch();
    foot->addWidget(cancel_);
    foot->addWidget(save_);
    form->addLayout(foot);

    // The order Return moves the focus in; after save_ the walk wraps to the first entry.
    chain_ = {typ_, digit_, konto_, nz_, desc_, spalte_, bilanz_, auflisten_};
    if (withAB)
        chain_.insert(chain_.end(), {ab_, sign_});
    chain_.insert(chain_.end(), {tax_, ustZeile_, ustId_, kstNew_, kstChange_, kstDelete_, save_});

    for (kelQComboBox *b : {typ_, spalte_, bilanz_, auflisten_, tax_, sign_})
        connect(b, &kelQComboBox::returnPressed, this, &kelqOVKontenForm::onReturnPressed);
    // A combo box whose entry is full moves on as Return does; sign_ reacts to Return only.
    for (kelQComboBox *b : {typ_, spalte_, bilanz_, auflisten_, tax_})
        connect(b, &kelQComboBox::fieldFull, this, &kelqOVKontenForm::onReturnPressed);
    for (kelQLineEdit *f : {konto_, nz_, desc_, ab_, ustZeile_, ustId_}) {
        connect(f, &kelQLineEdit::returnPressed, this, &kelqOVKontenForm::onReturnPressed);
        connect(f, &kelQLineEdit::fieldFull, this, &kelqOVKontenForm::onReturnPressed);
    }
    // Leaving the number or the sub-number pads the number to four digits and may tick the VAT
    // property.
    connect(konto_, &kelQLineEdit::focusOut, this, &kelqOVKontenForm::onFocusOut);
    connect(nz_, &kelQLineEdit::focusOut, this, &kelqOVKontenForm::onFocusOut);
    // activated fires only on the user's choice, not on setCurrentIndex(), which is why init()
    // calls onSelectionChanged() itself in change mode.
    connect(typ_, qOverload<int>(&QComboBox::activated), this, &kelqOVKontenForm::onSelectionChanged);
    // itemActivated is both Return and the double click (once each).
    connect(props_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *r) { onChangeLbx(r); });
    connect(split_, &QTreeWidget::itemDoubleClicked, this, [this] { changeKst(); });
    connect(adresseButton_, &QPushButton::clicked, this, &kelqOVKontenForm::openAdresse);
    connect(kstNew_, &QPushButton::clicked, this, &kelqOVKontenForm::newKst);
    connect(kstChange_, &QPushButton::clicked, this, &kelqOVKontenForm::changeKst);
    connect(kstDelete_, &QPushButton::clicked, this, &kelqOVKontenForm::deleteKst);
    connect(standard_, &QPushButton::clicked, this, &kelqOVKontenForm::onStandard);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Save runs the checks, and only checkValues() closes the form as accepted.
    connect(save_, &QPushButton::clicked, this, &kelqOVKontenForm::checkValues);

    // Change mode needs the chart dialog; mode 2 without an owner fills nothing from a row.
    const bool change = mode == 2 && owner;
    if (change) {
        konto_->setText(owner->currentKonto());
        if (!owner->currentKontoNZ().isEmpty())
            nz_->setText(owner->currentKontoNZ());
        desc_->setText(owner->currentDesc());
        showOpeningBalance();
    }

    kel_el_estack *st = kelqApp->errorStack();
    // Without the tax rates the constructor stops here: no centres, no init(), and ok_ stays
    // false.
    std::unique_ptr<ov_xml_steuer> rates = ov_xml_steuer_read(kel_dd_path(main->datHome(), KEL_DD_ETC, OV_STEUER_FILE), st);
    if (!rates) {
        kelq_errPush("%s: ov_xml_steuer_read() fails", KEL_LOC_FN("kelqOVKontenForm::kelqOVKontenForm"));
        return;
    }
    // An account without a code keeps none until the user picks one.
    tax_->addItem(QString::fromUtf8(kelqOVKontenForm::noTaxCode), QString());
    // Only the rates that apply to the period's year, from and to are offered.
    for (const kelqOVTaxChoice &c : kelq_ovTaxChoices(rates.get(), main->zrJahr(), main->zrVon(), main->zrBis()))
        tax_->addItem(QString::fromStdString(c.text), QString::fromStdString(c.kz));
    if (change) {
        const QString kz = owner->currentUstKZ();
        // An empty stored code selects the first entry; findData() returns -1 for a code not in
        // the list.
        int at = kz.isEmpty() ? 0 : tax_->findData(kz);
        if (at < 0) {
            // A code the rates no longer list is shown as it is stored.
            tax_->addItem(kz, kz);
            at = tax_->count() - 1;
        }
        tax_->setCurrentIndex(at);
    }
    // Sized again now that the entries are in, because the box adjusts to its contents.
    kelq_size(tax_, 170, 20); // wide enough for the longest rate now

    const ov_xml_key_firma *entry = main->keyEntry();
    // The key is null when there is no key entry or it has no DATA_KEY, and is passed to the
    // reader as it is.
    const char *key = entry && entry->DATA_KEY ? entry->DATA_KEY->c_str() : nullptr;
    // The cost centres come from the period's directory: zrPath, "/", then the file name.
    centres_ = ov_xml_kostenstellen_read(main->zrPath().toStdString() + "/" + OV_KOSTENSTELLEN_FILE, key, st);
    if (!centres_) {
        kelq_errPush("%s: ov_xml_kostenstellen_read() fails", KEL_LOC_FN("kelqOVKontenForm::kelqOVKontenForm"));
        return;
    }

    // The field block gets its final height before the form's size hint is taken for centring.
    fitFieldsToScreen();
    // A field the focus moves to (Tab, the form's own Return walk) comes
    // into sight whole: the block's own scrolling shows a line edit's
    // cursor only.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Only focus moves into a widget inside the field block scroll it; others are ignored.
        if (!now || !fieldArea_->widget()->isAncestorOf(now))
            return;
        const QRect at(now->mapTo(fieldArea_->widget(), QPoint(0, 0)), now->size());
        // Centring on the widget with margins of half its size plus one makes the whole widget fit
        // in view, not only its centre.
        fieldArea_->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 1, at.height() / 2 + 1);
    });

    const QSize hint = form->sizeHint();
    move(main->centerPos(hint.width(), hint.height()));
    preset_ = preset;
    reserved_ = reserved;
    // init() reads preset_, so it has to be set first.
    init();
    if (change) {
        // shown_ is taken after init() has filled the form; values() gives attrSum_, which stays 0
        // until checkValues(), so the attributes are summed from the ticks here instead.
        shown_ = values();
        shown_->attr = propertySumNow();
    }
    // Reached only when both files were read; isOk() reports it.
    ok_ = true;
}

kelqOVKontenForm::~kelqOVKontenForm()
{
    // Taking the widgets apart moves the focus and the current row: the
    // signals that causes must not reach slots of a form that is going.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

// ---- helpers ----

void kelqOVKontenForm::fitFieldsToScreen()
{
    // First the block gets its full height; it is cut only when the whole form is taller than the
    // screen's free height minus the window frame.
    QWidget *fields = fieldArea_->widget();
    const QSize need = fields->sizeHint();
    fieldArea_->setFixedHeight(need.height());
    fieldArea_->setMinimumWidth(fields->minimumSizeHint().width());
    const int room = kelq_availableScreen(this).height() - kelqWindowFrameHeight;
    const int over = layout()->sizeHint().height() - room;
    if (room <= 0 || over <= 0)
        return;
    // Whole rows only, and a third of them at least, whatever the screen.
    const int most = std::max(need.height() - over, need.height() / 3);
    // The block is laid out at full size so each row's geometry is valid before the bottoms are
    // read.
    fields->resize(need);
    fields->layout()->activate();
    int shown = 0;
    // Keeps the bottom of the last row that still ends within most; the first row is always kept
    // even if it is taller than that.
    for (int i = 0; i < fields->layout()->count(); ++i) {
        const int bottom = fields->layout()->itemAt(i)->geometry().bottom() + 1;
        if (bottom <= most || shown == 0)
            shown = bottom;
    }
    fieldArea_->setFixedHeight(shown);
    // The scroll bar beside the rows, not over them.
    fieldArea_->setMinimumWidth(fields->minimumSizeHint().width() +
                                style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fieldArea_));
}

bool kelqOVKontenForm::module(int number) const
{
    // The module switch is looked up for this company (fkn) in the loaded configuration.
    return ov_config_modul_enabled(main_->config(), number, main_->fkn()) != 0;
}

bool kelqOVKontenForm::hasCentres() const
{
    // False when the centres file failed to load or lists no centre; the split buttons then stay
    // disabled.
    return centres_ && !centres_->KOSTENSTELLE_LIST.empty();
}

bool kelqOVKontenForm::isFinal() const
{
    const ov_xml_info *info = main_->info();
    // The period counts as final only when IS_FINAL is exactly "1".
    return info && info->IS_FINAL && *info->IS_FINAL == "1";
}

QString kelqOVKontenForm::kplan() const
{
    const f_xml_firma *f = main_->firma();
    return f && f->KPLAN ? QString::fromStdString(*f->KPLAN) : QString();
}

QString kelqOVKontenForm::templatePath() const
{
    // The company's chart name (KPLAN) is matched against the known templates; "Eigenen" never
    // gives one, and the result is empty when nothing matches.
    const std::string chart = toStd(kplan());
    for (const ov_konten_template &t : ov_konten_templates)
        if (chart == t.chart && chart != "Eigenen")
            return QString::fromStdString(kel_dd_path(main_->datHome(), KEL_DD_ETC, t.file));
    return QString();
}

bool kelqOVKontenForm::isActive(const QTreeWidgetItem *row)
{
    // The tick state lives in ActiveRole; the icon only mirrors it.
    return row && row->data(PropActive, ActiveRole).toBool();
}

void kelqOVKontenForm::setActive(QTreeWidgetItem *row, bool on)
{
    row->setData(PropActive, ActiveRole, on);
    // The tick icon is set or removed together with the state, so the two never differ.
    row->setData(PropActive, Qt::DecorationRole, on ? QVariant(QIcon(kelq_tickPixmap())) : QVariant());
}

QTreeWidgetItem *kelqOVKontenForm::propertyRow(int bit) const
{
    // Rows are found by their label text, so null comes back when no row has that bit's label.
    const QString label = QString::fromUtf8(labelOf(bit));
    for (int i = 0; i < props_->topLevelItemCount(); ++i)
        if (props_->topLevelItem(i)->text(PropLabel) == label)
            return props_->topLevelItem(i);
    return nullptr;
}

void kelqOVKontenForm::buildProperties(int attr)
{
    // One row for each attribute entry up to the first with bit 0, which ends the table; each new
    // row follows the current last one, so the list keeps the table's order.
    props_->clear();
    for (const auto &a : kelq_ov_konto_attrs) {
        if (!a.bit)
            break;
        QTreeWidgetItem *last = props_->topLevelItem(props_->topLevelItemCount() - 1);
        auto *r = new kelQOVListViewItem(props_, last, QString::fromUtf8(a.label), QString(),
                                         QString::asprintf("%015d", a.bit));
        setActive(r, (attr & a.bit) != 0);
    }
}

void kelqOVKontenForm::showOpeningBalance()
{
    // An empty AB leaves the amount field and the sign as they are.
    const QString ab = owner_->currentAB();
    if (ab.isEmpty())
        return;
    // The field holds the amount without its sign and the sign combo holds the sign: -12.5 shows
    // "12.50" with "Ausgang".
    const double v = kelq_atof(toStd(ab));
    ab_->setText(QString::fromStdString(kel_format("%.2f", std::fabs(v))));
    if (v < 0)
        sign_->setCurrentIndex(1);
}

void kelqOVKontenForm::enableSplitButtons()
{
    // Change and delete are possible only while the split list has rows.
    const bool rows = split_->topLevelItemCount() > 0;
    kstChange_->setEnabled(rows);
    kstDelete_->setEnabled(rows);
}

void kelqOVKontenForm::setTypeFields()
{
    // The type is told by its first four characters; any other text leaves the fields as they are.
    const QString t = typ_->currentText().left(4);
    const f_xml_firma *f = main_->firma();
    if (t == QLatin1String("Sach")) {
        digit_->setText(QStringLiteral("0"));
        nz_->setEnabled(false);
        adresseButton_->hide();
    } else if (t == QLatin1String("Kund")) {
        // A customer gets the company's customer digit, or an empty digit when the company has
        // none, and is the only type whose sub-number can be entered.
        digit_->setText(f && f->VZ_KUNDE ? QString::fromStdString(*f->VZ_KUNDE) : QString());
        nz_->setEnabled(true);
        adresseButton_->show();
    } else if (t == QLatin1String("Lief")) {
        digit_->setText(f && f->VZ_LIEFERANT ? QString::fromStdString(*f->VZ_LIEFERANT) : QString());
        nz_->setEnabled(false);
        adresseButton_->show();
    }
}

// ---- values for the caller ----

kelqOVKontoValues kelqOVKontenForm::values() const
{
    kelqOVKontoValues v;
    // typ is the combo's text, not a digit.
    v.typ = toStd(typ_->currentText());
    v.konto = readInt(konto_->fieldVal());
    v.kontoNZ = readInt(nz_->fieldVal());
    v.desc = toStd(desc_->fieldVal());
    // attrSum_ is set by checkValues(), so values() is meant to be read after an accepted form.
    v.attr = attrSum_;
    // Sign entry 1 ("Ausgang") makes the amount negative: "12.50" gives -12.5.
    v.ab = kelq_atof(toStd(ab_->fieldVal())) * (sign_->currentIndex() == 1 ? -1 : 1);
    v.ustKZ = toStd(tax_->currentData().toString());
    v.ustZeile = readInt(ustZeile_->fieldVal());
    v.ustId = toStd(ustId_->fieldVal());
    // The column heading, balance side and listing are stored as one letter each: S/E, A/P and
    // T/N; "Standard" starts with 'S' and gives "T".
    v.spalte = spalte_->currentIndex() == 1 ? "E" : "S";
    v.bilanz = bilanz_->currentIndex() == 1 ? "P" : "A";
    v.auflisten = auflisten_->currentText().startsWith(QLatin1Char('S')) ? "T" : "N";
    v.auft = splitRows();
    // The address is added only once init() has created its form.
    if (adresse_)
        v.adresse = adresse_->values();
    return v;
}

std::vector<kelqOVAuftRow> kelqOVKontenForm::splitRows() const
{
    std::vector<kelqOVAuftRow> rows;
    for (int i = 0; i < split_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = split_->topLevelItem(i);
        // The split rows in display order, the percent kept as typed.
        rows.push_back({toStd(r->text(SplitKst)), toStd(r->text(SplitDesc)), toStd(r->text(SplitProzent))});
    }
    return rows;
}

QString kelqOVKontenForm::currentKst() const
{
    // With no current split row the three accessors give null strings.
    const QTreeWidgetItem *r = split_->currentItem();
    return r ? r->text(SplitKst) : QString();
}

QString kelqOVKontenForm::currentKstDesc() const
{
    const QTreeWidgetItem *r = split_->currentItem();
    return r ? r->text(SplitDesc) : QString();
}

QString kelqOVKontenForm::currentProzent() const
{
    const QTreeWidgetItem *r = split_->currentItem();
    return r ? r->text(SplitProzent) : QString();
}

// ---- slots ----

void kelqOVKontenForm::init()
{
    const bool change = mode_ == 2 && owner_;
    // A changed account starts with the ticks of its stored ATTR; a new one starts with none.
    buildProperties(change ? readInt(owner_->currentAttr()) : 0);
    const bool splitOn = isActive(propertyRow(OV_KONTO_ATTR_AUFTEILUNG));
    split_->setEnabled(splitOn);
    kstNew_->setEnabled(splitOn);
    enableSplitButtons();
    // enableSplitButtons() looks only at the row count, so with the split tick off both buttons
    // are disabled again here.
    if (!splitOn) {
        kstChange_->setEnabled(false);
        kstDelete_->setEnabled(false);
    }
    // Without cost centres no split row can be added, changed or deleted.
    if (!hasCentres())
        for (QWidget *b : {kstNew_, kstChange_, kstDelete_})
            b->setEnabled(false);
    konto_->setFocus();

    if (owner_) {
        // A new account is of the form's own type, not of the row that
        // happens to be selected in the chart.
        const QString typ = change ? owner_->currentTyp() : typ_->currentText();
        const bool sach = typ.left(4) == QLatin1String("Sach");
        ustId_->setEnabled(!sach);
        if (sach)
            ustId_->clear();
    }
    if (change) {
        const QString typ = owner_->currentTyp().left(4);
        // The type is matched by its first four characters and handled as the user's choice would
        // be; the type stays locked while the account is changed.
        for (int i = 0; i < typ_->count(); ++i) {
            if (typ_->itemText(i).left(4) == typ) {
                typ_->setCurrentIndex(i);
                onSelectionChanged(i);
                break;
            }
        }
        typ_->setEnabled(false);
        showOpeningBalance();
        spalte_->setCurrentIndex(owner_->currentSpalte() == QLatin1String("E") ? 1 : 0);
        bilanz_->setCurrentIndex(owner_->currentBilanzseite() == QLatin1String("P") ? 1 : 0);
        auflisten_->setCurrentIndex(owner_->currentAuflisten() == QLatin1String("N") ? 1 : 0);
        // A line below 1 leaves the field empty.
        const int zeile = readInt(owner_->currentUstZeile());
        if (zeile >= 1)
            ustZeile_->setText(QString::number(zeile));
        // The stored UStId is shown only when the field is enabled, that is for customers and
        // suppliers.
        if (ustId_->isEnabled() && !owner_->currentUStId().isEmpty())
            ustId_->setText(owner_->currentUStId());
        // Each stored split row is added with its centre's name and selected in turn, so the last
        // one ends up current, and the list is enabled whenever rows exist.
        for (const kelqOVAuftRow &r : kelq_ovAuftRows(toStd(owner_->currentAuft()), centres_.get())) {
            QTreeWidgetItem *last = split_->topLevelItem(split_->topLevelItemCount() - 1);
            auto *item = new kelQOVListViewItem(split_, last, QString::fromStdString(r.kst),
                                                QString::fromStdString(r.name), QString::fromStdString(r.prozent),
                                                QString());
            split_->setEnabled(true);
            split_->selectItem(item);
        }
    }
    if (preset_) {
        // A preset of 12345 gives digit "1" and number "2345"; the type is customer or supplier
        // when the digit equals that company digit, else Sachkonto.
        const QString p = QString::asprintf("%05d", preset_);
        digit_->setText(p.left(1));
        konto_->setText(p.mid(1));
        const f_xml_firma *f = main_->firma();
        const std::string d = toStd(p.left(1));
        int index = 0;
        if (f && f->VZ_KUNDE && *f->VZ_KUNDE == d)
            index = 1;
        else if (f && f->VZ_LIEFERANT && *f->VZ_LIEFERANT == d)
            index = 2;
        typ_->setCurrentIndex(index);
    }
    // setTypeFields() writes the digit again from the chosen type: the same digit when a company
    // digit matched, "0" for a Sachkonto.
    setTypeFields();
    enableSplitButtons();

    // In a final period everything is read-only; blocking the lists' signals keeps ticks from
    // toggling and split rows from opening.
    if (isFinal()) {
        for (QWidget *w : std::initializer_list<QWidget *>{typ_, spalte_, bilanz_, auflisten_, sign_, tax_})
            w->setEnabled(false);
        for (kelQLineEdit *f : {digit_, konto_, desc_, ab_, ustZeile_, ustId_})
            f->setReadOnly(true);
        props_->blockSignals(true);
        split_->blockSignals(true);
        for (QWidget *b : std::initializer_list<QWidget *>{kstNew_, kstChange_, kstDelete_, save_})
            b->setEnabled(false);
    }

    // A failed address form returns before the sub-number and template steps.
    adresse_ = new kelqOVKontenAdresseForm(main_, this);
    if (!adresse_->isOk()) {
        kelq_errPush("%s: new kelqOVKontenAdresseForm() fails", KEL_LOC_FN("kelqOVKontenForm::init"));
        showFormErrors(KEL_LOC_FN("kelqOVKontenForm::init"));
        return;
    }
    // Only a changed account shows its address: a new one starts empty,
    // whatever account is selected in the chart.
    if (change && owner_->currentAdresse())
        adresse_->fill(owner_->currentAdresse(), owner_->currentBIC(), owner_->currentIBAN());

    // The sub-number follows the module whatever the template step finds.
    nz_->setVisible(module(2));

    // Without a template the reset button is hidden.
    const QString tpl = templatePath();
    if (tpl.isEmpty()) {
        standard_->hide();
        return;
    }
    std::unique_ptr<ov_xml_konten> chart = ov_xml_konten_read(toStd(tpl), nullptr, kelqApp->errorStack());
    if (!chart) {
        kelq_errPush("%s: ov_xml_konten_read() fails", KEL_LOC_FN("kelqOVKontenForm::init"));
        showFormErrors(KEL_LOC_FN("kelqOVKontenForm::init"));
        return;
    }
    // The button stays only when the template holds an account of this type and number.
    if (!ov_xml_konto_find(chart.get(), toStd(typ_->currentText()), readInt(konto_->fieldVal())))
        standard_->hide();
}

int kelqOVKontenForm::propertySumNow() const
{
    // The keys of the ticked rows are added: with bits 1 and 4 ticked the sum is 5.
    int sum = 0;
    for (int i = 0; i < props_->topLevelItemCount(); ++i)
        if (isActive(props_->topLevelItem(i)))
            sum += readInt(props_->topLevelItem(i)->text(PropKey));
    return sum;
}

int kelqOVKontenForm::otherSkontoKonto(int bit) const
{
    // Returns -1 when no chart is loaded or no other account has the bit.
    const kelqOVKonten *konten = main_->konten();
    if (!konten || !konten->konten())
        return -1;
    const std::string typ = toStd(typ_->currentText());
    const std::string nr = toStd(konto_->fieldVal());
    int found = -1;
    for (const auto &k : konten->konten()->KONTEN_LIST) {
        if (!k->ATTR || !(kelq_ovReadInt(*k->ATTR) & bit))
            continue;
        // Every record with the bit whose type or number differs from the form's counts; the last
        // such record wins, as 10000 times its type plus its number, so type 0 and number 1234
        // give 1234, shown as "01234".
        if (k->TYPE.value_or("") != typ || k->KONTO.value_or("") != nr)
            found = 10000 * kelq_ovReadInt(k->TYPE.value_or("")) + kelq_ovReadInt(k->KONTO.value_or(""));
    }
    return found;
}

void kelqOVKontenForm::onChangeLbx(QTreeWidgetItem *r)
{
    if (!r)
        return;
    const QString label = r->text(PropLabel);
    auto is = [&label](int bit) { return label == QString::fromUtf8(labelOf(bit)); };
    const bool skonto = is(OV_KONTO_ATTR_KUNDENSKONTI) || is(OV_KONTO_ATTR_LIEFSKONTI);
    // The two cash-discount properties can only be ticked for a Sachkonto (type entry 0); for
    // other types the tick is just cleared.
    if (skonto && typ_->currentIndex() >= 1) {
        setActive(r, false);
        return;
    }
    setActive(r, !isActive(r));
    // Only one account may carry each cash-discount property: if another has it, an error box
    // names it and the tick is taken back.
    if (skonto && isActive(r)) {
        const bool kunde = is(OV_KONTO_ATTR_KUNDENSKONTI);
        const int other = otherSkontoKonto(kunde ? OV_KONTO_ATTR_KUNDENSKONTI : OV_KONTO_ATTR_LIEFSKONTI);
        if (other >= 0) {
            kelq_errorBox(kunde ? "Das Konto %05d ist schon als Kundenskonti definiert"
                                : "Das Konto %05d ist schon als Lieferantenskonti definiert",
                          other);
            setActive(r, false);
            return;
        }
    }
    // Once the user toggles VAT on a new account, onFocusOut() no longer ticks it on its own.
    if (mode_ == 1 && is(OV_KONTO_ATTR_UST))
        ustByHand_ = true;
    // The split tick turns the split list on or off; the buttons follow, and stay off without cost
    // centres.
    if (is(OV_KONTO_ATTR_AUFTEILUNG)) {
        const bool on = isActive(r);
        split_->setEnabled(on);
        if (!on || !hasCentres()) {
            for (QWidget *b : {kstNew_, kstChange_, kstDelete_})
                b->setEnabled(false);
        } else {
            kstNew_->setEnabled(true);
            enableSplitButtons();
        }
    }
}

void kelqOVKontenForm::onFocusOut()
{
    // The number is padded to four digits: "12" becomes "0012".
    if (!konto_->fieldVal().isEmpty())
        konto_->setText(QString::asprintf("%04d", readInt(konto_->fieldVal())));
    // The automatic VAT tick is only for a new account whose VAT property the user has not
    // toggled.
    if (mode_ != 1 || ustByHand_)
        return;
    const QString first = konto_->fieldVal().left(1);
    const QString chart = kplan();
    // A number starting with 4 in the Kapitalgesellschaften chart, or with 8 in the Einzelfirmen
    // chart, gets VAT ticked.
    if ((first == QLatin1String("4") && chart == QLatin1String("Kapitalgesellschaften")) ||
        (first == QLatin1String("8") && chart == QLatin1String("Einzelfirmen"))) {
        if (QTreeWidgetItem *r = propertyRow(OV_KONTO_ATTR_UST))
            setActive(r, true);
    }
}

void kelqOVKontenForm::onSelectionChanged(int)
{
    // A Sachkonto has no UStId, so the field is cleared and disabled.
    const bool sach = typ_->currentText().left(4) == QLatin1String("Sach");
    ustId_->setEnabled(!sach);
    if (sach)
        ustId_->clear();
    setTypeFields();
    // Customers and suppliers cannot keep the cash-discount properties, so their ticks are
    // cleared.
    if (!sach)
        for (int bit : {OV_KONTO_ATTR_KUNDENSKONTI, OV_KONTO_ATTR_LIEFSKONTI})
            if (QTreeWidgetItem *r = propertyRow(bit))
                setActive(r, false);
}

void kelqOVKontenForm::onReturnPressed()
{
    // Return in a widget outside the chain does nothing.
    QWidget *focus = QApplication::focusWidget();
    const auto at = std::find(chain_.begin(), chain_.end(), focus);
    if (at == chain_.end())
        return;
    // Hidden widgets are passed over: a hidden field would take typing
    // the user cannot see.
    for (auto next = at + 1; next != chain_.end(); ++next) {
        if ((*next)->isEnabled() && (*next)->isVisibleTo(this)) {
            (*next)->setFocus();
            return;
        }
    }
    // After the last reachable entry the focus goes back to the first one in the chain.
    chain_.front()->setFocus();
}

void kelqOVKontenForm::checkValues()
{
    // The checks run in order and stop at the first failure, which is shown at its field: a number
    // of 0, an empty description, an opening balance that does not fit, a taken number, and the
    // split sum.
    const int number = readInt(konto_->fieldVal());
    if (number == 0) {
        kelq_validateErr(konto_, "Ungültiges Konto");
        return;
    }
    if (desc_->fieldVal().isEmpty()) {
        kelq_validateErr(desc_, "Das Feld darf nicht leer sein");
        return;
    }
    // The opening balance keeps what was typed past its length: it is
    // refused whole, never saved cut.
    if (!ab_->isHidden() && !ab_->holdsWhole()) {
        kelq_validateErr(ab_, "%s", ab_->tooLongMessage().c_str());
        return;
    }
    const QString typ = typ_->currentText();
    bool taken = false;
    if (owner_) {
        // The chart dialog decides with its rows; the mode lets it leave out the row being
        // changed.
        taken = owner_->exists(typ, number, readInt(nz_->fieldVal()), mode_);
    } else if (const kelqOVKonten *k = main_->konten(); k && k->konten()) {
        // The journal's new account: the loaded chart by type and number.
        for (const auto &a : k->konten()->KONTEN_LIST)
            taken = taken || (a->TYPE.value_or("") == toStd(typ) && kelq_ovReadInt(a->KONTO.value_or("")) == number);
    }
    if (taken) {
        kelq_validateErr(konto_, "Konto existiert bereits");
        return;
    }
    // The ticks are summed here and kept for values().
    attrSum_ = propertySumNow();
    if (attrSum_ & OV_KONTO_ATTR_AUFTEILUNG) {
        int sum = 0;
        for (const kelqOVAuftRow &r : splitRows())
            sum += kelq_ovReadInt(r.prozent);
        // With splitting on, the percents must add up to exactly 100: 60 and 40 pass, 60 and 30
        // are refused.
        if (sum != 100) {
            kelq_validateErr(split_, "Kontenaufteilung ist aktiv. Die Prozentsumme muss 100 sein.");
            return;
        }
    }
    // done(1) is the accepted result the chart dialog's runForm() waits for.
    done(1);
}

void kelqOVKontenForm::runSplitForm(int mode, const char *location)
{
    auto f = std::make_unique<kelqOVKontenAufteilungForm>(main_, this, mode);
    if (!f->isOk()) {
        kelq_errPush("%s: new kelqOVKontenAufteilungForm() fails", location);
        showFormErrors(location);
        return;
    }
    // A row is written only when the split form was accepted and a centre is chosen.
    if (f->exec() == 1 && f->centreBox()->currentIndex() >= 0) {
        const QString centre = f->centreBox()->currentText();
        // Mode 2 rewrites the current row; otherwise, or when there is none, a new row is added at
        // the end.
        QTreeWidgetItem *r = mode == 2 ? split_->currentItem() : nullptr;
        if (!r)
            r = new kelQOVListViewItem(split_, split_->topLevelItem(split_->topLevelItemCount() - 1), QString());
        // The centre's text is split by position: "101 Vertrieb" gives key "101" and description
        // "Vertrieb".
        r->setText(SplitKst, centre.left(3));
        r->setText(SplitDesc, centre.mid(4));
        r->setText(SplitProzent, f->percentField()->fieldVal());
        split_->selectItem(r);
    }
    f->close();
}

void kelqOVKontenForm::newKst()
{
    runSplitForm(1, KEL_LOC_FN("kelqOVKontenForm::newKst"));
}

void kelqOVKontenForm::changeKst()
{
    // Nothing happens without a current split row.
    if (split_->topLevelItemCount() == 0 || !split_->currentItem())
        return;
    runSplitForm(2, KEL_LOC_FN("kelqOVKontenForm::changeKst"));
}

void kelqOVKontenForm::deleteKst()
{
    QTreeWidgetItem *r = split_->currentItem();
    // Heading rows cannot be deleted.
    if (!r || (dynamic_cast<kelQOVListViewItem *>(r) && static_cast<kelQOVListViewItem *>(r)->heading))
        return;
    // The names are the user's own: shown as they are, never as markup.
    const QString text = QStringLiteral("<qt>Zeile \"") + r->text(SplitKst).toHtmlEscaped() + QLatin1Char(' ') +
                         r->text(SplitDesc).toHtmlEscaped() + QStringLiteral("\" löschen?</qt>");
    // Button 3 is "Ja": only that deletes the row.
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 2, "%s", toStd(text).c_str()) == KELQ_ASK_B3)
        delete r;
}

void kelqOVKontenForm::openAdresse()
{
    if (adresse_)
        adresse_->exec();
}

void kelqOVKontenForm::onStandard()
{
    // Nothing is reset unless the user answers "Ja".
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 1, "Alles auf Standardwerte wiederherstellen?") != KELQ_ASK_B3)
        return;
    const QString tpl = templatePath();
    if (tpl.isEmpty())
        return;
    std::unique_ptr<ov_xml_konten> chart = ov_xml_konten_read(toStd(tpl), nullptr, kelqApp->errorStack());
    if (!chart) {
        kelq_errPush("%s: ov_xml_konten_read() fails", KEL_LOC_FN("kelqOVKontenForm::onStandard"));
        showFormErrors(KEL_LOC_FN("kelqOVKontenForm::onStandard"));
        return;
    }
    // The template account is looked up by the form's type and number; when none matches, the
    // ticks are cleared and the description stays as it is.
    const ov_xml_konto *k = ov_xml_konto_find(chart.get(), toStd(typ_->currentText()), readInt(konto_->fieldVal()));
    buildProperties(k && k->ATTR ? kelq_ovReadInt(*k->ATTR) : 0);
    // Resetting drops the split rows and turns the split off, with every split button disabled.
    split_->clear();
    split_->setEnabled(false);
    for (QWidget *b : {kstNew_, kstChange_, kstDelete_})
        b->setEnabled(false);
    if (k)
        desc_->setText(QString::fromStdString(k->DESC.value_or("")));
    // Entry 0 everywhere: S, Aktiv, Standard and no tax code.
    for (kelQComboBox *b : {spalte_, bilanz_, auflisten_, tax_})
        b->setCurrentIndex(0);
    // Amount, VAT line and UStId are emptied; type and number stay as they are.
    for (kelQLineEdit *f : {ab_, ustZeile_, ustId_})
        f->clear();
}
