// The application object: owner of the toolkit application, of the error stack
// that every part fills, of the program name used in captions, the fonts and
// the texts shown in error reports; the one road by which errors, messages and
// questions reach the user. Not a window and not the start-up logic of the
// program: forms derive from kelQDialog, main() lives with the main window.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QApplication;
class kelqBoxGuard;
class QTimer;
class QWidget;
class kelQHelp;
class kelQPixmap;
class kelqGeometryHints;
struct kel_el_estack;

// Options the application object takes off the command line.
struct kelqAppOptions {
    std::optional<std::string> text; // value of "-D"
    int level = 0;                   // value of "-x" (atoi)
};

// Walks argv[1..argc-1]. For each argument `take` gets the argument and the
// one after it (NULL when it stands last) and returns how many arguments to
// remove there: 0 keeps it, 1 removes it, 2 removes it with its value (the
// value is then not looked at). Kept arguments close up in their order, argc
// shrinks by the number removed and argv[argc] becomes NULL.
void kelq_removeArgs(int &argc, char **argv,
                     const std::function<int(const char *arg, const char *value)> &take);

// Removes "-D <text>" and "-x <level>" (the last of each wins) into opts.
// Such an option standing last, without its value, is dropped alone.
// Anything else, including arguments that do not begin with '-', stays.
void kelq_takeAppOptions(int &argc, char **argv, kelqAppOptions &opts);

// Key code of an accelerator character: Qt::Key_A..Key_Z for letters (either
// case), Key_0..Key_9 for digits, Key_Plus and Key_Minus; 0 for anything else.
int kelq_accelKey(int ch);

// The user's configuration directory (XDG_CONFIG_HOME, else ~/.config), as
// bytes of the file system; empty when none is known.
std::string kelq_configDir();
// "<config>/kelqt": the root of the framework's own files outside the data
// directory (geometry hints, pixmaps).
std::string kelq_rootDir();

// The fixed build identification shown by the notes dialog and written into
// produced PDF files.
const char *kel_buildId();

class kelQApplication : public QObject {
    Q_OBJECT
public:
    // Creates the toolkit application from argc/argv (it removes its own
    // options and keeps a reference to argc, which must outlive the process),
    // then removes "-D" and "-x" (kelq_takeAppOptions). Sets kelqApp. The
    // numeric locale is "C" afterwards, whatever the environment says.
    kelQApplication(int &argc, char **argv);
    // Never reached in a normal run (exit() ends the process); frees what the
    // object owns. The toolkit application stays alive.
    ~kelQApplication() override;

