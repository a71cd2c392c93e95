// The import assistant's window, the file choice with its preview, the
// mapping table's rules and the dispatch to the importers.
#include "import/kelq_ov_import_assistent.h"

#include "app/kelq_ov.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_steuer.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_ov2.h"
#include "import/core/ov_import_lines.h"
#include "import/ov_import_writer.h"
#include "journal/ov_journal_entry.h"
#include "journal/ov_journal_main_lookups.h"
#include "masterdata/kelq_ov_konten.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_frame.h"
#include "ui/kelq_group_box.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Designed height of row 0, the row of meaning combo boxes; fillTable raises it to the combo's own
// height hint.
constexpr int kMeaningRowHeight = 22;
// Designed width of column 0, the tick column, before fillTable compares it with the style's
// indicator width.
constexpr int kBoxColumnWidth = 16;
// Designed minimum width of every data column; a column grows with its meaning's combo and its
// widest cell.
constexpr int kColumnWidth = 70;
// Where a row's tick item keeps whether the row is broken, and why.
constexpr int kBrokenRole = Qt::UserRole + 1;
// Holds the reason text given with a broken row.
constexpr int kWhyRole = Qt::UserRole + 2;
// And the lines of the file it was read from, which the checks name.
constexpr int kLineRole = Qt::UserRole + 3;
// How many file lines the row came from; table() reads at least 1, so a row stored with 0 counts
// as one line.
constexpr int kLinesRole = Qt::UserRole + 4;
// How a broken row shows why it cannot be imported.
constexpr char kBrokenTip[] = "%1: die Zeile kann nicht importiert werden.";
// The tint of a broken row, set on its tick item and on every cell.
const QColor kBrokenBackground(255, 218, 218);
// MT940 name, account and purpose columns grow to fit, but no further.
constexpr int kMt940DetailWidth = 500;
// Only the first 1024 characters of a cell are measured, so a very long text costs no more than
// that.
constexpr int kMeasuredChars = 1024;

// The member that runs each reader of the format table; which reader a
// file type has, and its name in a failure, is the table's.
using ImportRun = int (kelqOVImportAssistent::*)();
// Maps each reader to the member that imports with it; None, and any value not listed, gives
// nullptr, which checkValues reports as "no importer".
ImportRun importRun(ovImportReader reader)
{
    switch (reader) {
    case ovImportReader::Faktura: return &kelqOVImportAssistent::Importfaktura;
    case ovImportReader::DizoOld: return &kelqOVImportAssistent::ImportDizoOld;
    case ovImportReader::Bb: return &kelqOVImportAssistent::ImportBB;
    case ovImportReader::Table: return &kelqOVImportAssistent::ImportCSV;
    case ovImportReader::Datev: return &kelqOVImportAssistent::importDatev;
    case ovImportReader::Ebb: return &kelqOVImportAssistent::ImportEBB;
    case ovImportReader::Ov2: return &kelqOVImportAssistent::ImportOV2;
    case ovImportReader::None: break;
    }
    return nullptr;
}

// Whether the file type shows the mapping table.
bool tableFormat(int type)
{
    // The int file type is turned into the format enum before its display mode is looked up.
    return ov_import_format(ov_import_type(type)).shown == ovImportShown::Table;
}

// The company's data key, NULL without one.
const char *dataKey(const kelqOV &ov)
{
    // Both the bookings writer and the chart write use this key, so both files are encrypted
    // alike.
    const ov_xml_key_firma *entry = ov.keyEntry();
    return entry && entry->DATA_KEY ? entry->DATA_KEY->c_str() : nullptr;
}

void showAssistentErrors(const char *location)
{
    // Shows the error dialog for everything pushed under location.
    kelq_failed(location);
}

// A file refused for one of its lines is the user's to mend: a plain box
// that wraps the reason, not the report of a fault. What the reader pushed
// on the way is taken off the stack again.
void showRefusal(const std::string &refusal, int stackMark)
{
    // Pops back to the stack depth taken before the reader ran. The wait cursor is reset before
    // the modal box appears.
    kel_err_pop_to(kelqApp->errorStack(), stackMark);
    kelqApp->setWaitCursor(false);
    // One refused line a line of the box.
    kelq_errorBox("Die Datei wird nicht importiert:<br>%s", QString::fromStdString(refusal)
                                                                .toHtmlEscaped()
                                                                .replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                                                                .toUtf8()
                                                                .constData());
}

// Sizes below are designed pixels; the fit rule scales them to the font.
kelQGroupBox *groupBox(QWidget *parent, const char *name, const char *title)
{
    auto *g = new kelQGroupBox(parent, name);
    g->setTitle(QString::fromUtf8(title));
    return g;
}

// A filled box: as large as what it holds needs, at least the designed size.
void boxMinimum(QWidget *box, int width, int height)
{
    // Takes the larger value in each dimension: a hint of 650×100 against a fitted 600×120 gives a
    // 650×120 minimum.
    box->setMinimumSize(box->minimumSizeHint().expandedTo(QSize(kelq_fitX(box, width), kelq_fitY(box, height))));
}

// A button at its designed size, no wider than its text needs beyond that.
QPushButton *button(const char *text, QWidget *parent, const char *name, int width, int height)
{
    auto *b = new kelQPushButton(text, parent, name);
    kelq_size(b, width, height);
    // The button is fixed at the minimum that kelq_size left, so the layouts never stretch it.
    b->setFixedSize(b->minimumSize());
    return b;
}

kelQLabel *label(const char *text, QWidget *parent, int width, int height)
{
    auto *l = new kelQLabel(text, parent);
    kelq_size(l, width, height);
    return l;
}

