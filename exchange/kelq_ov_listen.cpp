// The lists browser. Every filling reads the archive anew; a change of the
// current row runs down to the document list, and a level without a current
// row leaves the lists to its right empty, so an action never works on a
// choice the user no longer sees. Programmatic changes of the current row
// go through setCurrent (the cascade runs exactly once), the user's through
// the lists' signals.
#include "exchange/kelq_ov_listen.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_listpack.h"
#include "app/kelq_ov_neighbours.h"
#include "base/kel_atomic_file.h"
#include "base/kel_cp.h"
#include "base/kel_datadir.h"
#include "base/kel_format.h"
#include "base/kel_rmdir.h"
#include "base/kel_string.h"
#include "base/kel_system.h"
#include "base/kel_time.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_keyring.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "exchange/kelq_ov_launch.h"
#include "exchange/kelq_ov_shell.h"
#include "exchange/ov_archive_file.h"
#include "exchange/ov_listen_archive.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_frame.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_pdfdoc.h"
#include "ui/kelq_push_button.h"
#include "xml/kel_xml2_decrypt.h"
#include "xml/kel_xml2_parse.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A disk or file that failed is told in one sentence with its cause; only
// the program's own faults bring the error report.
void internalError(const char *location)
{
    // Callers push their account onto the application's error stack before calling this, so only
    // the location is passed on.
    kelq_failed(location);
}

// The desktop's opener that ended with a status, or could not be started,
// is neither a disk nor a file of this program: its line goes to the error
// report as it is (its status would read as a system error).
void openerError(const char *location)
{
    // The location goes into the text of the application's error dialog.
    kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", location);
}

// What the browser's listings say when a level cannot be read whole.
kelqFailedWords listingWords()
{
    // Held by a kelqCommand for a whole filling of the import or document list (onZRChanged,
    // onSeqChanged).
    return {"Nicht alle Auswertungen dieses Zeitraums können angezeigt werden", std::string()};
}

// The row's file: the path bytes as listed, which need not be valid UTF-8.
std::string pathOf(const QTreeWidgetItem *row)
{
    // The raw bytes come from the UserRole of column 1, stored as a QByteArray when the document
    // row was made. They never pass through QString, so a name that is not UTF-8 is unchanged.
    return row->data(1, Qt::UserRole).toByteArray().toStdString();
}

std::string textOf(const QTreeWidgetItem *row, int column)
{
    // Column 0 is the shown text. For periods and imports, column 1 holds the directory name that
    // archive paths are built from.
    return row->text(column).toStdString();
}

bool isPlainPdf(const std::string &path)
{
    // The suffix is compared without regard to case, so "a.PDF" counts. Any other file is treated
    // as an archived list that needs the company's key.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".pdf") == 0;
}

std::string directoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // With no slash the file is taken to be in the current directory: "x.pdf" gives ".", and
    // "a/b/c.pdf" gives "a/b".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool exists(const std::string &path)
{
    struct stat sb;
    // lstat also counts a symbolic link whose target is missing.
    return ::lstat(path.c_str(), &sb) == 0;
}

// Deletes the row of something that is gone. The list forgets its current
// row too: the toolkit makes a neighbour current without the cascade, and
// setCurrent would take that neighbour as filled already, leaving the lists
// to its right empty.
void dropRow(kelQOVListView *list, QTreeWidgetItem *row)
{
    // Blocked so that deleting the row and clearing the current row do not run the cascade through
    // currentItemChanged.
    const QSignalBlocker quiet(list);
    delete row;
    list->setCurrentItem(nullptr);
}

// A list of the browser: one shown column, a hidden one for the second text
// (hiddenColumn), rows one at a time, no movable or resizable sections;
// column 0 takes the width. At least the designed size, and wide enough for
// the widest text the level shows (sample).
kelQOVListView *makeList(QWidget *parent, const char *name, const char *header, int width, bool hiddenColumn,
                         const QString &sample)
{
    auto *l = new kelQOVListView(parent, name);
    l->addColumn(QString::fromUtf8(header), width);
    if (hiddenColumn) {
        l->addColumn(QString(), 0);
        l->setColumnHidden(1, true);
    }
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setItemMargin(2);
    l->header()->setSectionsMovable(false);
    l->header()->setSectionResizeMode(QHeaderView::Fixed);
    l->setAutoResizeColumn(0);
    // The text width of the sample, plus focus frame margins, frame and scroll bar, is the least
    // width at which the widest entry of this level fits.
    const int need = l->fontMetrics().horizontalAdvance(sample) + 4 * l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                     12 + 2 * l->frameWidth() + l->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The larger of the fitted designed width and the width the sample needs. The height is the
    // fitted 300.
    l->setMinimumSize(std::max(kelq_fitX(l, width), need), kelq_fitY(l, 300));
    return l;
}

} // namespace

int kelq_ovShowDocument(const char *viewer, const std::string &path, kelqOVOpenFailedFn failed)
{
    // A configured viewer is started directly with the path as its only argument, and its errno is
    // returned. Otherwise the desktop opener is used, which may report its failure later through
    // the callback.
    if (viewer && *viewer)
        return kelq_ovStartDetached({viewer, {path}, {}});
    return kelq_ovShellOpen(path, std::move(failed));
}