    // Formats the text (printf rules, no length limit) and shows it with the
    // application's error stack in the error report; the stack is empty after.
    void errorDialog(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // Shows the text (NULL: none) with a copy of the stack, which is cleared
    // first; runs the error report modally, or emits errMessage() when errors
    // are delegated. The stack stays owned by the caller.
    void showErrorStack(const char *text, kel_el_estack *stack);
    // One-button box: type 1 warning, 2 information, 3 error (4 behaves as 2).
    void showStdDialog(int type, const char *text);
    // Question box with up to three buttons (NULL leaves one out, a leading
    // '@' shows a disabled button). Returns 10, 11 or 12 for the button
    // chosen, 0 when the box was closed otherwise.
    int showAskDialog(const char *b1, const char *b2, const char *b3, int defaultButton,
                      const char *text);

    // Writes geometry hints, shows errors still on the stack ("Ooops! ..."),
    // warns about an open database handle, flushes all streams and ends the
    // process with the status. No static destructor runs.
    [[noreturn]] void exit(int status);

    // Program name: first part of every caption. Starts as argv[0] without
    // its directory.
    void setName(const char *name);
    const char *programName() const { return name_.c_str(); }

    // Application information shown and saved by the error report (copied;
    // NULL clears it). appInfo() is NULL while none is set.
    void setAppInfo(const char *info);
    const char *appInfo() const { return appInfo_ ? appInfo_->c_str() : nullptr; }
    void setFKN(int fkn) { fkn_ = fkn; }
    int fkn() const { return fkn_; }

    // The error stack every form hands to the base library.
    kel_el_estack *errorStack() const { return stack_; }
    // Replaces the stack by one the caller keeps alive (the process-wide
    // stack); the application's own first stack is freed.
    void useErrorStack(kel_el_estack *stack);

    // The application font is also the toolkit's default font (existing
    // widgets are not told). The normal font is taken by the typed widgets.
    void setFont(const QFont &font);
    const QFont &font() const { return font_; }
    void setNormalFont(const QFont &font) { normalFont_ = font; }
    const QFont &normalFont() const { return normalFont_; }
    const QFont &fixedFont() const { return fixedFont_; }

    // true makes the wait cursor the override cursor; false takes an override
    // cursor back, only when one is set.
    void setWaitCursor(bool on);

    // "-D" and "-x" as taken off the command line.
    const char *optionText() const { return opts_.text ? opts_.text->c_str() : nullptr; }
    int optionLevel() const { return opts_.level; }

    // When set, every message dialog is preceded by a beep (kelq_beep).
    bool beepEnabled() const { return beep_; }
    // Delegation: while set, errors, standard messages resp. questions are
    // emitted as errMessage(), stdDialog() resp. askDialog() instead of shown.
    void setErrMessageConnected(bool on) { delegateErr_ = on; }
    void setStdMessageConnected(bool on) { delegateStd_ = on; }
    void setAskMessageConnected(bool on) { delegateAsk_ = on; }

    // Geometry hints of the name (NULL: the program name): a set already
    // loaded is replaced without being written; hints that did not load are
    // dropped, so geometryHints() gives NULL after a failure (reported).
    void loadGeometryHints(const char *name);
    // Writes the hints file when hints are loaded.
    void writeGeometryHints();
    // Writes the hints file when hints are loaded, then drops them; dialogs
    // that held entries store nothing from then on. exit() and the
    // destructor end with this.
    void closeGeometryHints();
    kelqGeometryHints *geometryHints() const { return hints_.get(); }
    // Replaces the application pixmap by the file found along the pixmap
    // search path (kelq_pixmap.h); false and none when it does not load.
    // Dialogs made afterwards take it as their window icon.
    bool loadPixmap(const char *file);
    kelQPixmap *pixmap() const { return pixmap_.get(); }
    // Makes the help index on first use and loads the file into it: 0; or 1
    // with "%s: load() fails" pushed (the index is then empty).
    int initHelp(const char *file);
    kelQHelp *help() const { return help_.get(); }
    // Empty key: removes the widget's what's-this help; otherwise the help
    // index's text for the key, or the key itself when there is no index or
    // it has no text for the key.
    void setWhatsThis(QWidget *w, const QString &key);

    // Once: starts a zero-time single shot that emits I_terminated(); later
    // calls do nothing while it is pending.
    void postTerminated();
    // Veto questions: emit the signal with a cleared flag; the first receiver
    // that vetoes wins. True when nobody vetoed.
    bool askCloseAllWindows();
    bool askDbCommit();
    // True when a receiver vetoed.
    bool askPreDBCommit();
    void emitDebug(FILE *out) { emit debug(out); }

    QApplication *application() const { return qapp_; }
    // The guard of the boxes on screen, made with the toolkit application.
    kelqBoxGuard *boxGuard() const { return boxGuard_; }

public slots:
    void I_processTerminated();

signals:
    void debug(FILE *out);
    void I_terminated();
    void closeAllWindowsOk(bool *veto);
    void dbCommitOk(bool *veto);
    void preDBCommit(bool *veto);
    void errMessage(const char *text, struct kel_el_estack *stack);
    void stdDialog(int type, const char *text);
    void askDialog(int *result, const char *b1, const char *b2, const char *b3, int defaultButton,
                   const char *text);

private:
    QApplication *qapp_ = nullptr; // never deleted: it lives until the process ends
    kelqBoxGuard *boxGuard_ = nullptr; // a child of the toolkit application
    std::unique_ptr<kel_el_estack, void (*)(kel_el_estack *)> ownStack_;
    kel_el_estack *stack_ = nullptr;
    kelqAppOptions opts_;
    void *db_ = nullptr; // database handle of other programs; never set here
    std::string name_;
    QFont font_;
    QFont normalFont_;
    QFont fixedFont_;
    std::unique_ptr<kelqGeometryHints> hints_;
    std::unique_ptr<kelQPixmap> pixmap_;
    std::unique_ptr<kelQHelp> help_;
    QTimer *terminationTimer_ = nullptr;
    bool beep_ = false;
    std::optional<std::string> appInfo_;
    bool delegateErr_ = false;
    bool delegateStd_ = false;
    bool delegateAsk_ = false;
    int fkn_ = 0;
};

// The one application object, set by its constructor.
extern kelQApplication *kelqApp;