kelQLineEdit *accountField(QWidget *parent, const char *name)
{
    auto *f = new kelQLineEdit(parent, name, KELQ_FT_UINT);
    // An account number of at most five characters in an unsigned-integer field.
    f->setMaxLen(5, false);
    kelq_size(f, 70, 22);
    return f;
}

QComboBox *meaningBox(QTableWidget *table, int col)
{
    // The meanings live as combo boxes in row 0. Column 0, or a cell without a combo, gives
    // nullptr.
    return qobject_cast<QComboBox *>(table->cellWidget(0, col));
}

} // namespace

// A modal dialog without a parent widget. Its lookups are built from the main window and later
// handed to every ovImportWriter. All boxes start hidden, and recognise shows the ones the file's
// format needs.
kelqOVImportAssistent::kelqOVImportAssistent(kelqOV *ov)
    : kelQDialog(nullptr, "kelqOVImportAssistent", true), ov_(ov),
      lookups_(std::make_unique<ovJournalMainLookups>(ov))
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Datenimport");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    // 1: the file.
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    kelQLabel *nameLabel = label("Dateiname:", this, 100, 22);
    fileName_ = new kelQLineEdit(this, "fileName", KELQ_FT_TEXT);
    kelq_size(fileName_, 400, 20);
    QPushButton *choose = button("...", this, "choose", 20, 20);
    row->addWidget(nameLabel);
    row->addWidget(fileName_);
    row->addWidget(choose);
    row->addStretch();
    box->addLayout(row);

    // 2: what the file holds.
    contentBox_ = groupBox(this, "contentBox", " Dateiinhalt ");
    auto *content = new QVBoxLayout(contentBox_);
    content->setContentsMargins(10, 4, 10, 4);
    summary_ = new QLabel(contentBox_);
    summary_->setObjectName("summary");
    summary_->setTextFormat(Qt::RichText);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    kelq_minSize(summary_, 580, 70);
    // The designed minimum is kept so that recognise can return to it after reserveTableSummary
    // has enlarged the label.
    summaryMinimum_ = summary_->minimumSize();
    // The counter-booking box is checked at the start and shown only for formats shown as
    // SummaryWithCounters; ImportEBB and importDatev read it through counterBookings.
    ggb_ = new kelQCheckBox("Gegenbuchungen generieren", contentBox_, "ggb");
    kelq_size(ggb_, 580, 20);
    ggb_->setChecked(true);
    ggb_->hide();
    content->addWidget(summary_);
    content->addWidget(ggb_);
    boxMinimum(contentBox_, 600, 120);
    contentBox_->hide();
    box->addWidget(contentBox_);

    // 3: the mapping table.
    mappingBox_ = groupBox(this, "mappingBox", " Daten zuordnen ");
    auto *mapping = new QVBoxLayout(mappingBox_);
    mapping->setContentsMargins(0, 2, 0, 0);
    table_ = new QTableWidget(mappingBox_);
    table_->setObjectName("table");
    kelq_minSize(table_, 600, 200);
    table_->verticalHeader()->hide();
    // Cells are read-only. Ticks change through onItemPressed and meanings through the combos in
    // row 0.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    mapping->addWidget(table_);
    boxMinimum(mappingBox_, 600, 220);
    mappingBox_->hide();
    box->addWidget(mappingBox_);

    // 4: the default accounts.
    defaultsBox_ = groupBox(this, "defaultsBox", " Standardwerte ");
    auto *defaults = new QHBoxLayout(defaultsBox_);
    defaults->setContentsMargins(10, 4, 10, 4);
    defaults->setSpacing(6);
    gkonto_ = accountField(defaultsBox_, "gkonto");
    konto_ = accountField(defaultsBox_, "konto");
    defaults->addWidget(label("Gegenkonto:", defaultsBox_, 75, 22));
    defaults->addWidget(gkonto_);
    defaults->addSpacing(kelq_fitX(defaultsBox_, 50));
    defaults->addWidget(label("Konto:", defaultsBox_, 35, 22));
    defaults->addWidget(konto_);
    defaults->addStretch();
    boxMinimum(defaultsBox_, 600, 45);
    defaultsBox_->hide();
    box->addWidget(defaultsBox_);

    // 5: a line, 6: the buttons.
    auto *line = new kelQFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    box->addWidget(line);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    QPushButton *cancel = button("Abbrechen", this, "cancel", 80, 25);
    QPushButton *import = button("Importieren", this, "import", 80, 25);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    box->addLayout(buttons);

    connect(choose, &QPushButton::clicked, this, &kelqOVImportAssistent::openFile);
    connect(ggb_, &QCheckBox::toggled, this, &kelqOVImportAssistent::onGGBToggled);
    // itemChanged carries only the row and column on to onItemChanged. There only row 0 counts:
    // the tick-all item at (0,0) is the one user-checkable item.
    connect(table_, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { onItemChanged(item->row(), item->column()); });
    connect(table_, &QTableWidget::cellClicked, this, &kelqOVImportAssistent::onItemPressed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Importieren goes through checkValues, which recognises a changed file first and accepts the
    // dialog only after a successful import.
    connect(import, &QPushButton::clicked, this, &kelqOVImportAssistent::checkValues);

    // Centred on the main window, 150 pixels above its middle.
    const QSize hint = box->sizeHint();
    // With the main window at x 100, width 800, and a hint width of 600, x is 100 + 400 − 300 =
    // 200. The same sum is used for y, then raised by 150.
    move(ov_->x() + ov_->width() / 2 - hint.width() / 2, ov_->y() + ov_->height() / 2 - hint.height() / 2 - 150);
    init();
    // ok_ is set only once the layout is built and connected.
    ok_ = true;
}

kelqOVImportAssistent::~kelqOVImportAssistent() = default;

void kelqOVImportAssistent::init() {}