// The preselection (company, period text, import number) is kept for init; a company of 0 means
// none.
kelqOVListen::kelqOVListen(kelqOV *mainWindow, int fkn, const char *periodText, int seq)
    : kelQDialog(nullptr, "kelqOVListen", true), ov_(mainWindow), preFkn_(fkn),
      preZr_(periodText ? periodText : ""), preSeq_(seq)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Listen und Dokumente");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(5);

    auto *lists = new QHBoxLayout;
    lists->setSpacing(2);
    // Each sample is the widest text its level shows. The document list has none, so it keeps its
    // designed width.
    firma_ = makeList(this, "firma", "FKN", 60, false, QStringLiteral("000000"));
    zr_ = makeList(this, "zeitraum", "Zeitraum", 80, true, QStringLiteral("00-00/0000"));
    seq_ = makeList(this, "importe", "Importiert am", 180, true, QString::fromUtf8("00.00.0000 00:00:00 [vorläufig]"));
    docs_ = makeList(this, "listen", "Listen", 260, true, QString());
    for (kelQOVListView *l : {firma_, zr_, seq_})
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    docs_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (kelQOVListView *l : {firma_, zr_, seq_, docs_})
        lists->addWidget(l, l == docs_ ? 1 : 0);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("knoepfe"));
    open_ = new kelQPushButton("Öffnen", panel, "oeffnen");
    export_ = new kelQPushButton("Export", panel, "export");
    delete_ = new kelQPushButton("Löschen", panel, "loeschen");
    kelq_place(open_, 10, 0, 80, 25);
    kelq_place(export_, 10, 30, 80, 25);
    kelq_place(delete_, 10, 60, 80, 25);
    kelq_fitDialog(panel, 100, 300);
    lists->addWidget(panel, 0, Qt::AlignTop);
    box->addLayout(lists, 1);
    // Export and delete stay off until a document row is checked (filesClicked).
    export_->setEnabled(false);
    delete_->setEnabled(false);

    last_ = new kelQCheckBox("nur die Listen der jeweils letzten Auswertung anzeigen", this, "letzte");
    currFkn_ = new kelQCheckBox("nur die Listen zur aktuellen Firma anzeigen", this, "aktuelleFirma");
    for (kelQCheckBox *c : {last_, currFkn_}) {
        kelq_size(c, 400, 16);
        auto *row = new QHBoxLayout;
        row->addWidget(c);
        row->addStretch();
        box->addLayout(row);
    }

    auto *line = new kelQFrame(this, "linie");
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    box->addWidget(line);

    auto *foot = new QHBoxLayout;
    foot->setContentsMargins(6, 6, 6, 6);
    foot->setSpacing(6);
    import_ = new kelQPushButton("Liste Importieren", this, "importieren");
    download_ = new kelQPushButton("Liste Herunterladen", this, "herunterladen");
    close_ = new kelQPushButton("Schließen", this, "schliessen");
    kelq_size(import_, 120, 25);
    kelq_size(download_, 120, 25);
    kelq_size(close_, 80, 25);
    // The check that "Liste Herunterladen" starts runs in the background:
    // this says that it runs, as the transfer window does for a download.
    checkingBar_ = new QProgressBar(this);
    checkingBar_->setObjectName(QStringLiteral("pruefung"));
    // A range of 0 to 0 makes the bar a busy indicator without a value.
    checkingBar_->setRange(0, 0);
    checkingBar_->setTextVisible(false);
    kelq_size(checkingBar_, 80, 16);
    checkingLabel_ = new kelQLabel(this, "pruefungText");
    checkingLabel_->setText(QString::fromUtf8("Anfrage an das Rechenzentrum läuft ..."));
    // The width is fixed at the text's own size hint so the label is never cut when the bar
    // appears beside it.
    checkingLabel_->setMinimumWidth(checkingLabel_->sizeHint().width());
    foot->addWidget(import_);
    foot->addWidget(download_);
    foot->addWidget(checkingBar_);
    foot->addWidget(checkingLabel_);
    // Hidden until a check runs (showChecking).
    checkingBar_->hide();
    checkingLabel_->hide();
    foot->addStretch();
    foot->addWidget(close_);
    box->addLayout(foot);

    // The user's changes of the current row run the cascade through these signals. setCurrent
    // blocks them and calls the same handlers directly, so each change runs it once.
    connect(firma_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *row, QTreeWidgetItem *) { onFKNChanged(row); });
    connect(zr_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *row, QTreeWidgetItem *) { onZRChanged(row); });
    connect(seq_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *row, QTreeWidgetItem *) { onSeqChanged(row); });
    // A click and a change of the check mark both recount the checked rows. itemChanged is skipped
    // while filling_ is set, so filling or checking all rows does not recount once per row.
    connect(docs_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *row, int) { filesClicked(row); });
    connect(docs_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
        if (!filling_ && column == 0)
            filesClicked(row);
    });
    connect(docs_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *row, int) { openDoc(row); });
    // Return opens the current row here; itemActivated would fire on a
    // double click as well and open it twice.
    docs_->installEventFilter(this);
    connect(open_, &QPushButton::clicked, this, qOverload<>(&kelqOVListen::openDoc));
    connect(export_, &QPushButton::clicked, this, &kelqOVListen::exportDocs);
    connect(delete_, &QPushButton::clicked, this, &kelqOVListen::deleteDocs);
    connect(last_, &QAbstractButton::clicked, this, &kelqOVListen::onLastClicked);
    connect(currFkn_, &QAbstractButton::clicked, this, &kelqOVListen::onCurrFKNClicked);
    connect(import_, &QPushButton::clicked, this, &kelqOVListen::importFiles);
    connect(download_, &QPushButton::clicked, this, &kelqOVListen::downloadFiles);
    connect(close_, &QPushButton::clicked, this, &kelqOVListen::complete);
    // Ctrl+A checks every document of the list, from anywhere in the window.
    auto *selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    selectAll->setContext(Qt::WindowShortcut);
    connect(selectAll, &QShortcut::activated, this, &kelqOVListen::onSelectAll);

    const QSize hint = sizeHint();
    if (ov_)
        move(ov_->centerPos(hint.width(), hint.height()));
    // Fills the lists from the archive and applies the preselection before the window is shown.
    init();
    ok_ = true;
}

