// The program's main window and the owner of its working state: caption, tool
// bar, the four menus with their 30 items, the closing rules (exit codes 0, 1
// and 2, EW-Modus evaluation file) and the enabling of menu items. The
// start-up sequence, the loaders and the queries about companies and periods
// are members too but live in their own source files (see the marked block).
// Not a form: every form is its own class, opened by a slot of this window.
#pragma once

#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_menu_state.h"
#include "ui/kelq_dialog.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCloseEvent;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class kelqOVKonten;
class kelqOVState;
struct f_xml_firma;
struct kel_crypt_stream;
struct ov_xml_config;
struct ov_xml_info;
struct ov_xml_key_firma;
struct ov_xml_keyring;
struct ov_xml_kostenstellen;
struct ov_xml_std_text;
struct ov_xml_steuer;
struct ov_xml_tv;
struct ov_xml_user;

// What the window knows of the document check of the evaluation exchange;
// the exchange code owns the meaning, the start-up sequence clears the
// counter and the company index.
struct kelqOVDocState {
    int found = 0;         // documents found by the last check
    int firmaIndex = 0;    // index of the company being checked
    bool waiting = false;  // a check is waiting for its timer
    bool quiet = false;    // no message when nothing was found
    int lastSeq = -1;      // last downloaded pack: sequence number (-1: none), company, period
    std::string lastFkn;
    std::string lastZr;
};

// The command-line values the window is built with (see process_arguments).
struct kelqOVStartArgs {
    std::string ovHome;                 // program directory
    std::string datHome;                // data directory
    std::optional<std::string> file;    // joined remaining arguments
    int *exitCode = nullptr;            // main's exit code
    int check = 0;                      // -p
    int reconcile = 0;                  // -a
    int ew = 0;                         // -m
    std::optional<std::string> evalFile; // -g
    int ewFkn = 0;                      // -F
    int ewVon = 0, ewBis = 0, ewJahr = 0; // -z
};

class kelqOV : public QMainWindow {
    Q_OBJECT
public:
    // Arguments in the order main() passes them; texts are copied, exitCode
    // must outlive the window (NULL: nobody is told). Builds caption, tool
    // bar, menus, status bar and size, and starts init() from a zero-delay
    // timer. Never fails: isOk() is true afterwards.
    kelqOV(const char *ovHome, const char *datHome, const char *file, int *exitCode, int check,
           int reconcile, int ew, const char *evalFile, int ewFkn, int ewVon, int ewBis, int ewJahr);
    ~kelqOV() override;

    bool isOk() const { return ok_; }

    const char *datHome() const { return args_.datHome.c_str(); }
    // The start goes on without the data directory's lock (nobody can
    // write the directory): the start-up sequence removes nothing there.
    void setWithoutDataLock(bool without);
    const char *ovHome() const { return args_.ovHome.c_str(); }
    // Where a widget of that size stands centred on this window.
    QPoint centerPos(int width, int height) const;

    // Command-line modes and EW values.
    int checkMode() const { return args_.check; }
    int reconcileMode() const { return args_.reconcile; }
    int ewMode() const { return args_.ew; }
    int ewFkn() const { return args_.ewFkn; }
    int ewVon() const { return args_.ewVon; }
    int ewBis() const { return args_.ewBis; }
    int ewJahr() const { return args_.ewJahr; }
    const std::optional<std::string> &evalFile() const { return args_.evalFile; }
    // The file named on the command line, held until the start-up sequence
    // has used it once (dropCommandLineFile()).
    const std::optional<std::string> &commandLineFile() const { return args_.file; }
    void dropCommandLineFile() { args_.file.reset(); }

    // Document-check state (see kelqOVDocState).
    kelqOVDocState &docState() { return doc_; }
    bool isDocCheckQuiet() const { return doc_.quiet; }
    void setDocCheckQuiet(bool on) { doc_.quiet = on; }
    // No waiting, no documents found, the check goes on at company index.
    void resetDocCheck(int index)
    {
        doc_.waiting = false;
        doc_.found = 0;
        doc_.firmaIndex = index;
    }
    // The last downloaded pack: none.
    void clearDocSel()
    {
        doc_.lastFkn.clear();
        doc_.lastZr.clear();
        doc_.lastSeq = -1;
    }
    const std::string &docSelFkn() const { return doc_.lastFkn; }
    const std::string &docSelZR() const { return doc_.lastZr; }
    int docSelSeq() const { return doc_.lastSeq; }

