// The main window: construction (caption, tool bar, menus, status bar, size),
// the closing rules with their exit codes, the menu state, and the slots that
// hand menu commands on to the parts that carry them out.
// The start-up sequence and the working state are in kelq_ov_startup.cpp and
// kelq_ov_state.cpp; the forms are classes of their own.
#include "app/kelq_ov.h"

#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_info.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_state.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_widget_util.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>

namespace {

// A 24x24 tool image: a rounded tile in the button's colour with its letter.
QPixmap tile(const QColor &colour, QChar letter)
{
    // The pixmap is cleared to transparent first, so the corners outside the rounded tile show the
    // tool bar behind them rather than undefined pixels.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    // The tile is inset by 1.5 pixels with a 21-pixel side, which keeps its outline inside the
    // 24x24 image; the outline is the fill colour made darker by a factor of 1.5 (darker(150)).
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(Qt::white);
    // The letter is drawn in bold 14-pixel white text and centred over the whole image, for
    // example 'B' on the blue Buchungen tile.
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QString(letter));
    return pm;
}

// One tool bar entry: label is the text under the icon, name becomes the object name of both the
// action and its button, and colour and letter make the icon through tile().
struct ToolDef {
    kelqOVTool id;
    const char *label;
    const char *name;
    QColor colour;
    char letter;
};

// True only when stat() succeeds and the path is a plain file, so a missing path or a directory
// gives false; the path is handed to stat() in the local 8-bit encoding.
bool isRegularFile(const QString &path)
{
    struct stat sb;
    return ::stat(path.toLocal8Bit().constData(), &sb) == 0 && S_ISREG(sb.st_mode);
}

} // namespace

kelqOV::kelqOV(const char *ovHome, const char *datHome, const char *file, int *exitCode, int check,
               int reconcile, int ew, const char *evalFile, int ewFkn, int ewVon, int ewBis, int ewJahr)
    : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("Ovanta main window"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Null texts become empty strings, but a null file or evaluation file leaves its optional
    // unset, so commandLineFile() and evalFile() can tell "not given" from "given empty".
    args_.ovHome = ovHome ? ovHome : "";
    args_.datHome = datHome ? datHome : "";
    if (file)
        args_.file = file;
    args_.exitCode = exitCode;
    args_.check = check;
    args_.reconcile = reconcile;
    args_.ew = ew;
    if (evalFile)
        args_.evalFile = evalFile;
    args_.ewFkn = ewFkn;
    args_.ewVon = ewVon;
    args_.ewBis = ewBis;
    args_.ewJahr = ewJahr;
    initState();

    setWindowTitle(QStringLiteral("k.e.l. Ovanta"));
    buildToolBar();
    buildMenus();
    // linkToolsToItems() must come after both buildToolBar() and buildMenus(), because it reads
    // tools_ and items_ and would use null actions if either were still unfilled.
    linkToolsToItems();

    auto *central = new QWidget(this);
    auto *box = new QVBoxLayout(central);
    // No margins, so the sunken panel fills the whole central area; its background is light grey
    // lightened by 25%, painted because autoFillBackground is on.
    box->setContentsMargins(0, 0, 0, 0);
    auto *workspace = new QFrame(central);
    workspace->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    QPalette pal = workspace->palette();
    pal.setColor(QPalette::Window, QColor(Qt::lightGray).lighter(125));
    workspace->setPalette(pal);
    workspace->setAutoFillBackground(true);
    box->addWidget(workspace);
    setCentralWidget(central);

    // The message is shown for 2000 ms, after which the status bar clears it.
    statusBar()->showMessage(QStringLiteral("Bereit"), 2000);

    setMinimumSize(1000, 750);
    resize(1000, 750);
    // Centres the 1000x750 window on the primary screen's full geometry: on a 1920x1080 screen at
    // (0, 0) it moves to (960-500, 540-375) = (460, 165). Without a primary screen the position is
    // left to Qt.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        move(desk.x() + desk.width() / 2 - 500, desk.y() + desk.height() / 2 - 375);
    }

    // A zero-delay single-shot timer makes init() run from the event loop after the constructor
    // has returned, so the start-up sequence does not run inside construction and the caller can
    // show the window first.
    initTimer_ = new QTimer(this);
    initTimer_->setObjectName(QStringLiteral("kelqOV init"));
    initTimer_->setSingleShot(true);
    connect(initTimer_, &QTimer::timeout, this, &kelqOV::init);
    initTimer_->start(0);

    // Set last, so that isOk() is true only after every step above has run.
    ok_ = true;
}