kelqOVListen::~kelqOVListen()
{
    // A check that is still running is let go: its signal no longer reaches this browser, and the
    // main window's quiet mode is switched off again.
    releaseDocCheck();
}

// ---- filling ----

void kelqOVListen::setCurrent(kelQOVListView *list, QTreeWidgetItem *row)
{
    // The row that is current already stays as it is listed, as a click on
    // it would leave it.
    if (row && row == list->currentItem())
        return;
    {
        // The list's own signal is blocked so that the handler called below is the only run of the
        // cascade.
        const QSignalBlocker quiet(list);
        if (row)
            list->selectItem(row);
        else
            list->setCurrentItem(nullptr);
    }
    if (list == firma_)
        onFKNChanged(row);
    else if (list == zr_)
        onZRChanged(row);
    else if (list == seq_)
        onSeqChanged(row);
}

void kelqOVListen::init()
{
    // Blocked so that clearing the company list runs no cascade. The cascade is run once by
    // setCurrent below.
    const QSignalBlocker quiet(firma_);
    firma_->clear();
    // Sorted once by the name, then sorting is switched off (-1) so that rows keep that order.
    firma_->setSorting(0, true);
    for (const std::string &name : ov_listenCompanies(kel_dd_path(ov_->datHome(), KEL_DD_ARCHIV)))
        new kelQListViewItem(firma_, QString::fromStdString(name));
    firma_->sort();
    firma_->setSorting(-1);
    // With an empty archive there is no first row. setCurrent(nullptr) then clears the lists to
    // the right.
    setCurrent(firma_, firma_->topLevelItem(0));
    // Each level is matched after the cascade of the level before it has filled the next list.
    if (preFkn_ != 0)
        selectPack(preFkn_, preZr_, preSeq_);
}

void kelqOVListen::onFKNChanged(QTreeWidgetItem *row)
{
    // Only the period list is blocked. Its clear must not run onZRChanged, because this function
    // fills the levels below itself.
    const QSignalBlocker quiet(zr_);
    zr_->clear();
    seq_->clear();
    docs_->clear();
    enableCheckedButtons(false);
    if (!row)
        return;
    // Periods are sorted by the hidden directory name (column 1), not by the shown period text.
    zr_->setSorting(1, false);
    // Each period directory of the company gives a row: its period text shown, its directory name
    // hidden.
    for (const std::string &name : ov_listenDigitDirs(kel_dd_path(ov_->datHome(), KEL_DD_ARCHIV) + "/" + textOf(row, 0)))
        new kelQListViewItem(zr_, QString::fromStdString(ov_listenPeriodText(name)), QString::fromStdString(name));
    zr_->sort();
    zr_->setSorting(-1);
    // Making the first period current fills the imports and documents below it.
    if (zr_->topLevelItemCount() > 0)
        setCurrent(zr_, zr_->topLevelItem(0));
}

void kelqOVListen::onZRChanged(QTreeWidgetItem *row)
{
    // Held for the whole filling; an early return leaves it as well.
    const kelqCommand listing(listingWords());
    const QSignalBlocker quiet(seq_);
    seq_->clear();
    docs_->clear();
    enableCheckedButtons(false);
    QTreeWidgetItem *firma = firma_->currentItem();
    if (!row || !firma)
        return;
    const std::string dir = kel_dd_path(ov_->datHome(), KEL_DD_ARCHIV) + "/" + textOf(firma, 0) + "/" + textOf(row, 1);
    seq_->setSorting(1, false);
    for (const std::string &name : ov_listenDigitDirs(dir)) {
        const std::string path = dir + "/" + name;
        const QFileInfo fi(QFile::decodeName(QByteArray::fromStdString(path)));
        // Where the file system records no creation time, the last modification time is shown
        // instead.
        QDateTime when = fi.birthTime();
        if (!when.isValid())
            when = fi.lastModified();
        QString shown = when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        const std::string info = path + "/" + KEL_DD_LIST_SUMS;
        // The sums file is optional. Without it, the import is shown with its time only.
        if (exists(info)) {
            std::string text;
            if (const int err = ov_listenTwoLines(info, &text)) {
                // Sorting is switched off before the early return, so the list is not left sorting
                // on later inserts.
                seq_->setSorting(-1);
                // errno is set so that kel_errno_text reports the code that ov_listenTwoLines
                // returned.
                errno = err;
                kelq_errPush("%s: %s; %s", KEL_LOC_FN("kelqOVListen::onZRChanged"), info.c_str(),
                             kel_errno_text("fopen()").c_str());
                internalError(KEL_LOC_FN("kelqOVListen::onZRChanged"));
                return;
            }
            // The sums file's two lines decide whether the import is shown as " [vorläufig]".
            if (ov_listenProvisional(text))
                shown += QString::fromUtf8(" [vorläufig]");
        }
        new kelQListViewItem(seq_, shown, QString::fromStdString(name));
    }
    // Sorted by the hidden directory name, not by the shown time.
    seq_->sort();
    seq_->setSorting(-1);
    if (seq_->topLevelItemCount() > 0)
        setCurrent(seq_, seq_->topLevelItem(0));
    // The filter runs after the first row is made current. The rows it may hide are never the
    // current one.
    applyLastFilter();
}

