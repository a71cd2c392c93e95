// The module list, the company choice of one module, and their rules.
#include "app/kelq_ov_module.h"

#include "app/kelq_ov_form_util.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_string.h"
#include "datafiles/ov_config.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_radio_button.h"
#include "ui/kelq_text_browser.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>

// Each number is matched against a MODULE entry's ID (read with atoi in init) and is the key
// kelq_ovModuleInfo looks up; the list shows the rows sorted by name, not in this order.
const std::vector<kelqOVModuleDef> ov_module_table = {
    {1, "Anfangsbestand anzeigen", "Ermöglicht Eingabe von Anfangsbeständen in Konten bei ..."},
    {2, "6-stellige Konto bei Kunden und Lieferanten", "6-stellige Konteneingabe bei Kunden und Lieferantenkonten "},
    {3, "Steuerkennzeichen ändern", "Ermöglicht Änderung von Steuerkennzeichen"},
    {4, "Kostenstellen", "Ermöglicht Verwaltung von Kostenstellen"},
};

namespace {

// Follows the order of the addColumn calls in the constructor. ColId and ColFkns are hidden,
// zero-width columns that carry the data rows() reads back. kelqOVModulEdit::init also reads
// ColFkns.
enum ModuleColumn { ColName, ColOn, ColId, ColFkns };
// Where a row keeps its switch beside the image.
constexpr int OnRole = Qt::UserRole + 1;

// Splits at every comma and keeps empty pieces. For example, "" gives {""}, "1,,2" gives
// {"1","","2"} and "5," gives {"5",""}. Callers must skip empty entries themselves.
std::vector<std::string> commaList(const std::string &text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        out.push_back(text.substr(from, comma - from));
    out.push_back(text.substr(from));
    return out;
}

// Accepts exactly six ASCII digits: "000123" passes, while "12345" and "12345a" fail.
bool sixDigits(const std::string &name)
{
    return name.size() == 6 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::vector<std::string> kelq_ovSpoolCompanies(const std::string &datHome)
{
    std::vector<std::string> out;
    std::error_code ec;
    // Errors go into ec rather than throwing. An unreadable spool folder gives an empty list.
    std::filesystem::directory_iterator it(kel_dd_path(datHome, KEL_DD_SPOOL), ec), end;
    // increment(ec) and is_directory(ec) share ec, so an error on any entry ends the walk and
    // keeps only the names gathered before it.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (sixDigits(name) && it->is_directory(ec))
            out.push_back(name);
    }
    // The names all have the same six-digit width, so text order is also numeric order.
    std::sort(out.begin(), out.end());
    return out;
}

QString kelq_ovModuleInfo(int number, bool on, const QString &fkns)
{
    QString text = QStringLiteral("<qt>");
    for (const kelqOVModuleDef &m : ov_module_table) {
        if (m.number != number)
            continue;
        // fkns is HTML-escaped because it comes from the settings. The description is inserted as
        // rich text.
        if (on)
            text += QStringLiteral("<font color=\"red\">Aktiviert für: <i>") +
                    (fkns.isEmpty() ? QStringLiteral("Alle Firmen") : fkns.toHtmlEscaped()) +
                    QStringLiteral("</i></font><br><hr>");
        text += QString::fromUtf8(m.description);
        break;
    }
    return text + QStringLiteral("</qt>");
}

// Modules without FKNS are on for every company and are skipped. Example: FKNS "000005,7", oldFkn
// 5, newFkn "000012": "000005" reads as 5 and becomes "000012", "7" stays, and the result is
// "000012,7".
bool kelq_ovRenumberModules(ov_xml_config &cfg, int oldFkn, const std::string *newFkn)
{
    bool changed = false;
    for (auto it = cfg.MODULE.begin(); it != cfg.MODULE.end();) {
        ov_xml_modul &m = **it;
        if (!m.FKNS || m.FKNS->empty()) {
            ++it;
            continue;
        }
        std::vector<std::string> kept;
        bool hit = false;
        for (const std::string &entry : commaList(*m.FKNS)) {
            // Compares by numeric value, so "5" and "000005" both match oldFkn 5.
            const bool mine = !entry.empty() && kel_atoll(entry.c_str()) == oldFkn;
            hit = hit || mine;
            // When newFkn is NULL the entry becomes empty and the next test drops it. When newFkn
            // is already in the list, the find keeps only its first occurrence.
            const std::string now = mine ? (newFkn ? *newFkn : std::string()) : entry;
            if (!now.empty() && std::find(kept.begin(), kept.end(), now) == kept.end())
                kept.push_back(now);
        }
        // Lists without the company stay untouched, even if they hold duplicates or empty pieces.
        if (!hit) {
            ++it;
            continue;
        }
        changed = true;
        // An empty FKNS would be read as every company, so the whole entry goes instead. erase
        // returns the next iterator, which keeps the walk valid.
        if (kept.empty()) {
            it = cfg.MODULE.erase(it);
            continue;
        }
        std::string joined;
        for (const std::string &k : kept)
            joined += (joined.empty() ? "" : ",") + k;
        m.FKNS = joined;
        ++it;
    }
    return changed;
}

void kelq_ovStoreModules(ov_xml_config &cfg, const std::vector<kelqOVModuleRow> &rows)
{
    // Rows that are off leave no entry at all. An on row with empty fkns gets no FKNS, which means
    // every company.
    cfg.MODULE.clear();
    for (const kelqOVModuleRow &r : rows) {
        if (!r.on)
            continue;
        auto m = ov_xml_modul_new();
        m->ID = r.id;
        if (!r.fkns.empty())
            m->FKNS = r.fkns;
        cfg.MODULE.push_back(std::move(m));
    }
}

// ---- the module list ----

kelqOVModule::kelqOVModule(QWidget *parent, std::string datHome, const ov_xml_config *config)
    : kelQDialog(parent, "kelqOVModule", true), datHome_(std::move(datHome)), config_(config)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Module");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(5);

