// The application object: construction from the command line, the error and
// message roads, the veto questions and the orderly end of the process.
#include "ui/kelq_application.h"

#include "base/kel_err.h"
#include "base/kel_format.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_geometry_hints.h"
#include "ui/kelq_help.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_pixmap.h"
#include "ui/kelq_std_dialog.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Set by the constructor before the toolkit application exists.
kelQApplication *kelqApp = nullptr;

// argv[0] is always kept. A return of at most 0 counts as 1 kept argument. Example: "prog -D hi
// foo" with take returning 2 at "-D" gives argc 2, argv {"prog", "foo", NULL}.
void kelq_removeArgs(int &argc, char **argv,
                     const std::function<int(const char *arg, const char *value)> &take)
{
    int kept = 1;
    int i = 1;
    while (i < argc) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        int n = take(argv[i], value);
        if (n <= 0) {
            argv[kept++] = argv[i];
            n = 1;
        }
        i += n;
    }
    // argv is only rewritten when something was removed.
    if (kept < argc) {
        argc = kept;
        argv[argc] = nullptr;
    }
}

// A repeated option overwrites the earlier value. atoi turns a non-numeric level into 0.
void kelq_takeAppOptions(int &argc, char **argv, kelqAppOptions &opts)
{
    kelq_removeArgs(argc, argv, [&opts](const char *arg, const char *value) {
        if (std::strcmp(arg, "-D") == 0) {
            if (value)
                opts.text = value;
            return value ? 2 : 1;
        }
        if (std::strcmp(arg, "-x") == 0) {
            if (value)
                opts.level = std::atoi(value);
            return value ? 2 : 1;
        }
        return 0;
    });
}

// Relies on the toolkit's key codes being consecutive for A–Z and 0–9. Example: 'c' gives Key_A +
// 2, which is Key_C.
int kelq_accelKey(int ch)
{
    if (ch >= 'a' && ch <= 'z')
        return Qt::Key_A + (ch - 'a');
    if (ch >= 'A' && ch <= 'Z')
        return Qt::Key_A + (ch - 'A');
    if (ch >= '0' && ch <= '9')
        return Qt::Key_0 + (ch - '0');
    if (ch == '+')
        return Qt::Key_Plus;
    if (ch == '-')
        return Qt::Key_Minus;
    return 0;
}

// encodeName yields the file-system byte encoding of the path.
std::string kelq_configDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFile::encodeName(dir).toStdString();
}

std::string kelq_rootDir()
{
    return kelq_configDir() + "/kelqt";
}

const char *kel_buildId()
{
    return "190721.f67be67190 win7build";
}

// The stack exists before anything else can fail. Example: argv[0] "/usr/bin/prog" puts that text
// on the stack and gives the name "prog".
kelQApplication::kelQApplication(int &argc, char **argv)
    : ownStack_(kel_err_new(), kel_err_free)
{
    stack_ = ownStack_.get();
    const char *arg0 = argc > 0 && argv[0] ? argv[0] : "";
    kel_err_set_text(stack_, arg0);
    const char *slash = std::strrchr(arg0, '/');
    name_ = slash ? slash + 1 : arg0;
    kelqApp = this;

    // Made after kelqApp is set, so code running during its construction already finds the
    // application object.
    qapp_ = new kelqGuardedApplication(argc, argv);
    // Before any window: how a box comes up depends on what the user did
    // before it.
    boxGuard_ = new kelqBoxGuard;
    // Parenting hands the guard's lifetime to the toolkit application.
    boxGuard_->setParent(qapp_);
    // The toolkit sets every locale category from the environment; numbers
    // printed with printf must keep their '.' whatever the user's locale is.
    std::setlocale(LC_NUMERIC, "C");

    // Runs after the toolkit application has removed its own options from argv.
    kelq_takeAppOptions(argc, argv, opts_);

    // The toolkit's own dialogs and buttons (file and print dialogs, their
    // standard buttons) speak the program's German, whatever the user's
    // language; without the translation file they stay English.
    auto *toolkitTexts = new QTranslator(qapp_);
    // A failed load deletes the translator, so the toolkit texts stay in their built-in language.
    if (toolkitTexts->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkitTexts);
    else
        delete toolkitTexts;

    // The forms are laid out in pixels for these families; map them onto
    // fonts that exist here before any font is resolved.
    QFont::insertSubstitution("MS Sans Serif", "DejaVu Sans");
    QFont::insertSubstitution("courier", "DejaVu Sans Mono");
    // Printed sheets wrap their texts at fixed widths measured in this one.
    QFont::insertSubstitution("Helvetica", "DejaVu Sans");
    // Created after the substitutions, so they resolve to the substitute families.
    font_ = QFont("MS Sans Serif", 8);
    normalFont_ = QFont("MS Sans Serif", 8, QFont::Normal);
    fixedFont_ = QFont("courier", 8);
    QApplication::setFont(font_);
}

kelQApplication::~kelQApplication()
{
    closeGeometryHints();
    if (db_)
        qWarning("%s: db is not NULL", KEL_LOC);
}

// The application's stack is emptied by showErrorStack.
void kelQApplication::errorDialog(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    showErrorStack(text.c_str(), stack_);
}