void kelqOVListen::onSeqChanged(QTreeWidgetItem *row)
{
    const kelqCommand listing(listingWords());
    docs_->clear();
    enableCheckedButtons(false);
    if (!row)
        return;
    // Empty when any level has no current row, and then the document list stays empty.
    const std::string dir = importDir();
    if (dir.empty())
        return;
    // Set so that itemChanged, fired by setCheckState on each new row, does not run filesClicked
    // during the filling.
    filling_ = true;
    for (const std::string &name : ov_listenDocuments(dir)) {
        const std::string path = dir + "/" + name;
        std::string text;
        if (const int err = ov_listenTwoLines(path, &text)) {
            // Cleared before the early return so that later check changes are counted again.
            filling_ = false;
            errno = err;
            kelq_errPush("%s: %s; %s", KEL_LOC_FN("kelqOVListen::onSeqChanged"), path.c_str(),
                         kel_errno_text("fopen()").c_str());
            internalError(KEL_LOC_FN("kelqOVListen::onSeqChanged"));
            return;
        }
        // The title comes from the file's first two lines; the decoded file name is also passed to
        // ov_listenTitle.
        const QString title =
            QString::fromStdString(ov_listenTitle(text, QFile::decodeName(QByteArray::fromStdString(name)).toStdString()));
        // Column 1 shows the decoded path (hidden), while UserRole keeps the path's exact bytes
        // for pathOf.
        auto *item = new kelQListViewItem(docs_, title, QFile::decodeName(QByteArray::fromStdString(path)));
        item->setData(1, Qt::UserRole, QByteArray::fromStdString(path));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    filling_ = false;
    // The first document becomes current without being checked, so export and delete stay off.
    if (QTreeWidgetItem *first = docs_->topLevelItem(0))
        docs_->selectItem(first);
}

void kelqOVListen::selectPack(int fkn, const std::string &zrText, int seq)
{
    for (int i = 0; i < firma_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = firma_->topLevelItem(i);
        // Companies are compared as numbers of their names. If none matches, the company the
        // cascade chose stays, and the period and import are looked up in its lists.
        if (kel_atoll(textOf(r, 0)) == fkn) {
            setCurrent(firma_, r);
            break;
        }
    }
    if (!zrText.empty()) {
        for (int i = 0; i < zr_->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = zr_->topLevelItem(i);
            // The period is matched by its shown text (column 0), not by its directory name. An
            // empty text leaves the period the cascade chose.
            if (textOf(r, 0) == zrText) {
                setCurrent(zr_, r);
                break;
            }
        }
    }
    if (seq > 0) {
        for (int i = 0; i < seq_->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = seq_->topLevelItem(i);
            // The import is matched by the number of its directory name (column 1). A value of 0
            // or less leaves the first import current.
            if (kel_atoll(textOf(r, 1)) == seq) {
                setCurrent(seq_, r);
                break;
            }
        }
    }
}

std::string kelqOVListen::currentFirma() const
{
    QTreeWidgetItem *r = firma_->currentItem();
    // Empty when no company is current.
    return r ? textOf(r, 0) : std::string();
}

std::string kelqOVListen::importDir() const
{
    QTreeWidgetItem *f = firma_->currentItem();
    QTreeWidgetItem *z = zr_->currentItem();
    QTreeWidgetItem *s = seq_->currentItem();
    if (!f || !z || !s)
        return std::string();
    // The path is archive/company/period directory/import directory.
    return kel_dd_path(ov_->datHome(), KEL_DD_ARCHIV) + "/" + textOf(f, 0) + "/" + textOf(z, 1) + "/" + textOf(s, 1);
}

// ---- filters and check marks ----

void kelqOVListen::applyLastFilter()
{
    // With the filter on, only the first import row stays visible; with it off, all rows are shown
    // again.
    const bool on = last_->isChecked();
    for (int i = 0; i < seq_->topLevelItemCount(); ++i)
        seq_->topLevelItem(i)->setHidden(on && i > 0);
}

void kelqOVListen::onLastClicked()
{
    applyLastFilter();
    // If the first row is already current, setCurrent leaves it and the documents as they are.
    // Otherwise, for example when the third import was current and is now hidden, the first import
    // becomes current and its documents are listed.
    setCurrent(seq_, seq_->topLevelItem(0));
}

void kelqOVListen::onCurrFKNClicked()
{
    const bool on = currFkn_->isChecked();
    QTreeWidgetItem *lastVisible = nullptr;
    for (int i = 0; i < firma_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = firma_->topLevelItem(i);
        // Example: rows 100, 200, 300 with the main window's company 200. Checking the box leaves
        // only 200 visible, and it becomes current. Unchecking shows all three, and 300, the last
        // visible row, becomes current.
        r->setHidden(on && kel_atoll(textOf(r, 0)) != ov_->fkn());
        if (!r->isHidden())
            lastVisible = r;
    }
    // Null when no company is left visible, which clears the lists to the right.
    setCurrent(firma_, lastVisible);
}

void kelqOVListen::enableCheckedButtons(bool on)
{
    export_->setEnabled(on);
    delete_->setEnabled(on);
}

// The row passed in is ignored. Export and delete are on exactly while some document is checked,
// and the search stops at the first one.
void kelqOVListen::filesClicked(QTreeWidgetItem *)
{
    bool any = false;
    for (int i = 0; i < docs_->topLevelItemCount() && !any; ++i)
        any = docs_->topLevelItem(i)->checkState(0) == Qt::Checked;
    enableCheckedButtons(any);
}

void kelqOVListen::onSelectAll()
{
    // Suppresses the per-row recount that itemChanged would trigger for each row.
    filling_ = true;
    for (int i = 0; i < docs_->topLevelItemCount(); ++i)
        docs_->topLevelItem(i)->setCheckState(0, Qt::Checked);
    filling_ = false;
    enableCheckedButtons(true);
}

bool kelqOVListen::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == docs_ && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Return or Enter without a modifier opens the current document. The key is consumed even
        // when no row is current.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            if (QTreeWidgetItem *row = docs_->currentItem())
                openDoc(row);
            return true;
        }
    }
    return kelQDialog::eventFilter(watched, e);
}