    // The modeless journal window while it is open, else NULL.
    kelQDialog *journal() const { return journal_; }

    // Menu items and the tool bar.
    QAction *item(kelqOVItem id) const { return items_[static_cast<size_t>(id)]; }
    QAction *toolAction(kelqOVTool id) const { return tools_[static_cast<size_t>(id)]; }
    QToolButton *toolButton(kelqOVTool id) const;
    QMenu *menu(kelqOVMenu id) const { return menus_[static_cast<size_t>(id)]; }
    QToolBar *toolBar() const { return toolBar_; }

    // Recomputes every menu item from the state of the current company and
    // period, the EW-Modus and the errors pending on the application's
    // stack. Each tool button follows the item it stands for
    // (kelq_ovToolItem), here and wherever an item changes.
    void updateMenus();
    // false saves the enabled state of every position of the Datei,
    // Bearbeiten and Extras menus (separators count, 100 positions, false
    // past the last item); true gives the saved states back to the items
    // that exist.
    void saveMenuState(bool restore);
    // The menus of a window without an open company: the company and period
    // items that need one are disabled, everything else is left as it is.
    void setNoCompanyMenus();

    // A data directory open for reading only (kelqOVState::readOnly()):
    // tells the user so and answers true; else false and nothing is shown.
    // Every command that writes asks first.
    bool refuseReadOnly();
    // A folder of the data directory that cannot be written now, though it
    // could at the start (a disk that filled up): says so, with the cause
    // and the folder, and answers true.
    bool refuseUnwritableNow();
    // The same for the open company: when one of its folders cannot be
    // written, says so of that company (naming the cause and the folder)
    // and answers true.
    bool refuseReadOnlyCompany();

    // Ends the program after a failure: exit code 1 and the window closes at
    // once, in the EW-Modus too, without the EW-Modus end-of-work files.
    void completeWithFailure();

    // ---- start-up sequence and working state (kelq_ov_startup.cpp, kelq_ov_state.cpp) ----
    // The working state lives in a kelqOVState (QtCore only, kelq_ov_state.h);
    // these members hand on to it and add what needs the window.
public:
    kelqOVState &state() { return *state_; }
    const kelqOVState &state() const { return *state_; }

    // Current company and period.
    int fkn() const;
    int zrVon() const;
    int zrBis() const;
    int zrJahr() const;
    void setZR(int fkn, int von, int bis, int jahr);
    // "<data>/spool/%06d/%04d%02d%02d" of the current period.
    QString zrPath() const;
    // The program password ("xj" while the user file is unprotected).
    const char *password() const;

    // The records of the working state; NULL while not loaded. The keyring
    // entry's DATA_KEY is the key of every file of the current company.
    ov_xml_user *user() const;
    ov_xml_keyring *keyring() const;
    ov_xml_key_firma *keyEntry() const;
    f_xml_firma *firma() const;
    ov_xml_info *info() const;
    ov_xml_config *config() const;
    ov_xml_steuer *steuer() const;
    ov_xml_kostenstellen *kostenstellen() const;
    ov_xml_std_text *stdText() const;
    ov_xml_tv *stdTextUsage() const;
    kelqOVKonten *konten() const;

    // Start-up sequence (init() is the slot below).
    int checkIntegrity();
    int createDefaultUser();
    // 0 the user file is open; 1 error (pushed); 2 the prompt was cancelled.
    int getPassword();
    // The password opens the user file and it holds KEYRING_KEY; a failed
    // read is pushed and shown.
    bool passwordOk(const char *password);
    int genCryptKey(kel_crypt_stream *cs, unsigned char key[16]);