kelqOV::~kelqOV()
{
    freeState();
}

void kelqOV::buildToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("Werkzeuge"));
    toolBar_->setObjectName(QStringLiteral("Ovanta tool bar"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    // defs and handlers are parallel arrays read with the same index i, so the n-th handler must
    // belong to the n-th entry; the loop reads kelqOVToolCount entries from each, so both need at
    // least that many.
    const ToolDef defs[] = {
        {kelqOVTool::Buchungen, "Buchungen", "Buchungen", QColor(0x2e, 0x6d, 0xb4), 'B'},
        {kelqOVTool::Firma, "Firma", "Firma", QColor(0x5a, 0x7d, 0x2a), 'F'},
        {kelqOVTool::Konten, "Konten", "Konten", QColor(0x8a, 0x5a, 0x1e), 'K'},
        {kelqOVTool::Kostenstellen, "Kostenstellen", "Kostenstellen", QColor(0x6b, 0x4c, 0x9a), 'S'},
        {kelqOVTool::Steuer, "Steuersätze", "Steuersätze", QColor(0xa3, 0x3b, 0x3b), '%'},
        {kelqOVTool::StdTexte, "Standard-Texte", "Standard-Texte", QColor(0x3b, 0x87, 0x87), 'T'},
        {kelqOVTool::Auswerten, "Auswerten", "Auswerten", QColor(0xc0, 0x7a, 0x10), 'A'},
    };
    void (kelqOV::*const handlers[])() = {&kelqOV::onEditBuchungen, &kelqOV::onEditFirma,
                                       &kelqOV::onEditKonten,   &kelqOV::onEditKostenstellen,
                                       &kelqOV::onEditSteuer,   &kelqOV::onEditStdText,
                                       &kelqOV::onRun};
    for (size_t i = 0; i < kelqOVToolCount; ++i) {
        const ToolDef &d = defs[i];
        // A separator before Firma and another before Auswerten gives the groups B | F K S % T |
        // A.
        if (d.id == kelqOVTool::Firma || d.id == kelqOVTool::Auswerten)
            toolBar_->addSeparator();
        QIcon icon(tile(d.colour, QLatin1Char(d.letter)));
        // Only Auswerten gets a grey tile of its own for the disabled state; the other buttons use
        // the disabled look that Qt derives from their coloured tile.
        if (d.id == kelqOVTool::Auswerten)
            icon.addPixmap(tile(QColor(0xb0, 0xb0, 0xb0), QLatin1Char(d.letter)), QIcon::Disabled);
        QAction *a = toolBar_->addAction(icon, QString::fromUtf8(d.label));
        a->setObjectName(QString::fromUtf8(d.name));
        // The button widget gets the same object name as its action, so either one can be found by
        // name.
        if (QWidget *w = toolBar_->widgetForAction(a))
            w->setObjectName(QString::fromUtf8(d.name));
        // A click goes through runItem() with the tool's menu item, so the button gets the same
        // read-only refusals and failure words as that item; the slot called is the handler paired
        // with this entry.
        connect(a, &QAction::triggered, this,
                [this, item = kelq_ovToolItem(d.id), slot = handlers[i]] { runItem(item, slot); });
        // The action is stored under the entry's id, not the loop index, which is how toolAction()
        // and linkToolsToItems() find it.
        tools_[static_cast<size_t>(d.id)] = a;
    }
}

QAction *kelqOV::addItem(QMenu *menu, kelqOVItem id, const char *text, void (kelqOV::*slot)())
{
    // The action is registered under its id in items_, which item(), applyItemStates() and
    // linkToolsToItems() read; it is returned so the caller can add a shortcut.
    QAction *a = menu->addAction(QString::fromUtf8(text));
    connect(a, &QAction::triggered, this, [this, id, slot] { runItem(id, slot); });
    items_[static_cast<size_t>(id)] = a;
    return a;
}

namespace {

// What a command says of a failure that no step inside it tells in words
// of its own: the item it was started by decides.
kelqFailedWords itemFailedWords(kelqOVItem id)
{
    using I = kelqOVItem;
    // The first part says what did not happen; the second says what was left as it was.
    switch (id) {
    case I::NeuFirma:
        return {"Die Firma wurde nicht angelegt", "Ihre Daten sind unverändert"};
    case I::NeuZR:
        return {"Der Buchungszeitraum wurde nicht angelegt", "Ihre Daten sind unverändert"};
    case I::FirmaWechsel:
        return {"Die Firma wurde nicht gewechselt", "Ihre Daten sind unverändert"};
    case I::ZRWechsel:
        return {"Der Buchungszeitraum wurde nicht gewechselt", "Ihre Daten sind unverändert"};
    case I::FKNAendern:
        return {"Die FKN wurde nicht geändert", "Ihre Daten sind unverändert"};
    case I::ZRAendern:
        return {"Der Buchungszeitraum wurde nicht geändert", "Ihre Daten sind unverändert"};
    case I::FirmaLoeschen:
        return {"Die Firma wurde nicht gelöscht", "ihre Daten sind unverändert erhalten"};
    case I::ZROeffnen:
        return {"Der Buchungszeitraum wurde nicht wieder geöffnet", "er gilt weiter als ausgewertet"};
    case I::DatenImport:
        return {"Die Daten von k.e.l. wurden nicht importiert", "Ihre Daten sind unverändert"};
    case I::Auswerten:
        return {"Die Auswertung wurde nicht erstellt", "der Buchungszeitraum ist unverändert"};
    case I::Pause:
        return {"Ovanta wurde nicht angehalten", "Ihre Daten sind unverändert"};
    case I::Beenden:
        return {"Ovanta wurde nicht beendet", "Ihre Daten sind unverändert"};
    case I::Buchungen:
        return {"Das Journal wurde nicht geöffnet", "die Buchungen sind unverändert"};
    case I::Firma:
        return {"Die Firmendaten wurden nicht geändert", "die gespeicherten Firmendaten sind unverändert"};
    case I::Konten:
        return {"Die Änderung der Konten wurde nicht gespeichert", "die gespeicherten Konten sind unverändert"};
    case I::Kostenstellen:
        return {"Die Änderung der Kostenstellen wurde nicht gespeichert",
                "die gespeicherten Kostenstellen sind unverändert"};
    case I::Steuer:
        return {"Die Änderung der Steuersätze wurde nicht gespeichert",
                "die gespeicherten Steuersätze sind unverändert"};
    case I::StdTexte:
        return {"Die Änderung der Standard-Texte wurde nicht gespeichert",
                "die gespeicherten Standard-Texte sind unverändert"};
    case I::ImportAssistent:
        return {"Die Buchungen wurden nicht importiert", "die gespeicherten Buchungen sind unverändert"};
    case I::ImpDelete:
        return {"Die importierten Buchungen wurden nicht gelöscht", "die Buchungen sind unverändert"};
    case I::ExportDatev:
        return {"Der Datenexport wurde nicht erstellt", "eine Datei dieses Namens ist unverändert"};
    case I::Einstellungen:
        return {"Die Einstellungen wurden nicht gespeichert", "es gelten weiter die bisherigen Einstellungen"};
    case I::Module:
        return {"Die Moduleinstellungen wurden nicht gespeichert",
                "es gelten weiter die bisherigen Moduleinstellungen"};
    case I::Notizen:
        return {"Die Notizen wurden nicht gespeichert", "die gespeicherten Notizen sind unverändert"};
    case I::Listen:
        return {"Die Listen und Dokumente wurden nicht geändert", "das Archiv ist unverändert"};
    case I::BackupErstellen:
        return {"Die Datensicherung wurde nicht erstellt", "Ihre Daten sind unverändert"};
    case I::BackupEinlesen:
        return {"Die Datensicherung wurde nicht eingelesen", "es wurde nichts verändert"};
    case I::Kennwort:
        return {"Das Kennwort wurde nicht geändert", "es gilt weiter das bisherige Kennwort"};
    case I::Update:
        return {"Das Programm wurde nicht aktualisiert", "seine Dateien sind unverändert"};
    case I::Info:
        return {"Die Information wurde nicht angezeigt", "Ihre Daten sind unverändert"};
    }
    // Reached only for an id that has no case above; its second part is left empty.
    return {"Der Vorgang wurde nicht abgeschlossen", std::string()};
}

} // namespace

// Every menu item and tool button starts its command here, so that one rule
// keeps a data directory that is open for reading only as it is, and every
// failure of the command is told in its words.
void kelqOV::runItem(kelqOVItem id, void (kelqOV::*slot)())
{
    // The checks go from the widest to the narrowest: the read-only directory, then a folder that
    // cannot be written now, then the company's folders. The || stops at the first refusal, so
    // only one warning appears, and items that do not write skip all of these checks.
    if (kelq_ovItemWrites(id) && (refuseReadOnly() || refuseUnwritableNow()))
        return;
    // A single company (or period, or its archive) may be read-only too.
    if (kelq_ovItemWritesCompany(id) && refuseReadOnlyCompany())
        return;
    // The command object is a local that lives until the slot returns, so the item's failure words
    // stay in force for the whole call; a refused command never creates one.
    const kelqCommand command(itemFailedWords(id));
    (this->*slot)();
}

bool kelqOV::refuseReadOnly()
{
    if (!state_->readOnly())
        return false;
    showReadOnly();
    return true;
}

bool kelqOV::refuseUnwritableNow()
{
    // What the start could write may have filled up or been taken away
    // since: the command is refused with what is found now.
    const std::optional<kelqOVUnwritable> u = kelq_ov_unwritableFolder(state_->datHome());
    if (!u)
        return false;
    showUnwritable(kelq_ov_unwritableText(state_->datHome(), *u));
    return true;
}

bool kelqOV::refuseReadOnlyCompany()
{
    const std::optional<kelqOVUnwritable> u = state_->unwritableCompanyFolder();
    if (!u)
        return false;
    showUnwritable(kelq_ov_companyReadOnlyText(state_->fkn(), *u));
    return true;
}

void kelqOV::showUnwritable(const std::string &text)
{
    // The text is HTML-escaped and passed through "%s", so a < or & in a folder name is shown
    // literally and a % in it is not read as a format directive.
    kelq_warningBox("%s", QString::fromStdString(text).toHtmlEscaped().toUtf8().constData());
}

void kelqOV::showReadOnly()
{
    // The text is escaped and passed through "%s" for the same reasons as in showUnwritable().
    kelq_warningBox("%s", QString::fromStdString(state_->readOnlyText()).toHtmlEscaped().toUtf8().constData());
}

void kelqOV::buildMenus()
{
    using I = kelqOVItem;
    QMenuBar *bar = menuBar();

    QMenu *m = bar->addMenu(QStringLiteral("&Datei"));
    menus_[static_cast<size_t>(kelqOVMenu::Datei)] = m;
    addItem(m, I::NeuFirma, "Neu &Firma", &kelqOV::onNewFirma);
    addItem(m, I::NeuZR, "Neu &Buchungszeitraum", &kelqOV::onNewZR);
    m->addSeparator();
    addItem(m, I::FirmaWechsel, "Firma &Wechsel", &kelqOV::onFirmaChange);
    addItem(m, I::ZRWechsel, "Buchungszeitraum &Wechsel", &kelqOV::onZRChange);
    m->addSeparator();
    addItem(m, I::FKNAendern, "FKN &ändern", &kelqOV::onFKNEdit);
    addItem(m, I::ZRAendern, "Buchungszeitraum &ändern", &kelqOV::onZREdit);
    addItem(m, I::FirmaLoeschen, "Firma löschen", &kelqOV::onDeleteFirma);
    m->addSeparator();
    addItem(m, I::ZROeffnen, "Buchungszeitraum wieder &öffnen", &kelqOV::onRerun);
    addItem(m, I::DatenImport, "&Daten von k.e.l. importieren", &kelqOV::onDatenImport);
    addItem(m, I::Auswerten, "&Auswerten", &kelqOV::onRun);
    m->addSeparator();
    // Pause exists only in the EW-Modus outside reconcile mode, with Ctrl+P as its shortcut; in
    // other cases its slot in items_ stays null, which applyItemStates() allows for.
    if (ewMode() && !reconcileMode())
        addItem(m, I::Pause, "&Pause", &kelqOV::pause)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Beenden ends through complete() with exit code 0, while Pause ends with exit code 2.
    addItem(m, I::Beenden, "B&eenden", &kelqOV::complete)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

    m = bar->addMenu(QStringLiteral("&Bearbeiten"));
    menus_[static_cast<size_t>(kelqOVMenu::Bearbeiten)] = m;
    addItem(m, I::Buchungen, "&Buchungen", &kelqOV::onEditBuchungen);
    addItem(m, I::Firma, "&Firma", &kelqOV::onEditFirma);
    m->addSeparator();
    addItem(m, I::Konten, "&Konten", &kelqOV::onEditKonten);
    addItem(m, I::Kostenstellen, "K&ostenstellen", &kelqOV::onEditKostenstellen);
    addItem(m, I::Steuer, "&Steuersätze", &kelqOV::onEditSteuer);
    addItem(m, I::StdTexte, "S&tandard-Texte", &kelqOV::onEditStdText);
    m->addSeparator();
    addItem(m, I::ImportAssistent, "Import&assistent", &kelqOV::onImportAssistent);
    addItem(m, I::ImpDelete, "&Importierte Buchungen löschen", &kelqOV::onImpDelete);
    m->addSeparator();
    addItem(m, I::ExportDatev, "Datenexport - Datev", &kelqOV::onExportDatev);

    m = bar->addMenu(QStringLiteral("&Extras"));
    menus_[static_cast<size_t>(kelqOVMenu::Extras)] = m;
    addItem(m, I::Einstellungen, "&Einstellungen", &kelqOV::onEditConfig);
    addItem(m, I::Module, "&Module", &kelqOV::onModule);
    addItem(m, I::Notizen, "&Notizen", &kelqOV::onNotes);
    addItem(m, I::Listen, "&Listen und Dokumente", &kelqOV::onListen);
    m->addSeparator();
    addItem(m, I::BackupErstellen, "Datensicherung &erstellen", &kelqOV::onBackup);
    addItem(m, I::BackupEinlesen, "Datensicherung &einlesen", &kelqOV::onRestore);
    m->addSeparator();
    addItem(m, I::Kennwort, "&Kennwort ändern", &kelqOV::onChangePassword);
    addItem(m, I::Update, "&Programm aktualisieren", &kelqOV::on_ov_update);

    // The fourth menu is registered as Frage; saveMenuState() leaves it out.
    m = bar->addMenu(QStringLiteral("&?"));
    menus_[static_cast<size_t>(kelqOVMenu::Frage)] = m;
    addItem(m, I::Info, "&Info", &kelqOV::onFrageInfo);
}

// A tool button does the work of a menu item, so it is usable exactly when
// that item is: whoever enables or disables the item (the menu rules, the
// state without a company, the open journal) sets the button with it.
void kelqOV::linkToolsToItems()
{
    // Each button first takes the current state of its item and then follows every later change
    // through enabledChanged, so code that touches only the item keeps the button in step. The
    // item must already exist when this runs.
    for (size_t i = 0; i < kelqOVToolCount; ++i) {
        QAction *tool = tools_[i];
        QAction *menuItem = item(kelq_ovToolItem(static_cast<kelqOVTool>(i)));
        tool->setEnabled(menuItem->isEnabled());
        connect(menuItem, &QAction::enabledChanged, tool, &QAction::setEnabled);
    }
}

QToolButton *kelqOV::toolButton(kelqOVTool id) const
{
    // qobject_cast gives null when the action has no widget or when that widget is not a
    // QToolButton.
    return qobject_cast<QToolButton *>(toolBar_->widgetForAction(toolAction(id)));
}

QPoint kelqOV::centerPos(int w, int h) const
{
    QPoint p(x() + width() / 2 - w / 2, y() + height() / 2 - h / 2);
    // Over the main window's middle, but on the screen: a form wider or
    // taller than the main window (a large font) would otherwise begin off
    // its left or top edge, its first columns and buttons out of reach.
    const QRect room = kelq_availableScreen(this);
    if (!room.isEmpty()) {
        // Example: main window at (0, 100), size 1000x750, form 1200x500 gives x = 0+500-600 =
        // -100 and y = 100+375-250 = 225. In a room of (0, 0, 1920, 1040), x is clamped to max(0,
        // min(-100, 720)) = 0 and y stays 225. A form larger than the room starts at the room's
        // left or top edge, because max is applied last.
        p.setX(std::max(room.left(), std::min(p.x(), room.left() + room.width() - w)));
        p.setY(std::max(room.top(), std::min(p.y(), room.top() + room.height() - h)));
    }
    return p;
}

// ---- closing ----

void kelqOV::pause()
{
    // Exit code 2: closeEvent() accepts only 0 and 2 in the EW-Modus, and only 0 leads to
    // writeFakt().
    if (args_.exitCode)
        *args_.exitCode = 2;
    close();
}

void kelqOV::complete()
{
    // Exit code 0: in the EW-Modus this is the one code that makes closeEvent() call writeFakt().
    if (args_.exitCode)
        *args_.exitCode = 0;
    close();
}

void kelqOV::completeWithFailure()
{
    // failed_ is set before close(), so closeEvent() accepts at once and skips the dialog check
    // and the EW-Modus end-of-work steps.
    failed_ = true;
    if (args_.exitCode)
        *args_.exitCode = 1;
    close();
}

// A dialog that has been closed and waits for its deletion no longer holds
// the window open; only one the user can still see does.
bool kelqOV::hasLiveDialog() const
{
    // Only direct children are checked, so a dialog parented further down does not keep the window
    // open.
    for (QDialog *d : findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return true;
    return false;
}

void kelqOV::closeEvent(QCloseEvent *e)
{
    if (failed_) {
        e->accept();
        return;
    }
    // -1 stands for the case where no exit code pointer was given.
    const int code = args_.exitCode ? *args_.exitCode : -1;
    // In the EW-Modus the window closes only after complete() (0) or pause() (2) has set the code;
    // any other value, including -1, keeps it open, so the title-bar close does nothing.
    if (ewMode() && code != 0 && code != 2) {
        e->ignore();
        return;
    }
    // While a visible dialog is open the close is ignored, in every mode.
    if (hasLiveDialog()) {
        e->ignore();
        return;
    }
    kelqOVNeighbours &n = kelq_ovNeighbours();
    // A nonzero answer from writeFakt() is a failure. It runs only for a regular end (0), not for
    // a pause. On failure the close is ignored, so the window stays open and the end can be tried
    // again.
    if (ewMode() && code == 0 && n.writeFakt(*this)) {
        kelq_errPush("%s: writeFakt() fails", KEL_LOC_FN("kelqOV::closeEvent"));
        kelqApp->setWaitCursor(false);
        kelq_failed(KEL_LOC_FN("kelqOV::closeEvent"));
        e->ignore();
        return;
    }
    // The evaluation file is sent for both 0 and 2, but only when one was given and the period's
    // Buchungen file exists as a regular file; the wait cursor is switched off on both the failure
    // path and the success path.
    if (ewMode() && args_.evalFile && isRegularFile(zrPath() + u'/' + QString::fromLatin1(KEL_DD_BUCHUNGEN))) {
        kelqApp->setWaitCursor(true);
        if (n.onRunOut(*this, *args_.evalFile, kelq_ovEWSender, nullptr, "E-Mail")) {
            kelq_errPush("%s: onRunOut() fails", KEL_LOC_FN("kelqOV::closeEvent"));
            kelqApp->setWaitCursor(false);
            kelq_failed(KEL_LOC_FN("kelqOV::closeEvent"));
            e->ignore();
            return;
        }
        kelqApp->setWaitCursor(false);
    }
    // Outside the EW-Modus every close that gets this far reports exit code 0, including a close
    // from the title bar.
    if (!ewMode() && args_.exitCode)
        *args_.exitCode = 0;
    e->accept();
}

// ---- menu state ----

void kelqOV::applyItemStates(const kelqOVMenuState &state)
{
    // Items that were never created, such as Pause outside the EW-Modus, are skipped.
    for (size_t i = 0; i < kelqOVItemCount; ++i)
        if (items_[i])
            items_[i]->setEnabled(state.item[i]);
}

void kelqOV::updateMenus()
{
    const int f = fkn();
    kelqOVMenuFacts facts;
    facts.readyForNewZR = isReadyForNewZR(f);
    facts.imported = isImported(f);
    facts.firmaCount = firmaCount();
    facts.zrCount = zrCount(f);
    facts.hasBuchungen = hasBuchungen();
    facts.hasImportedBuchungen = hasImportedBuchungen();
    facts.ew = ewMode() != 0;
    // Asked last: the queries above may have pushed (and shown) errors.
    facts.errorsPending = kelq_errPending() > 0;
    // kelq_ovMenuState() turns the facts into one enabled flag per item; the tool buttons follow
    // through the links made in linkToolsToItems().
    applyItemStates(kelq_ovMenuState(facts));
}

void kelqOV::saveMenuState(bool restore)
{
    const kelqOVMenu saved[] = {kelqOVMenu::Datei, kelqOVMenu::Bearbeiten, kelqOVMenu::Extras};
    // States are kept by position in the menu, not by item id, so separators take positions too,
    // and a restore fits only while each menu keeps the order it had at the save. Example: Datei
    // with Pause has 16 actions, so positions 16 to 99 are saved as false.
    for (size_t m = 0; m < 3; ++m) {
        const QList<QAction *> actions = menu(saved[m])->actions();
        std::array<bool, 100> &states = savedStates_[m];
        for (size_t pos = 0; pos < states.size(); ++pos) {
            QAction *a = pos < static_cast<size_t>(actions.size()) ? actions[static_cast<qsizetype>(pos)] : nullptr;
            if (restore) {
                // Restoring goes through setEnabled(), so the tool buttons linked to these items
                // follow.
                if (a)
                    a->setEnabled(states[pos]);
            } else {
                states[pos] = a && a->isEnabled();
            }
        }
    }
}

void kelqOV::setNoCompanyMenus()
{
    using I = kelqOVItem;
    // These sixteen items need a company; any tool button tied to one of them follows through
    // enabledChanged. Items not listed, such as Neu Firma, keep their current state.
    for (I id : {I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::ZRAendern, I::FKNAendern, I::FirmaLoeschen,
                 I::Auswerten, I::ZROeffnen, I::Buchungen, I::Firma, I::Konten, I::Kostenstellen, I::Steuer,
                 I::StdTexte, I::ImportAssistent, I::ImpDelete})
        item(id)->setEnabled(false);
}

// ---- slots handed on to the parts that carry them out ----

void kelqOV::docCheck()
{
    // This slot and the ones after it up to onExportDatev() only forward to the object returned by
    // kelq_ovNeighbours(), passing this window.
    kelq_ovNeighbours().docCheck(*this);
}

void kelqOV::docDownload(bool showBrowser)
{
    kelq_ovNeighbours().docDownload(*this, showBrowser);
}

void kelqOV::docCheckComplete(bool error)
{
    kelq_ovNeighbours().docCheckComplete(*this, error);
}

void kelqOV::ovUpdate(bool automatic)
{
    kelq_ovNeighbours().ovUpdate(*this, automatic);
}

void kelqOV::on_ov_update()
{
    kelq_ovNeighbours().on_ov_update(*this);
}

void kelqOV::on_ov_update_found_updates()
{
    kelq_ovNeighbours().on_ov_update_found_updates(*this);
}

void kelqOV::on_ov_update_error()
{
    kelq_ovNeighbours().on_ov_update_error(*this);
}

void kelqOV::onRun()
{
    kelq_ovNeighbours().onRun(*this);
}

void kelqOV::onRerun()
{
    kelq_ovNeighbours().onRerun(*this);
}

void kelqOV::onImpDelete()
{
    kelq_ovNeighbours().onImpDelete(*this);
}

void kelqOV::onExportDatev()
{
    kelq_ovNeighbours().onExportDatev(*this);
}

void kelqOV::onFrageInfo()
{
    auto *info = new kelqOVInfo(this);
    // A dialog that reports !isOk() is deleted without being shown, and the failure is pushed and
    // reported through kelq_failed().
    if (!info->isOk()) {
        delete info;
        kelq_errPush("%s: new kelqOVInfo() fails", KEL_LOC_FN("kelqOV::onFrageInfo"));
        kelq_failed(KEL_LOC_FN("kelqOV::onFrageInfo"));
        return;
    }
    // exec() blocks until the dialog ends; the dialog is then closed and deleted at once instead
    // of being left for deferred deletion.
    info->exec();
    info->close();
    delete info;
    // The modeless journal, if it is still open, is brought back to the front after the modal
    // dialog; journal_ is a QPointer, so a journal that has already been deleted reads as null.
    if (journal_) {
        journal_->activateWindow();
        journal_->raise();
    }
}