// ---- closing ----

void kelqOVListen::complete()
{
    // The close button accepts the dialog, which ends exec() in kelq_ovListen.
    accept();
}

void kelqOVListen::closeEvent(QCloseEvent *e)
{
    kelQDialog::closeEvent(e);
    // Accepted after the base handler, so closing the window is always allowed.
    e->accept();
}

// ---- actions on documents ----

namespace {

// The DATA_KEY of the first keyring item whose FKN is the company's name
// exactly; none without a keyring or item.
std::optional<std::string> companyKey(kelqOV &ov, const std::string &firma)
{
    const ov_xml_keyring *ring = ov.keyring();
    if (!ring)
        return std::nullopt;
    // Compared as exact text with the company's name, so "042" does not match an item "42".
    // importFiles compares the numbers instead.
    for (const auto &f : ring->FIRMA_LIST)
        if (f->FKN && *f->FKN == firma)
            return f->DATA_KEY ? *f->DATA_KEY : std::string();
    return std::nullopt;
}

// A fresh file "<tmp>/<seconds>.pdf", or "<seconds>_<n>.pdf" when that is
// taken, made empty with mode 0600 so nobody else takes it meanwhile.
// Empty after pushing when none can be made.
std::string reserveOpenCopy(const std::string &tmpDir, kel_time_t now, const char *location)
{
    // Tries at most 1000 names. Example with now = 1234: "<tmp>/1234.pdf", then
    // "<tmp>/1234_1.pdf", up to "<tmp>/1234_999.pdf".
    for (int n = 0; n < 1000; ++n) {
        const std::string path = n == 0 ? kel_format("%s/%lld.pdf", tmpDir.c_str(), static_cast<long long>(now))
                                        : kel_format("%s/%lld_%d.pdf", tmpDir.c_str(), static_cast<long long>(now), n);
        kel_atomic_file reserved(path, 0600);
        if (reserved.open(kelqApp->errorStack()))
            return std::string();
        // commit_new gives 0 only when the name was still free. EEXIST means the name is taken and
        // the next one is tried; any other errno stops the search.
        if (reserved.commit_new(nullptr) == 0)
            return path;
        if (errno != EEXIST) {
            kelq_errPush("%s: %s; %s", location, path.c_str(), kel_errno_text("rename()").c_str());
            return std::string();
        }
    }
    kelq_errPush("%s: %s; no free name", location, tmpDir.c_str());
    return std::string();
}

// Decrypts an archived list into out (replaced only when complete, 0600).
// Only AES containers count: anything else fails like a wrong key. The MAC
// is checked when the list has one (lists filed before it was kept have
// none). 0, or 1 after pushing "%s: kel_xml2_decrypt2() fails".
int decryptList(const std::string &in, const std::string &out, const std::string &key, const char *location)
{
    // Every MAC present is checked, and a list without one is still accepted.
    constexpr unsigned macIfPresent = KEL_XML2_PARSE_FL_MAC_ALL | KEL_XML2_PARSE_FL_IGN_MISSING_MAC;
    // The container check runs first, so a file that is no AES container is never given to the
    // decryptor.
    if (!ov_archiveIsAesContainer(in) || kel_xml2_decrypt2(in.c_str(), out.c_str(), key.c_str(), 1, macIfPresent,
                                                           nullptr, 0, kelqApp->errorStack())) {
        kelq_errPush("%s: kel_xml2_decrypt2() fails", location);
        return 1;
    }
    return 0;
}

} // namespace

void kelqOVListen::openDoc()
{
    openDoc(docs_->currentItem());
}