    // Loaders: 0, or 1 after a pushed message (kelqOVState).
    int loadFirma(const char *file, const char *fkn, const char *zr);
    int loadInfo();
    int loadConfig();
    int loadSteuer();
    int loadKostenstellen();
    int loadStdText();
    void mergeStdTextUsage(bool build);
    // Reloads the accounts; on failure only the menus are brought up to
    // date, else an open journal is activated.
    void reloadKonten();
    void editKonten(int konto);

    // Company and period directories.
    int zrCreate(int fkn, int von, int bis, int jahr);
    bool firmaExists(int fkn) const;
    bool zrExists(int fkn, const char *zr) const;
    bool isFirmaUnused() const;

    // Queries used by the menus.
    bool isReadyForNewZR(int fkn);
    bool isImported(int fkn);
    int firmaCount() const;
    int zrCount(int fkn) const;
    bool hasBuchungen();
    bool hasImportedBuchungen();
    int countUncheckedBuchungen();

private:
    // Creates and frees the working state; called by the constructor and the
    // destructor.
    void initState();
    void freeState();
    // The state of a window whose start-up stopped without a company.
    void stopWithoutCompany();
    // The start-up's part in what killed changes left, right after the
    // login: the keyring held against the folders (kelq_ovSettleByFiles),
    // said once, and the company it names made the one to open.
    // Returns what it said; *waiting: a folder the files proved kept its
    // name this time (no new company is offered in its stead).
    std::string settleKilledChanges(kelqOVKilledChanges killed, bool *waiting);
    // Step 16 of the start-up: the file named on the command line. False
    // when the sequence must stop (the list browser could not be made).
    bool openCommandLineFile();
    struct StateDeleter {
        void operator()(kelqOVState *s) const;
    };
    std::unique_ptr<kelqOVState, StateDeleter> state_;
    // ---- end of the block of the start-up sequence and working state ----

public slots:
    void docCheck();
    void docDownload(bool showBrowser);

private slots:
    void init(); // start-up sequence (kelq_ov_startup.cpp)
    void pause();
    void complete();
    void onNewFirma();
    void onNewZR();
    void onFirmaChange();
    void onZRChange();
    void onZREdit();
    void onFKNEdit();
    void onDeleteFirma();
    void onEditFirma();
    void onEditBuchungen();
    void onEditBuchungenClosed();
    void onEditKonten();
    void onEditKonten(int konto);
    void onEditKostenstellen();
    void onEditSteuer();
    void onEditStdText();
    void onImpDelete();
    void onExportDatev();
    void onEditConfig();
    void onModule();
    void onNotes();
    void onListen();
    void onChangePassword(); // kelq_ov_startup.cpp
    void onChangeFont();
    void onSteuerChanged();
    void onKostenstellenChanged();
    void onKontenChanged();
    void onRun();
    void onRerun();
    void onFrageInfo();
    void onDatenImport(); // kelq_ov_startup.cpp
    void onImportAssistent();
    void onBackup();
    void onRestore();
    void docCheckComplete(bool error);
    void ovUpdate(bool automatic);
    void on_ov_update();
    void on_ov_update_found_updates();
    void on_ov_update_error();

signals:
    void closed();
    void steuerChanged();
    void kostenstellenChanged();
    void kontenChanged();
    void docsChecked(bool found);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void buildToolBar();
    void buildMenus();
    void linkToolsToItems();
    QAction *addItem(QMenu *menu, kelqOVItem id, const char *text, void (kelqOV::*slot)());
    void runItem(kelqOVItem id, void (kelqOV::*slot)());
    void showReadOnly();
    void showUnwritable(const std::string &text);
    void applyItemStates(const kelqOVMenuState &state);
    bool hasLiveDialog() const;

    kelqOVStartArgs args_;
    kelqOVDocState doc_;
    std::array<QAction *, kelqOVItemCount> items_{};
    std::array<QAction *, kelqOVToolCount> tools_{};
    std::array<QMenu *, kelqOVMenuCount> menus_{};
    std::array<std::array<bool, 100>, 3> savedStates_{};
    QToolBar *toolBar_ = nullptr;
    QTimer *initTimer_ = nullptr;
    QPointer<kelQDialog> journal_;
    bool failed_ = false;
    bool ok_ = false;
};