// The stack is copied and cleared before anything is shown, so errors pushed while the report runs
// start a fresh stack. The copy is freed on return, so errMessage receivers may use it only during
// the emit.
void kelQApplication::showErrorStack(const char *text, kel_el_estack *stack)
{
    std::unique_ptr<kel_el_estack, void (*)(kel_el_estack *)> copy(kel_err_copy(stack), kel_err_free);
    kel_err_clear(stack);
    if (beep_)
        kelq_beep();
    if (delegateErr_) {
        emit errMessage(text, copy.get());
        return;
    }
    FailureDialog dlg(text, copy.get());
    kelq_execGuarded(dlg);
}

void kelQApplication::showStdDialog(int type, const char *text)
{
    if (beep_)
        kelq_beep();
    if (delegateStd_) {
        emit stdDialog(type, text);
        return;
    }
    kelqStdDialog dlg(type, text);
    kelq_execGuarded(dlg);
}

// result starts at 0, so a delegated question that no receiver answers reads as a box closed
// without a button.
int kelQApplication::showAskDialog(const char *b1, const char *b2, const char *b3, int defaultButton,
                                   const char *text)
{
    if (beep_)
        kelq_beep();
    if (delegateAsk_) {
        int result = 0;
        emit askDialog(&result, b1, b2, b3, defaultButton, text);
        return result;
    }
    kelqAskDialog dlg(b1, b2, b3, defaultButton, text);
    return kelq_execGuarded(dlg);
}

// Order: hints are written first, then leftover errors are shown modally. _Exit runs no atexit
// handlers or static destructors, hence the explicit flush of all streams.
void kelQApplication::exit(int status)
{
    closeGeometryHints();
    if (stack_->n > 0)
        errorDialog("Ooops! Interner Fehler bei:\n%s", KEL_LOC);
    if (db_)
        qWarning("%s: db is not NULL", KEL_LOC);
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // _Exit skips the leak checker's exit hook; sanitizer builds check here.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

void kelQApplication::setName(const char *name)
{
    name_ = name ? name : "";
}

void kelQApplication::setAppInfo(const char *info)
{
    if (info)
        appInfo_ = info;
    else
        appInfo_.reset();
}

// From here on the caller's stack is used and never freed by this object.
void kelQApplication::useErrorStack(kel_el_estack *stack)
{
    stack_ = stack;
    ownStack_.reset();
}

void kelQApplication::setFont(const QFont &font)
{
    font_ = font;
    QApplication::setFont(font_);
}

// Override cursors stack up, so each call with true needs its own call with false.
void kelQApplication::setWaitCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// A load failure also discards a previously loaded set without writing it.
void kelQApplication::loadGeometryHints(const char *name)
{
    hints_ = std::make_unique<kelqGeometryHints>(name ? name : name_.c_str());
    if (!hints_->isOk())
        hints_.reset();
}

void kelQApplication::writeGeometryHints()
{
    if (hints_)
        hints_->write();
}

void kelQApplication::closeGeometryHints()
{
    writeGeometryHints();
    hints_.reset();
}

// A failed load also drops the previous pixmap.
bool kelQApplication::loadPixmap(const char *file)
{
    pixmap_ = std::make_unique<kelQPixmap>();
    if (!pixmap_->load(file)) {
        pixmap_.reset();
        return false;
    }
    return true;
}

// The index is created only once and reused by later calls. A failure is reported only through the
// stack.
int kelQApplication::initHelp(const char *file)
{
    if (!help_)
        help_ = std::make_unique<kelQHelp>();
    if (help_->load(file) != 0) {
        kel_err_push(stack_, -1, "%s: load() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

void kelQApplication::setWhatsThis(QWidget *w, const QString &key)
{
    if (!w)
        return;
    if (key.isEmpty()) {
        w->setWhatsThis(QString());
        return;
    }
    const char *text = help_ ? help_->lookup(key.toUtf8().constData()) : nullptr;
    w->setWhatsThis(text ? QString::fromUtf8(text) : key);
}

// The timer pointer is non-null while a shot is pending, so repeated calls merge into a single
// I_terminated().
void kelQApplication::postTerminated()
{
    if (terminationTimer_)
        return;
    terminationTimer_ = new QTimer(this);
    terminationTimer_->setSingleShot(true);
    connect(terminationTimer_, &QTimer::timeout, this, &kelQApplication::I_processTerminated);
    terminationTimer_->start(0);
}

// The pointer is cleared before the emit, so a receiver can post again.
void kelQApplication::I_processTerminated()
{
    delete terminationTimer_;
    terminationTimer_ = nullptr;
    emit I_terminated();
}

// Receivers only ever set the flag, so any single veto makes the result false.
bool kelQApplication::askCloseAllWindows()
{
    bool veto = false;
    emit closeAllWindowsOk(&veto);
    return !veto;
}

bool kelQApplication::askDbCommit()
{
    bool veto = false;
    emit dbCommitOk(&veto);
    return !veto;
}

// Returns the veto itself, the opposite sense of the two questions above.
bool kelQApplication::askPreDBCommit()
{
    bool veto = false;
    emit preDBCommit(&veto);
    return veto;
}