void kelqOVListen::openDoc(QTreeWidgetItem *row)
{
    if (!row)
        return;
    const kelqCommand opening({"Die Auswertung wurde nicht geöffnet", std::string()});
    // The location is kept in a string of this frame so that loc stays valid throughout the call.
    const std::string locText = KEL_LOC_FN("kelqOVListen::openDoc");
    const char *loc = locText.c_str();
    const kel_time_t now = kel_time();
    const std::string path = pathOf(row);
    std::string shown = path;
    // A plain PDF is shown where it lies in the archive. Any other file is decrypted into a
    // reserved copy in "tmp" first.
    if (!isPlainPdf(path)) {
        const std::optional<std::string> key = companyKey(*ov_, currentFirma());
        if (!key) {
            kelq_errorBox("OV2 Schlüssel für die Firma nicht vorhanden");
            return;
        }
        // The name is reserved before decrypting, so the copy is written to a file that only this
        // call holds.
        shown = reserveOpenCopy(kel_dd_path(ov_->datHome(), KEL_DD_TMP), now, loc);
        if (shown.empty()) {
            internalError(loc);
            return;
        }
        // The copy stays for the viewer, which may still be reading it; the
        // start-up empties "tmp".
        if (decryptList(path, shown, *key, loc)) {
            ::unlink(shown.c_str());
            internalError(loc);
            return;
        }
    }
    const ov_xml_config *cfg = ov_->config();
    // Without a configured PDFVIEWER, the desktop's opener chooses the program.
    const char *viewer = cfg && cfg->PDFVIEWER ? cfg->PDFVIEWER->c_str() : nullptr;
    // The desktop's opener may find no program for the file only after
    // this slot has returned, even after the browser has gone: it is then
    // reported the same way, by the location taken now.
    auto openerFailed = [locText](const kelqOVOpenFailure &failure) {
        kelq_errPush("%s", kelq_ovOpenFailureText(locText.c_str(), failure).c_str());
        openerError(KEL_LOC_FN("kelqOVListen::openDoc"));
    };
    // A nonzero result is an errno value of the start. errno is set from it so that the pushed
    // text names that cause.
    if (const int err = kelq_ovShowDocument(viewer, shown, openerFailed)) {
        errno = err;
        kelq_errPush("%s: %s", loc, kel_errno_text("ShellExecute()").c_str());
        openerError(loc);
    }
}