std::string kelqOVImportAssistent::fileName() const
{
    // The field's text is turned into the local 8-bit file name that the readers open.
    return QFile::encodeName(fileName_->fieldVal()).toStdString();
}

bool kelqOVImportAssistent::counterBookings() const
{
    return ggb_->isChecked();
}

bool kelqOVImportAssistent::module2() const
{
    // False when no configuration is loaded; otherwise whether module 2 is enabled for the open
    // company.
    return ov_->config() && ov_config_modul_enabled(ov_->config(), 2, ov_->fkn());
}

const ov_xml_steuer *kelqOVImportAssistent::taxRates() const
{
    // A single empty rate table, made on the first call, stands in when the company has no tax
    // rates loaded, so the readers always get a non-null pointer.
    static const std::unique_ptr<ov_xml_steuer> none = ov_xml_steuer_new();
    const ov_xml_steuer *rates = ov_->steuer();
    return rates ? rates : none.get();
}

ovImportTable kelqOVImportAssistent::table() const
{
    ovImportTable t;
    t.type = ov_import_type(fileType_);
    t.mark = ov_import_format(t.type).decimal;
    for (int c = 1; c < table_->columnCount(); ++c) {
        if (QComboBox *m = meaningBox(table_, c)) {
            if (t.meanings.empty())
                for (int i = 0; i < m->count(); ++i)
                    t.meanings.push_back(m->itemText(i).toStdString());
            t.columns.push_back(m->currentText().toStdString());
        } else {
            t.columns.emplace_back();
        }
    }
    for (int r = 1; r < table_->rowCount(); ++r) {
        ovImportRow row;
        const QTableWidgetItem *box = table_->item(r, 0);
        row.ticked = !box || box->checkState() == Qt::Checked;
        row.broken = box && box->data(kBrokenRole).toBool();
        if (box) {
            row.why = box->data(kWhyRole).toString().toStdString();
            row.line = box->data(kLineRole).toInt();
            row.lineCount = std::max(1, box->data(kLinesRole).toInt());
        }
        for (int c = 1; c < table_->columnCount(); ++c) {
            const QTableWidgetItem *cell = table_->item(r, c);
            row.cells.push_back(cell ? cell->text().toStdString() : std::string());
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

ovImportDefaults kelqOVImportAssistent::defaults() const
{
    return {gkonto_->fieldVal().toStdString(), konto_->fieldVal().toStdString()};
}

void kelqOVImportAssistent::hideBoxes()
{
    // ggb_ sits inside contentBox_ but is hidden on its own, so that showing contentBox_ for
    // another format does not bring it back.
    for (QWidget *w : {static_cast<QWidget *>(contentBox_), static_cast<QWidget *>(mappingBox_),
                       static_cast<QWidget *>(defaultsBox_), static_cast<QWidget *>(ggb_)})
        w->hide();
}

void kelqOVImportAssistent::openFile()
{
    const QString chosen = kelq_getOpenFileName(this, QString(), QStringLiteral("*.*"));
    if (chosen.isEmpty())
        return;
    // The field is set before recognise runs, so recognised_ then equals the field's value and
    // checkValues can tell whether it was edited since.
    fileName_->setFieldVal(chosen.toUtf8().constData());
    // The importers read the file the field names; so does the recognition.
    recognise(fileName_->fieldVal());
}

// Everything is reset first. A recognition that fails leaves fileType_ at OV_IMPORT_NONE and
// recognised_ empty, so the next Importieren recognises again instead of importing.
void kelqOVImportAssistent::recognise(const QString &file)
{
    hideBoxes();
    summary_->clear();
    gkonto_->setEnabled(true);
    konto_->setEnabled(true);
    fileType_ = OV_IMPORT_NONE;
    recognised_.clear();
    figures_ = ovImportSummary();
    tablePreview_ = ovImportSummary();
    summary_->setMinimumSize(summaryMinimum_);
    boxMinimum(contentBox_, 600, 120);
    // Shrinks the window after the boxes were hidden and the minimums reset.
    adjustSize();

    const std::string path = QFile::encodeName(file).toStdString();
    kel_el_estack *st = kelqApp->errorStack();
    kelqApp->setWaitCursor(true);
    const kelqCommand command({"Die Datei " + file.toStdString() + " wurde nicht gelesen", "es wurde nichts importiert"});
    std::string why;
    const int type = ov_import_detect(path, st, &why);
    // A negative type is a read failure with its reason in why; OV_IMPORT_NONE means the file read
    // but has no known format.
    if (type < 0) {
        kelqApp->setWaitCursor(false);
        kelq_errPush("%s: %s; %s", KEL_LOC_FN("kelqOVImportAssistent::openFile"), path.c_str(), why.c_str());
        showAssistentErrors(KEL_LOC_FN("kelqOVImportAssistent::openFile"));
        return;
    }
    if (type == OV_IMPORT_NONE) {
        kelqApp->setWaitCursor(false);
        kelq_errorBox("Dateiformat unbekannt!");
        // An unknown format closes the whole assistant, not just the preview.
        reject();
        return;
    }
    ovImportPreview preview;
    std::string failure;
    // The stack depth before the preview; a refusal pops back to it, so the reader's own messages
    // do not reach a later error dialog.
    const int mark = st->n;
    // The preview gets the open period, its tax rates and, when the accounts object exists, the
    // account numbers of the Kunde and Lieferant types; otherwise those keep ovImportPeriod's
    // defaults.
    ovImportPeriod period{ov_->zrJahr(), ov_->zrVon(), ov_->zrBis()};
    period.rates = taxRates();
    if (const kelqOVKonten *konten = ov_->konten()) {
        period.kunde = konten->typNummer("Kunde");
        period.lieferant = konten->typNummer("Lieferant");
    }
    if (ov_import_preview(path, type, preview, st, &failure, period)) {
        // Nothing of a file that did not read whole can be imported.
        if (!preview.refusal.empty()) {
            showRefusal(preview.refusal, mark);
            return;
        }
        kelqApp->setWaitCursor(false);
        kelq_errPush("%s: %s", KEL_LOC_FN("kelqOVImportAssistent::openFile"), failure.c_str());
        showAssistentErrors(KEL_LOC_FN("kelqOVImportAssistent::openFile"));
        return;
    }
    // The type and the file are recorded only after a successful preview; checkValues imports only
    // when both still match.
    fileType_ = type;
    recognised_ = file;
    showPreview(preview);
    kelqApp->setWaitCursor(false);
}

void kelqOVImportAssistent::showPreview(const ovImportPreview &p)
{
    // Table formats show the mapping and default accounts; SummaryWithCounters shows the summary
    // with the counter-booking box; every other format shows the plain summary.
    switch (ov_import_format(ov_import_type(p.type)).shown) {
    case ovImportShown::Table:
        fillTable(p.table);
        mappingBox_->show();
        defaultsBox_->show();
        // The rows that cannot be read for sure are named, not only tinted.
        tablePreview_ = p.summary;
        reserveTableSummary();
        showTableSummary();
        break;
    case ovImportShown::SummaryWithCounters:
        figures_ = p.hasSummary ? p.summary : ovImportSummary();
        ggb_->show();
        contentBox_->show();
        // Renders the summary for the box's current state instead of setting the text here.
        onGGBToggled(ggb_->isChecked());
        break;
    default:
        summary_->setText(QString::fromStdString(ov_import_summary_html(p.summary)));
        contentBox_->show();
        break;
    }
    // In a window already shown, the boxes just shown have not told their
    // new size yet: a summary of more rows than the last would be cut.
    for (QWidget *w : {static_cast<QWidget *>(contentBox_), static_cast<QWidget *>(this)})
        if (QLayout *l = w->layout()) {
            // invalidate followed by activate makes each layout recompute its size now, before
            // adjustSize reads it.
            l->invalidate();
            l->activate();
        }
    adjustSize();
}

void kelqOVImportAssistent::fillTable(const ovImportTable &t)
{
    // Blocking the table's signals keeps every setItem and setCheckState below from running
    // onItemChanged while the table is half built.
    const QSignalBlocker blocker(table_);
    table_->clear();
    const int columns = static_cast<int>(t.columns.size());
    // One more row than the data for the meanings, and one more column than the data for the
    // ticks.
    table_->setRowCount(static_cast<int>(t.rows.size()) + 1);
    table_->setColumnCount(columns + 1);
    const QFontMetrics fm(fileName_->font());

    auto *all = new QTableWidgetItem;
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // The tick-all item is the only user-checkable one; its toggle reaches onItemChanged(0, 0) and
    // is copied to every row.
    all->setCheckState(Qt::Checked);
    table_->setItem(0, 0, all);
    // As narrow as the tick boxes allow.
    const int boxWidth =
        std::max(kelq_fitX(table_, kBoxColumnWidth), style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6);
    table_->horizontalHeader()->setMinimumSectionSize(boxWidth);
    table_->setColumnWidth(0, boxWidth);
    int meaningHeight = kelq_fitY(table_, kMeaningRowHeight);
    for (int c = 1; c <= columns; ++c) {
        auto *m = new QComboBox(table_);
        m->setEditable(false);
        for (const std::string &meaning : t.meanings)
            m->addItem(QString::fromStdString(meaning));
        // A column meaning that is not in the list makes findText return −1, which becomes index
        // 0.
        m->setCurrentIndex(std::max(0, m->findText(QString::fromStdString(t.columns[c - 1]))));
        // Each combo is connected after its index is set, so filling it triggers nothing. c is
        // captured by value, so a later choice reports its own column.
        connect(m, &QComboBox::currentIndexChanged, this, [this, c] { onItemChanged(0, c); });
        table_->setCellWidget(0, c, m);
        meaningHeight = std::max(meaningHeight, m->sizeHint().height());
    }
    table_->setRowHeight(0, meaningHeight);

    // Every column starts wide enough for the longest meaning.
    std::vector<int> widths(columns + 1, kelq_fitX(table_, kColumnWidth));
    for (int c = 1; c <= columns; ++c)
        widths[c] = std::max(widths[c], table_->cellWidget(0, c)->sizeHint().width());
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        auto *tick = new QTableWidgetItem;
        // Without ItemIsUserCheckable: a click turns the box over once, in
        // onItemPressed, and not a second time in the item view.
        tick->setFlags(Qt::ItemIsEnabled);
        tick->setCheckState(t.rows[r].ticked ? Qt::Checked : Qt::Unchecked);
        tick->setData(kBrokenRole, t.rows[r].broken);
        tick->setData(kWhyRole, QString::fromStdString(t.rows[r].why));
        tick->setData(kLineRole, t.rows[r].line);
        tick->setData(kLinesRole, t.rows[r].lineCount);
        // The tip is built for every row but set only on broken ones.
        const QString tip = QString::fromUtf8(kBrokenTip).arg(QString::fromStdString(t.rows[r].why));
        if (t.rows[r].broken) {
            tick->setToolTip(tip);
            tick->setBackground(kBrokenBackground);
        }
        table_->setItem(row, 0, tick);
        for (int c = 1; c <= columns; ++c) {
            // A row with fewer cells than there are columns gets empty cells for the rest.
            const QString text = QString::fromStdString(c - 1 < static_cast<int>(t.rows[r].cells.size())
                                                            ? t.rows[r].cells[c - 1]
                                                            : std::string());
            auto *cell = new QTableWidgetItem(text);
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (t.rows[r].broken) {
                cell->setToolTip(tip);
                cell->setBackground(kBrokenBackground);
            }
            table_->setItem(row, c, cell);
            // A cell wider than any screen needs no exact width.
            int want = fm.horizontalAdvance(text.left(kMeasuredChars)) + 10;
            // MT940 columns from 3 on, the name, account and purpose columns, stop at 500 designed
            // pixels.
            if (fileType_ == OV_IMPORT_MT940 && c >= 3)
                want = std::min(want, kelq_fitX(table_, kMt940DetailWidth));
            widths[c] = std::max(widths[c], want);
        }
    }
    for (int c = 1; c <= columns; ++c)
        table_->setColumnWidth(c, widths[c]);
}

void kelqOVImportAssistent::reserveTableSummary()
{
    // Fixes the label's minimum to the longest summary the table can produce and then clears it,
    // so later summaries never make the window grow or cut the text.
    summary_->setText(QString::fromStdString(ov_import_table_summary_longest_html()));
    summary_->setMinimumSize(summary_->sizeHint().expandedTo(summaryMinimum_));
    summary_->clear();
    // The box has a minimum of its own: it follows the label's.
    boxMinimum(contentBox_, 600, 120);
    contentBox_->show();
}

void kelqOVImportAssistent::showTableSummary()
{
    // Does nothing for formats without the mapping table, whose summary showPreview or
    // onGGBToggled set.
    if (!tableFormat(fileType_))
        return;
    // The summary is recomputed from a fresh table() on every call, so it follows the ticks and
    // the mapping.
    summary_->setText(QString::fromStdString(ov_import_table_summary_html(table(), tablePreview_)));
}

void kelqOVImportAssistent::onItemChanged(int row, int col)
{
    // Only row 0, the tick-all item and the meaning combos, is handled here; row ticks go through
    // onItemPressed.
    if (row != 0)
        return;
    if (col == 0) {
        const QTableWidgetItem *all = table_->item(0, 0);
        if (!all)
            return;
        // Blocked, so that setting each row's tick does not call back in.
        const QSignalBlocker blocker(table_);
        for (int r = 1; r < table_->rowCount(); ++r)
            if (QTableWidgetItem *tick = table_->item(r, 0))
                tick->setCheckState(all->checkState());
        showTableSummary();
        return;
    }
    QComboBox *chosen = meaningBox(table_, col);
    if (!chosen)
        return;
    const QString meaning = chosen->currentText();
    // Every meaning except Text may stand in one column only. Picking it here resets any other
    // column that held it to index 0; that combo's signal is blocked, so the reset does not start
    // another round. Choosing a Text meaning or an empty one clears nothing.
    if (!meaning.isEmpty() && ov_import_meaning_of(meaning.toStdString()) != ovImportMeaning::Text) {
        for (int c = 1; c < table_->columnCount(); ++c) {
            QComboBox *other = meaningBox(table_, c);
            if (c != col && other && other->currentText() == meaning) {
                const QSignalBlocker blocker(other);
                other->setCurrentIndex(0);
            }
        }
    }
    // A default field is enabled only while no column supplies its value. When a column is mapped
    // to GKonto or Konto, the matching field is cleared and disabled.
    gkonto_->setEnabled(true);
    konto_->setEnabled(true);
    for (int c = 1; c < table_->columnCount(); ++c) {
        const QComboBox *m = meaningBox(table_, c);
        const QString text = m ? m->currentText() : QString();
        const ovImportMeaning named = ov_import_meaning_of(text.toStdString());
        kelQLineEdit *field = named == ovImportMeaning::GKonto ? gkonto_ : named == ovImportMeaning::Konto ? konto_ : nullptr;
        if (field) {
            field->setFieldVal("");
            field->setEnabled(false);
        }
    }
    // The mapping decides which cells tell the amounts' decimal mark.
    showTableSummary();
}

void kelqOVImportAssistent::onItemPressed(int row, int col)
{
    // Only clicks on the tick of a data row count; row 0 and other columns are ignored.
    if (row < 1 || col != 0)
        return;
    if (QTableWidgetItem *tick = table_->item(row, 0))
        tick->setCheckState(tick->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    showTableSummary();
}

void kelqOVImportAssistent::onGGBToggled(bool on)
{
    // With no figures, for example a preview without a summary, the label is left as it is.
    if (figures_.count == 0)
        return;
    // ov_import_summary_shown adjusts the figures for the counter-booking setting before they are
    // rendered.
    summary_->setText(QString::fromStdString(ov_import_summary_html(ov_import_summary_shown(figures_, on))));
}

bool kelqOVImportAssistent::checkTable()
{
    // Checks the snapshot and the default fields together; a failure says where to point the user.
    const auto failure = ov_import_check_table(table(), defaults());
    if (!failure)
        return true;
    const char *message = failure->message.c_str();
    switch (failure->where) {
    case ovImportCheckFailure::Box:
        kelq_errorBox("%s", message);
        break;
    case ovImportCheckFailure::Cell:
        // The table shows no row numbers: the box says where in the file.
        kelq_errorBox("Zeile %d: %s", failure->line, message);
        // The failing cell becomes current, in table coordinates, so the user sees which row and
        // column to mend.
        table_->setCurrentCell(failure->row, failure->col);
        break;
    case ovImportCheckFailure::GkontoField:
    case ovImportCheckFailure::KontoField: {
        kelQLineEdit *field = failure->where == ovImportCheckFailure::GkontoField ? gkonto_ : konto_;
        // A failure in a default field is shown at that field, which then gets the focus.
        kelq_validateErr(field, "%s", message);
        field->setFocus();
        break;
    }
    }
    return false;
}

void kelqOVImportAssistent::checkValues()
{
    // Recognises the file first, checks the table second, runs the importer last; the dialog
    // closes only on success.
    if (fileName_->fieldVal().isEmpty()) {
        kelq_validateErr(fileName_, "Das Feld darf nicht leer sein");
        fileName_->setFocus();
        return;
    }
    // A path typed into the field (or changed after a file was chosen), or a
    // file whose preview failed: it is recognised and shown first, and
    // imported only when the user asks again with its preview in view.
    if (fileType_ == OV_IMPORT_NONE || fileName_->fieldVal() != recognised_) {
        recognise(fileName_->fieldVal());
        return;
    }
    const ovImportFormat &format = ov_import_format(ov_import_type(fileType_));
    const ImportRun run = importRun(format.reader);
    if (!run) {
        kelq_errPush("%s: no importer for file type %d", KEL_LOC_FN("kelqOVImportAssistent::checkValues"), fileType_);
        showAssistentErrors(KEL_LOC_FN("kelqOVImportAssistent::checkValues"));
        return;
    }
    // Only table formats have a mapping to check; the other readers check their own files.
    if (format.shown == ovImportShown::Table && !checkTable())
        return;
    const kelqCommand command({"Die Buchungen wurden nicht importiert", "die gespeicherten Buchungen sind unverändert"});
    // Importers return 0 when done, 1 on failure and 2 when the refusal has already been shown.
    // The dialog stays open for 1 and 2.
    const int rc = (this->*run)();
    if (rc == 2)
        return;
    if (rc) {
        // An importer tells its own failure; what it left untold is told
        // here, once.
        if (kelq_errPending()) {
            kelq_errPush("%s: %s fails", KEL_LOC_FN("kelqOVImportAssistent::checkValues"), format.importer);
            showAssistentErrors(KEL_LOC_FN("kelqOVImportAssistent::checkValues"));
        }
        return;
    }
    accept();
}

// The CSV importer builds its bookings from the table snapshot and the default accounts, not from
// the file again, so unticked rows and the user's mapping apply.
int kelqOVImportAssistent::ImportCSV()
{
    kelqApp->setWaitCursor(true);
    const ovImportTable t = table();
    const ovImportDefaults d = defaults();
    const kelqOVKonten *konten = ov_->konten();
    // The customer and supplier account types come from the accounts object, and the import fails
    // without it.
    if (!konten) {
        kelqApp->setWaitCursor(false);
        kelq_errPush("%s: no accounts object", KEL_LOC_FN("kelqOVImportAssistent::ImportCSV"));
        showAssistentErrors(KEL_LOC_FN("kelqOVImportAssistent::ImportCSV"));
        return 1;
    }
    const int kunde = konten->typNummer("Kunde");
    const int lieferant = konten->typNummer("Lieferant");
    // The writer is built before any pair is added.
    ovImportWriter writer(*lookups_, module2());
    if (!openWriter(writer, KEL_LOC_FN("kelqOVImportAssistent::ImportCSV")))
        return 1;
    // ov_import_csv_bookings turns ticked rows into pairs, and the writer checks them before
    // anything is written.
    for (ovImportPair &pair : ov_import_csv_bookings(t, d, kunde, lieferant))
        writer.add(std::move(pair));
    return finish(writer, KEL_LOC_FN("kelqOVImportAssistent::ImportCSV"));
}

bool kelqOVImportAssistent::openWriter(ovImportWriter &writer, const char *location)
{
    const std::string path = QFile::encodeName(ov_->zrPath()).toStdString() + "/" + KEL_DD_BUCHUNGEN;
    // The period's bookings file is opened with the company's data key; a nonzero result ends the
    // import with the error dialog.
    if (writer.open(path, dataKey(*ov_), location, kelqApp->errorStack())) {
        kelqApp->setWaitCursor(false);
        showAssistentErrors(location);
        return false;
    }
    return true;
}

bool kelqOVImportAssistent::showRefused(const ovImportWriter &writer)
{
    // Returns false when the writer refused nothing; otherwise the refusal is shown and the caller
    // returns 2, so nothing is written.
    if (writer.refused().empty())
        return false;
    kelqApp->setWaitCursor(false);
    const ovImportFormat &format = ov_import_format(ov_import_type(fileType_));
    if (format.shown != ovImportShown::Table) {
        // Every line or record the check refused, as the reader names those
        // it cannot read; the file is imported whole or not at all.
        std::vector<std::string> whys;
        for (const ovImportRefused &r : writer.refused())
            whys.push_back(r.text());
        // Faktura and old DIZO files are named by record, the other readers by line.
        const bool byRecord = format.reader == ovImportReader::Faktura || format.reader == ovImportReader::DizoOld;
        // The current depth is passed as the mark, so nothing is popped from the stack.
        showRefusal(ov_import_refusal_text(whys, byRecord), kelqApp->errorStack()->n);
        return true;
    }
    // A table's row is named as the table's own checks name a cell: its
    // line in the box, then the cell the check blames becomes current, so
    // that the user mends or unticks the row and imports again.
    const ovImportRefused &first = writer.refused().front();
    kelq_errorBox("%s", first.text().c_str());
    const int col = refusedColumn(first);
    // A row outside the table gives no current cell. When no column has the blamed meaning, column
    // 1 is used.
    if (first.row > 0 && first.row < table_->rowCount())
        table_->setCurrentCell(first.row, col > 0 ? col : 1);
    return true;
}

int kelqOVImportAssistent::refusedColumn(const ovImportRefused &r) const
{
    // The entry line's Konto is the booking's GKONTO, read from the "Konto"
    // cell; its GKonto the KONTO, from the "GKonto" cell; a counter-booking
    // has the two the other way round.
    ovImportMeaning meaning = ovImportMeaning::None;
    // For example, a refused OVJ_KONTO on a counter-booking points at the column mapped to GKonto.
    switch (r.field) {
    case OVJ_TAG:
    case OVJ_MONAT:
    case OVJ_JAHR: meaning = ovImportMeaning::Datum; break;
    case OVJ_KONTO_VZ:
    case OVJ_KONTO:
    case OVJ_KONTO_NZ: meaning = r.counter ? ovImportMeaning::GKonto : ovImportMeaning::Konto; break;
    case OVJ_GKONTO_VZ:
    case OVJ_GKONTO:
    case OVJ_GKONTO_NZ: meaning = r.counter ? ovImportMeaning::Konto : ovImportMeaning::GKonto; break;
    case OVJ_SOLL:
    case OVJ_HABEN: meaning = ovImportMeaning::Betrag; break;
    case OVJ_STKZ: meaning = ovImportMeaning::SteuerKz; break;
    case OVJ_KST: meaning = ovImportMeaning::Kst; break;
    case OVJ_BELEG: meaning = ovImportMeaning::Beleg; break;
    case OVJ_TEXT: meaning = ovImportMeaning::Text; break;
    default: break;
    }
    const ovImportTable t = table();
    // Returns the first column whose meaning matches, counted as a table column (index + 1). It
    // returns 0 when the field has no meaning or no column carries it.
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (meaning != ovImportMeaning::None && ov_import_meaning_of(t.columns[c]) == meaning)
            return static_cast<int>(c) + 1;
    return 0;
}

int kelqOVImportAssistent::finish(ovImportWriter &writer, const char *location)
{
    // Nothing is written while any booking is refused.
    if (showRefused(writer))
        return 2;
    if (writer.write(location, kelqApp->errorStack())) {
        kelqApp->setWaitCursor(false);
        showAssistentErrors(location);
        return 1;
    }
    kelqApp->setWaitCursor(false);
    kelq_infoBox("%d Buchungen importiert.", writer.count());
    return 0;
}

// The common path of the line-based readers. It opens the file, reads it into pairs with the given
// reader, then runs them through a writer like the CSV import.
int kelqOVImportAssistent::importText(
    const char *location,
    const std::function<int(ovImportLines &, std::vector<ovImportPair> &, kel_el_estack *, ovImportReadNotes *)>
        &read)
{
    const std::string path = fileName();
    ovImportFileLines lines(path);
    if (!lines.isOpen()) {
        kelq_errPush("%s: %s; %s", location, path.c_str(), kel_errno_text("fopen()").c_str());
        showAssistentErrors(location);
        return 1;
    }
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    const int mark = kelqApp->errorStack()->n;
    // The reader tells success, a format it no longer recognises, or a failure; only a failure can
    // carry a refusal.
    switch (read(lines, pairs, kelqApp->errorStack(), &notes)) {
    case OV_IMPORT_READ_OK:
        break;
    case OV_IMPORT_READ_UNKNOWN:
        // The file changed since it was recognised.
        kelq_errorBox("Dateiformat unbekannt!");
        // Returns 1 after its own box, without pushing anything, so checkValues adds nothing.
        return 1;
    default:
        // A refusal means the user has to mend lines and returns 2. Any other failure shows what
        // the reader pushed and returns 1.
        if (!notes.refusal.empty()) {
            showRefusal(notes.refusal, mark);
            return 2;
        }
        kelqApp->setWaitCursor(false);
        showAssistentErrors(location);
        return 1;
    }
    ovImportWriter writer(*lookups_, module2());
    if (!openWriter(writer, location))
        return 1;
    for (ovImportPair &pair : pairs)
        writer.add(std::move(pair));
    return finish(writer, location);
}

int kelqOVImportAssistent::ImportBB()
{
    return importText(KEL_LOC_FN("kelqOVImportAssistent::ImportBB"),
                      [this](ovImportLines &lines, std::vector<ovImportPair> &pairs, kel_el_estack *st,
                             ovImportReadNotes *notes) {
                          return ov_import_bb_bookings(lines, ov_->zrJahr(), ov_->zrVon(), ov_->zrBis(), pairs,
                                                       KEL_LOC_FN("kelqOVImportAssistent::ImportBB"), st, notes);
                      });
}

int kelqOVImportAssistent::ImportEBB()
{
    // The box is read now, outside the lambda that importText runs later.
    const bool counter = counterBookings();
    return importText(KEL_LOC_FN("kelqOVImportAssistent::ImportEBB"),
                      [counter](ovImportLines &lines, std::vector<ovImportPair> &pairs, kel_el_estack *st,
                                 ovImportReadNotes *notes) {
                          return ov_import_ebb_bookings(lines, counter, pairs,
                                                        KEL_LOC_FN("kelqOVImportAssistent::ImportEBB"), st, notes);
                      });
}

int kelqOVImportAssistent::importDatev()
{
    const bool counter = counterBookings();
    return importText(KEL_LOC_FN("kelqOVImportAssistent::importDatev"),
                      [this, counter](ovImportLines &lines, std::vector<ovImportPair> &pairs, kel_el_estack *st,
                                       ovImportReadNotes *notes) {
                          return ov_import_datev_bookings(lines, ov_->zrJahr(), counter, pairs,
                                                          KEL_LOC_FN("kelqOVImportAssistent::importDatev"), st, notes,
                                                          taxRates());
                      });
}

int kelqOVImportAssistent::ImportOV2()
{
    const std::string where = KEL_LOC_FN("kelqOVImportAssistent::ImportOV2");
    const char *location = where.c_str();
    kel_el_estack *st = kelqApp->errorStack();
    kelqApp->setWaitCursor(true);
    // The OV2 file is read without a key.
    auto doc = ov_xml_buchungen_read(fileName(), nullptr, st);
    if (!doc) {
        kelq_errPush("%s: ov_xml_buchungen_read() fails", location);
        kelqApp->setWaitCursor(false);
        showAssistentErrors(location);
        return 1;
    }
    std::vector<std::unique_ptr<ov_xml_buchung>> copies;
    std::string refusal;
    const int mark = st->n;
    // A refusal shows the reason for the booking copies and returns 2; nothing is written.
    if (ov_import_ov2_read_bookings(*doc, copies, location, st, &refusal)) {
        showRefusal(refusal, mark);
        return 2;
    }
    ovImportWriter writer(*lookups_, module2());
    if (!openWriter(writer, location))
        return 1;
    // The copies go to the writer whole, not as pairs.
    writer.addCopies(std::move(copies));
    return finish(writer, location);
}

int kelqOVImportAssistent::Importfaktura()
{
    const std::string where = KEL_LOC_FN("kelqOVImportAssistent::Importfaktura");
    const char *location = where.c_str();
    kel_el_estack *st = kelqApp->errorStack();
    kelqApp->setWaitCursor(true);
    auto doc = ov_xml_buchungen_old_read(fileName(), st);
    // A file that does not read is noted here, then falls into the failure branch below. refusal
    // is still empty there, so the error dialog is shown, and *doc is never dereferenced.
    if (!doc)
        kelq_errPush("%s: ov_xml_buchungen_old_read() fails", location);
    const kelqOVKonten *konten = ov_->konten();
    std::vector<ovImportOldBooking> bookings;
    std::string refusal;
    const int mark = st->n;
    if (!doc ||
        ov_import_faktura_bookings(*doc, konten ? konten->typNummer("Kunde") : 4, bookings, location, st, &refusal)) {
        if (!refusal.empty()) {
            showRefusal(refusal, mark);
            return 2;
        }
        kelqApp->setWaitCursor(false);
        showAssistentErrors(location);
        return 1;
    }
    ovImportWriter writer(*lookups_, module2());
    if (!openWriter(writer, location))
        return 1;
    for (ovImportOldBooking &one : bookings)
        writer.add(std::move(one));
    return finish(writer, location);
}

int kelqOVImportAssistent::ImportDizoOld()
{
    const std::string where = KEL_LOC_FN("kelqOVImportAssistent::ImportDizoOld");
    const char *location = where.c_str();
    kel_el_estack *st = kelqApp->errorStack();
    kelqApp->setWaitCursor(true);
    // Every failure after the wait cursor is set ends here: cursor off, error dialog, 1.
    auto fail = [&] {
        kelqApp->setWaitCursor(false);
        showAssistentErrors(location);
        return 1;
    };
    auto doc = ov_xml_buchungen_old_read(fileName(), st);
    if (!doc) {
        kelq_errPush("%s: ov_xml_buchungen_old_read() fails", location);
        return fail();
    }
    kelqOVKonten *konten = ov_->konten();
    const f_xml_firma *firma = ov_->firma();
    if (!konten) {
        kelq_errPush("%s: no accounts object", location);
        return fail();
    }
    ovImportOldAccounts accounts;
    accounts.kunde = konten->typNummer("Kunde");
    accounts.lieferant = konten->typNummer("Lieferant");
    accounts.vzKunde = firma && firma->VZ_KUNDE ? *firma->VZ_KUNDE : std::string();
    accounts.lohn = konten->lohnVerrechnungsKonto();
    // The skonto and type-name lambdas capture the accounts pointer and call back into it while
    // the reader runs.
    accounts.skonto = [konten](bool kunde, const std::string &date) {
        return konten->skontoKonto(kunde ? "Kunde" : "Lieferant", date.c_str());
    };
    accounts.typName = [konten](int digit) { return konten->typName(digit).toStdString(); };
    ovImportOldResult result;
    std::string refusal;
    const int mark = st->n;
    if (ov_import_dizo_old_bookings(*doc, accounts, result, location, st, &refusal)) {
        if (!refusal.empty()) {
            showRefusal(refusal, mark);
            return 2;
        }
        return fail();
    }
    // Names need the chart they go into.
    if (!result.names.empty() && !konten->konten()) {
        kelq_errPush("%s: no chart of accounts loaded", location);
        return fail();
    }

    ovImportWriter writer(*lookups_, module2());
    if (!openWriter(writer, location))
        return 1;
    for (ovImportOldBooking &one : result.bookings)
        writer.add(std::move(one));
    // Refusals are checked before the bookings are written, so a refused file changes nothing.
    if (showRefused(writer))
        return 2;
    if (writer.write(location, st))
        return fail();
    // The names enter the chart only with the bookings they came with.
    if (!result.names.empty() && ov_import_old_apply_names(*konten->konten(), result.names)) {
        const std::string path = QFile::encodeName(ov_->zrPath()).toStdString() + "/" + OV_KONTEN_FILE;
        if (ov_xml_konten_write(konten->konten(), path, dataKey(*ov_), st)) {
            kelq_errPush("%s: ov_xml_konten_write() fails", location);
            kelqApp->setWaitCursor(false);
            // The bookings are in: the import is done but for the names.
            kelq_tellFailed(location, {"Die Kontobezeichnungen aus der Datei wurden nicht in den Kontenplan übernommen",
                                       kel_format("die %d Buchungen sind importiert", writer.count())});
            // Returns 0 so the dialog accepts: the bookings are written even though the names are
            // not.
            return 0;
        }
    }
    kelqApp->setWaitCursor(false);
    // A missing skonto account is told after the import, and the bookings are still reported as
    // imported.
    if (result.noSkontoAccount)
        kelq_errorBox("Kein Skontokonto für Kontenrahmen %s gefunden",
                      firma && firma->KPLAN ? firma->KPLAN->c_str() : "");
    kelq_infoBox("%d Buchungen importiert.", writer.count());
    return 0;
}