    list_ = new kelQOVListView(this, "modules");
    list_->setGrid(true, 0);
    list_->header()->setSectionsMovable(false);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    list_->addColumn("Modul", 300);
    list_->addColumn("Aktiv", 60);
    // Width 0 together with setColumnHidden below keeps ID and FKNS out of view, yet readable
    // through text().
    list_->addColumn("ID", 0);
    list_->addColumn("FKNS", 0);
    list_->setColumnHidden(ColId, true);
    list_->setColumnHidden(ColFkns, true);
    list_->setColumnAlignment(ColOn, Qt::AlignHCenter);
    list_->setAutoResizeColumn(ColName);
    list_->setSorting(ColName, true);
    const int rowHeight = list_->fontMetrics().lineSpacing() + 6;
    // The minimum height is at least ten rows plus a small margin, whatever kelq_fitY returns.
    list_->setMinimumSize(kelq_fitX(list_, 500), std::max(kelq_fitY(list_, 300), 10 * rowHeight + 4));
    box->addWidget(list_);

    box->addWidget(kelq_ovFixedLabel(" Info:", this, 100, 20));
    info_ = new kelQTextBrowser(this, "info");
    kelq_minSize(info_, 496, 130);
    box->addWidget(info_);
    box->addWidget(kelq_ovSunkenLine(this));
    auto *close = kelq_ovFixedButton("Schließen", this, 80, 25);
    kelq_ovAddButtonRow(box, {close});

    connect(close, &QPushButton::clicked, this, &kelqOVModule::complete);
    // Activation is Return and the double click.
    connect(list_, &QTreeWidget::itemActivated, this, &kelqOVModule::onChange);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentChanged(current); });

    adjustSize();
    move(kelq_ovCentreOn(parent, width(), height()));
    // init runs after the layout exists because it fills list_.
    init();
    ok_ = true;
}

bool kelqOVModule::isOn(const QTreeWidgetItem *row)
{
    // Reads the flag kept under OnRole, not the icon, and returns false for a null row.
    return row && row->data(ColOn, OnRole).toBool();
}

void kelqOVModule::setOn(QTreeWidgetItem *row, bool on)
{
    // Keeps the flag and the tick icon together; the column's text stays empty.
    row->setData(ColOn, OnRole, on);
    row->setData(ColOn, Qt::DecorationRole, on ? QVariant(QIcon(kelq_tickPixmap())) : QVariant());
}

void kelqOVModule::init()
{
    for (const kelqOVModuleDef &m : ov_module_table) {
        auto *row = new kelQListViewItem(list_, QString::fromUtf8(m.name), QString(), QString::number(m.number),
                                         QString());
        // Without a config every row starts off.
        if (!config_)
            continue;
        for (const auto &item : config_->MODULE) {
            // Only the first MODULE entry with this number counts, because of the break below. An
            // entry without an ID is ignored.
            if (!item->ID || std::atoi(item->ID->c_str()) != m.number)
                continue;
            setOn(row, true);
            if (item->FKNS)
                row->setText(ColFkns, QString::fromStdString(*item->FKNS));
            break;
        }
    }
    if (QTreeWidgetItem *first = list_->topLevelItem(0))
        list_->selectItem(first);
}

std::vector<kelqOVModuleRow> kelqOVModule::rows() const
{
    std::vector<kelqOVModuleRow> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list_->topLevelItem(i);
        // Follows list order, which is sorted by name. The ID is the text written from the table
        // number in init.
        out.push_back({row->text(ColId).toStdString(), isOn(row), row->text(ColFkns).toStdString()});
    }
    return out;
}

void kelqOVModule::complete()
{
    accept();
}

void kelqOVModule::closeEvent(QCloseEvent *e)
{
    // The window's close button ends the list like "Schließen".
    e->accept();
    accept();
}

void kelqOVModule::onCurrentChanged(QTreeWidgetItem *row)
{
    // A null row arrives when the list loses its current item.
    if (!row)
        return;
    info_->setHtml(kelq_ovModuleInfo(row->text(ColId).toInt(), isOn(row), row->text(ColFkns)));
}