void kelqOVListen::exportDocs()
{
    // Checked rows are collected in list order, which is also the order of the pages when several
    // are joined.
    std::vector<QTreeWidgetItem *> checked;
    for (int i = 0; i < docs_->topLevelItemCount(); ++i)
        if (docs_->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked.push_back(docs_->topLevelItem(i));
    if (checked.empty())
        return;
    const QString chosen = kelq_getSaveFileName(this, QString::fromStdString(std::string(ov_->datHome()) + "/export.pdf"),
                                                QStringLiteral("*.pdf"),
                                                QString::fromUtf8("k.e.l. Ovanta - Dateinamen wählen"));
    if (chosen.isEmpty())
        return;
    // The chosen name is turned back into the file system's bytes for the copy and decrypt calls.
    const std::string target = QFile::encodeName(chosen).toStdString();
    const kelqCommand exporting({"Die Auswertungen wurden nicht exportiert", std::string()});
    const std::string locText = KEL_LOC_FN("kelqOVListen::exportDocs");
    const char *loc = locText.c_str();
    const std::string firma = currentFirma();

    // A single document is written straight to the target: a plain PDF is copied, and a list is
    // decrypted into it.
    if (checked.size() == 1) {
        const std::string path = pathOf(checked[0]);
        if (isPlainPdf(path)) {
            if (kel_cp(path.c_str(), target.c_str(), kelqApp->errorStack())) {
                kelq_errPush("%s: kel_cp() fails", loc);
                internalError(loc);
            }
            return;
        }
        const std::optional<std::string> key = companyKey(*ov_, firma);
        if (!key) {
            kelq_errorBox("OV2 Schlüssel für die Firma nicht vorhanden");
            return;
        }
        if (decryptList(path, target, *key, loc))
            internalError(loc);
        return;
    }

    // The joiner writes the target only in its last step, through a
    // temporary file: an export that fails on the way leaves no target.
    kelqPdfDoc joined(target, kelqApp->errorStack());
    const std::string tmpDir = kel_dd_path(ov_->datHome(), KEL_DD_TMP);
    for (QTreeWidgetItem *row : checked) {
        const std::string path = pathOf(row);
        if (isPlainPdf(path)) {
            if (joined.addPDF(path, 0)) {
                kelq_errPush("%s: addPDF() fails", loc);
                internalError(loc);
                return;
            }
            continue;
        }
        // Each decrypted list gets its own part file, "<tmp>/<seconds>_<basename of the
        // list>.pdf".
        const kel_time_t now = kel_time();
        const std::optional<std::string> key = companyKey(*ov_, firma);
        if (!key) {
            kelq_errorBox("OV2 Schlüssel für die Firma nicht vorhanden");
            return;
        }
        const std::string part = kel_format("%s/%lld_%s.pdf", tmpDir.c_str(), static_cast<long long>(now),
                                            kel_basename(path).c_str());
        if (decryptList(path, part, *key, loc)) {
            internalError(loc);
            return;
        }
        // The part file is removed whether or not it was added.
        const int added = joined.addPDF(part, 0);
        ::unlink(part.c_str());
        if (added) {
            kelq_errPush("%s: addPDF() fails", loc);
            internalError(loc);
            return;
        }
    }
    // The joined file is written only here, after every part has been added.
    if (joined.exec()) {
        kelq_errPush("%s: exec() fails", loc);
        internalError(loc);
    }
}

void kelqOVListen::deleteDocs()
{
    // Any answer but KELQ_ASK_B3 leaves everything as it is.
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 1, "Alle ausgewählten Auswertungen löschen?") != KELQ_ASK_B3)
        return;
    const int count = docs_->topLevelItemCount();
    if (count == 0)
        return;
    const std::string locText = KEL_LOC_FN("kelqOVListen::deleteDocs");
    const char *loc = locText.c_str();
    const std::string home = ov_->datHome();

    int checked = 0;
    for (int i = 0; i < count; ++i)
        checked += docs_->topLevelItem(i)->checkState(0) == Qt::Checked;
    // When every document is checked, the whole import directory is removed at once. All rows
    // share one directory, so the first row's path names it.
    if (checked == count) {
        const std::string dir = directoryOf(pathOf(docs_->topLevelItem(0)));
        if (kel_rmdir(dir.c_str(), kelqApp->errorStack())) {
            kelq_errPush("%s: kel_rmdir() fails", loc);
            internalError(loc);
            return;
        }
        docs_->clear();
    } else {
        QTreeWidgetItem *next = nullptr;
        bool failed = false;
        {
            // Rows are deleted with the list's signals blocked, so itemChanged and the current row
            // change do not fire for each row.
            const QSignalBlocker quiet(docs_);
            // After a row is deleted, the next row moves to index i, so i is advanced only past
            // unchecked rows.
            for (int i = 0; i < docs_->topLevelItemCount();) {
                QTreeWidgetItem *row = docs_->topLevelItem(i);
                if (row->checkState(0) != Qt::Checked) {
                    ++i;
                    continue;
                }
                const std::string path = pathOf(row);
                // The first file that cannot be removed stops the loop. Rows deleted before it
                // stay gone.
                if (::unlink(path.c_str()) != 0) {
                    kelq_errPush("%s: %s; %s", loc, path.c_str(), kel_errno_text("unlink()").c_str());
                    failed = true;
                    break;
                }
                // The nearest visible row above is taken, else the one below. It is worked out
                // anew for each deletion, so it always ends up a surviving row. Example: A, B, C,
                // D with A, B and C checked. Deleting A picks B, deleting B picks C, deleting C
                // picks D, and D is selected.
                next = nullptr;
                for (int j = i - 1; j >= 0 && !next; --j)
                    if (!docs_->topLevelItem(j)->isHidden())
                        next = docs_->topLevelItem(j);
                for (int j = i + 1; j < docs_->topLevelItemCount() && !next; ++j)
                    if (!docs_->topLevelItem(j)->isHidden())
                        next = docs_->topLevelItem(j);
                delete row;
            }
            if (next)
                docs_->selectItem(next);
        }
        // After a partial failure, the buttons follow the checks that are left.
        if (failed) {
            enableCheckedButtons(false);
            filesClicked(nullptr);
            internalError(loc);
            return;
        }
    }
    enableCheckedButtons(false);
    // Documents are left, so the import, period and company stay.
    if (docs_->topLevelItemCount() > 0)
        return;

    // The import's directory is gone: its row goes, a neighbour takes over.
    QTreeWidgetItem *gone = seq_->currentItem();
    if (!gone)
        return;
    const int at = seq_->indexOfTopLevelItem(gone);
    QTreeWidgetItem *neighbour = nullptr;
    for (int j = at - 1; j >= 0 && !neighbour; --j)
        if (!seq_->topLevelItem(j)->isHidden())
            neighbour = seq_->topLevelItem(j);
    for (int j = at + 1; j < seq_->topLevelItemCount() && !neighbour; ++j)
        if (!seq_->topLevelItem(j)->isHidden())
            neighbour = seq_->topLevelItem(j);
    dropRow(seq_, gone);
    if (neighbour) {
        setCurrent(seq_, neighbour);
        return;
    }
    // Only hidden imports are left. The filter is applied again before the first one becomes
    // current.
    if (seq_->topLevelItemCount() > 0) {
        // Only imports the last-import filter hid are left: the newest of
        // them is shown now and becomes current; the period stays.
        applyLastFilter();
        setCurrent(seq_, seq_->topLevelItem(0));
        return;
    }

    // No import of the period is left, so the period's directory is removed and its row dropped.
    QTreeWidgetItem *firma = firma_->currentItem();
    QTreeWidgetItem *period = zr_->currentItem();
    if (!firma || !period)
        return;
    const std::string periodDir = kel_dd_path(home, KEL_DD_ARCHIV) + "/" + textOf(firma, 0) + "/" + textOf(period, 1);
    if (kel_rmdir(periodDir.c_str(), kelqApp->errorStack())) {
        kelq_errPush("%s: kel_rmdir() fails", loc);
        internalError(loc);
        return;
    }
    dropRow(zr_, period);
    if (zr_->topLevelItemCount() > 0) {
        // The first remaining period becomes current and fills its imports.
        setCurrent(zr_, zr_->topLevelItem(0));
        return;
    }
    // The company has no period left. This clears the imports and documents before the company's
    // own directory goes.
    setCurrent(zr_, nullptr);

    const std::string firmaDir = kel_dd_path(home, KEL_DD_ARCHIV) + "/" + textOf(firma, 0);
    if (kel_rmdir(firmaDir.c_str(), kelqApp->errorStack())) {
        kelq_errPush("%s: kel_rmdir() fails", loc);
        internalError(loc);
        return;
    }
    dropRow(firma_, firma);
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < firma_->topLevelItemCount() && !first; ++i)
        if (!firma_->topLevelItem(i)->isHidden())
            first = firma_->topLevelItem(i);
    // The first visible company becomes current; with none visible, every list to the right stays
    // empty.
    setCurrent(firma_, first);
}

// ---- adding list packs ----