void kelqOVModule::onChange()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!row)
        return;
    // The unique_ptr deletes the dialog on every return path below.
    auto edit = std::make_unique<kelqOVModulEdit>(this, datHome_, row);
    if (!edit->isOk()) {
        kel_err_push(kelqApp->errorStack(), -1, "%s: new kelqOVModulEdit() fails", KEL_LOC);
        kelq_failed(KEL_LOC);
        return;
    }
    if (edit->exec() != QDialog::Accepted)
        return;
    // Turns the dialog's choice into the row's state. All and None both clear the company list;
    // Selected joins the names with bare commas, the form commaList splits.
    switch (edit->choice()) {
    case kelqOVModulEdit::All:
        setOn(row, true);
        row->setText(ColFkns, QString());
        break;
    case kelqOVModulEdit::Selected: {
        setOn(row, true);
        QStringList fkns;
        for (const std::string &f : edit->checkedCompanies())
            fkns << QString::fromStdString(f);
        row->setText(ColFkns, fkns.join(QLatin1Char(',')));
        break;
    }
    case kelqOVModulEdit::None:
        setOn(row, false);
        row->setText(ColFkns, QString());
        break;
    }
    // Refreshes the info text, because changing the row's data does not move the current item.
    onCurrentChanged(row);
}

// ---- the company choice ----

kelqOVModulEdit::kelqOVModulEdit(QWidget *parent, const std::string &datHome, const QTreeWidgetItem *row)
    : kelQDialog(parent, "kelqOVModulEdit", true), datHome_(datHome), row_(row)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Modul bearbeiten");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    auto *group = new QButtonGroup(this);
    const char *texts[3] = {"für alle Firmen aktivieren", "für keine Firma aktivieren",
                            "für die ausgewählten Firmen aktivieren"};
    // Button ids 0, 1, 2 equal the Choice values All, None and Selected, so the id idClicked sends
    // matches choice().
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new kelQRadioButton(texts[i], this);
        kelq_size(radios_[i], 300, 20);
        group->addButton(radios_[i], i);
        box->addWidget(radios_[i]);
    }
    // None is the default, and init may replace it.
    radios_[None]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &kelqOVModulEdit::rb_clicked);

    list_ = new kelQListView(this, "companies");
    list_->addColumn("Firma");
    kelq_size(list_, 300, 200);
    // The company list stays disabled until Selected is chosen.
    list_->setEnabled(false);
    box->addWidget(list_);
    // itemChanged also fires when a check box is toggled, so each toggle re-evaluates the apply
    // button.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *r, int) { lbx_clicked(r); });
    box->addWidget(kelq_ovSunkenLine(this));

    auto *cancel = kelq_ovFixedButton("Abbrechen", this, 80, 25);
    apply_ = kelq_ovFixedButton("Übernehmen", this, 80, 25);
    kelq_ovAddButtonRow(box, {cancel, apply_});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &QDialog::accept);

    adjustSize();
    move(kelq_ovCentreOn(parent, width(), height()));
    init();
    ok_ = true;
}

void kelqOVModulEdit::init()
{
    // An on row starts as All. Any checked company below overrides this with Selected.
    if (kelqOVModule::isOn(row_))
        radios_[All]->setChecked(true);
    // A plain containment test, as the module test itself applies.
    const QString stored = row_->text(ColFkns);
    // Blocks itemChanged while rows are added and checked, so lbx_clicked does not run during
    // filling. setChecked on the radios does not send idClicked either, so apply_ stays enabled
    // after init.
    const QSignalBlocker quiet(list_);
    for (const std::string &name : kelq_ovSpoolCompanies(datHome_)) {
        auto *r = new kelQListViewItem(list_, QString::fromStdString(name));
        r->setFlags(r->flags() | Qt::ItemIsUserCheckable);
        // For example, stored "000012,000013" checks the folders 000012 and 000013.
        const bool checked = stored.contains(QString::fromStdString(name));
        r->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        if (checked) {
            radios_[Selected]->setChecked(true);
            list_->setEnabled(true);
        }
    }
}

kelqOVModulEdit::Choice kelqOVModulEdit::choice() const
{
    // The radios are exclusive in their group, so at most one is checked; None is the fallback.
    if (radios_[All]->isChecked())
        return All;
    if (radios_[Selected]->isChecked())
        return Selected;
    return None;
}

std::vector<std::string> kelqOVModulEdit::checkedCompanies() const
{
    std::vector<std::string> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->checkState(0) == Qt::Checked)
            out.push_back(list_->topLevelItem(i)->text(0).toStdString());
    return out;
}

void kelqOVModulEdit::rb_clicked(int)
{
    // Keeps Übernehmen off while Selected has nothing checked, because onChange would store an
    // empty list, which means every company. The id argument is ignored, since choice() is read
    // directly.
    if (choice() == Selected) {
        list_->setEnabled(true);
        apply_->setEnabled(!checkedCompanies().empty());
    } else {
        list_->setEnabled(false);
        apply_->setEnabled(true);
    }
}

void kelqOVModulEdit::lbx_clicked(QTreeWidgetItem *)
{
    // Re-runs the same check after each toggle; the 0 argument is ignored.
    rb_clicked(0);
}