void kelqOVListen::importFiles()
{
    const std::string locText = KEL_LOC_FN("kelqOVListen::importFiles");
    const char *loc = locText.c_str();
    const ov_xml_keyring *ring = ov_->keyring();
    // The keyring is required before a file is asked for, because the pack's key is looked up in
    // it.
    if (!ring) {
        kelq_errPush("%s: keyring ist nicht vorhanden", loc);
        internalError(loc);
        return;
    }
    const QString chosen = kelq_getOpenFileName(this, QString(), QStringLiteral("*.ov2"));
    if (chosen.isEmpty())
        return;
    const std::string file = QFile::encodeName(chosen).toStdString();
    const QByteArray shownName = chosen.toUtf8();
    std::string text;
    // Only the file's first two lines are read to find its user data.
    if (const int err = ov_listenTwoLines(file, &text)) {
        errno = err;
        kelq_errPush("%s: %s; %s", loc, shownName.constData(), kel_errno_text("fopen()").c_str());
        internalError(loc);
        return;
    }
    std::string value;
    if (!ov_listenUserdata(text, &value)) {
        kelq_errorBox("Die Datei %s ist keine Ovanta2 Datei", shownName.constData());
        return;
    }
    // The value is cut to at most 511 bytes before it is parsed.
    if (value.size() > 511)
        value.resize(511);
    // The filing's own reading: the fields name archive directories, so
    // nothing but a well-formed list pack goes on.
    const std::optional<kelqOVListpack> pack = kelq_ov_parseListpack(value);
    // A pack whose company number reads as 0 is refused like one that cannot be parsed.
    const long long fkn = pack ? kel_atoll(pack->fkn) : 0;
    if (!pack || fkn == 0) {
        // A list pack of this company whose period is none says so.
        if (const std::optional<std::string> why = pack ? std::nullopt
                                                         : kelq_ov_listpackPeriodFault(ov_listenDecodeAttr(value)))
            kelq_errorBox("%s", QString::fromStdString(*why).toHtmlEscaped().toUtf8().constData());
        else
            kelq_errorBox("Die Datei %s ist keine Ovanta2 Datei", shownName.constData());
        return;
    }
    const ov_xml_key_firma *item = nullptr;
    // The keyring item is matched by the number of its FKN, not by its exact text.
    for (const auto &f : ring->FIRMA_LIST) {
        if (f->FKN && kel_atoll(*f->FKN) == fkn) {
            item = f.get();
            break;
        }
    }
    if (!item) {
        kelq_errorBox("OV2 Schlüssel nicht gefunden, oder keine Ovanta2 Datei");
        return;
    }
    // filesSave gives the new import's number, -2 for a missing key or foreign file,
    // KELQ_OV_PACK_REFUSED, or another negative value on failure.
    const int seq = kelq_ovNeighbours().filesSave(*ov_, file, ov_->datHome(),
                                                  item->DATA_KEY ? *item->DATA_KEY : std::string());
    if (seq == -2) {
        kelq_errorBox("OV2 Schlüssel nicht gefunden, oder keine Ovanta2 Datei");
        return;
    }
    if (seq == KELQ_OV_PACK_REFUSED)
        return; // the filing has said why
    if (seq < 0) {
        kelq_errPush("%s: filesSave() fails\n", loc);
        const kelqCommand filing({"Die Datei wurde nicht abgelegt", std::string()});
        internalError(loc);
        return;
    }
    // The archive is read anew so the new import is listed, then it is selected.
    init();
    selectPack(static_cast<int>(fkn), pack->zrLabel, seq);
}

void kelqOVListen::downloadFiles()
{
    // One check at a time: the one running reports for both.
    if (docsChecked_)
        return;
    // The connection is held in docsChecked_, which stays set while the check runs and blocks a
    // second one.
    docsChecked_ = connect(ov_, &kelqOV::docsChecked, this, &kelqOVListen::onDocsChecked);
    showChecking(true);
    // The main window's check runs quietly and reports only through docsChecked. resetDocCheck(0)
    // comes first so the check starts from a fresh state.
    ov_->setDocCheckQuiet(true);
    ov_->resetDocCheck(0);
    ov_->docCheck();
}

void kelqOVListen::releaseDocCheck()
{
    if (!docsChecked_)
        return;
    // Disconnected first, so a later docsChecked no longer reaches this browser.
    disconnect(docsChecked_);
    docsChecked_ = QMetaObject::Connection();
    showChecking(false);
    if (ov_)
        ov_->setDocCheckQuiet(false);
}

void kelqOVListen::showChecking(bool on)
{
    download_->setEnabled(!on);
    checkingBar_->setVisible(on);
    checkingLabel_->setVisible(on);
}

void kelqOVListen::onDocsChecked(bool found)
{
    // Released first: a cycle that the download starts afterwards is the
    // window's own again and may ask the user.
    releaseDocCheck();
    if (found) {
        // The download runs with the main window's selection cleared first. What the download
        // selected then says which pack to show.
        ov_->clearDocSel();
        ov_->docDownload(false);
        const std::string fkn = ov_->docSelFkn();
        const std::string zr = ov_->docSelZR();
        const int seq = ov_->docSelSeq();
        // The browser is refilled and moves to the downloaded pack only when company, period and
        // import are all known.
        if (!fkn.empty() && !zr.empty() && seq >= 0) {
            init();
            selectPack(static_cast<int>(kel_atoll(fkn)), zr, seq);
        }
    } else if (!kelq_ovDocCycleFailed(*ov_)) {
        // A cycle that failed has said why; nothing waiting is not known.
        kelq_infoBox("Derzeit liegen keine Auswertungen zum Download vor.");
    }
    // The check's state is reset whichever way it ended.
    ov_->resetDocCheck(0);
}

int kelq_ovListen(kelqOV &ov, int fkn, const char *periodText, int seq)
{
    auto *browser = new kelqOVListen(&ov, fkn, periodText, seq);
    // Returns 1 when the browser cannot be built, else 0 once it has closed, whatever its result.
    if (!browser->isOk()) {
        delete browser;
        return 1;
    }
    browser->exec();
    delete browser;
    return 0;
}
