// The program start: environment and application objects, one instance per
// user, the command line, one instance per data directory and the clean-up
// of what killed runs left there, locale, ".ov2" registration, the configured
// font, then the main window and the event loop; the process ends with the
// code the main window left. Messages name the function "main()".
// Not the start-up sequence of the main window, which runs from its timer.
#include "app/ov.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_deploy.h"
#include "app/ov_args.h"
#include "app/ov_instance_lock.h"
#include "app/win32_registry.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_system.h"
#include "datafiles/ov_config.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ew_app.h"
#include "ui/kelq_msg.h"
#include "base/kel_update_record.h"

#include <QApplication>
#include <QFont>
#include <QString>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

#define MAIN_LOC KEL_LOC_FN("main")

void setLocaleCategory(int category)
{
    if (!std::setlocale(category, "de_DE.UTF-8"))
        std::setlocale(category, "C.UTF-8");
}

[[noreturn]] void refuseSecondStart()
{
    kelq_errorBox("Ovanta ist bereits einmal auf diesem Computer gestartet.<br>"
                  "Das Programm kann nicht zweimal gestartet werden.");
    std::fflush(nullptr);
    std::_Exit(0);
}

// The data directory's lock cannot be taken for a reason the user can act
// on (no locks on that file system, ...): said plainly, and the start ends.
[[noreturn]] void refuseDataDirectory(kelqEWApplication *frame, const std::string &why)
{
    const QString text = QString::fromStdString(why).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    kelq_errorBox("%s", text.toUtf8().constData());
    frame->exit(1);
}

bool isDirectory(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

} // namespace

std::function<void()> ov_cleanUpKilledRuns(const std::string &ovHome, const std::string &datHome)
{
    kel_el_estack *quiet = kel_err_new();
    kelqOVKilledChanges killed;
    ovUpdateSettled broken;
    int rc = 0;
    // A change of a company or period is the one run the user made himself
    // and may not know the end of: its record is settled first, as far as
    // it proves what it names; the start after the login finishes it by the
    // keyring and says how.
    const int mark = quiet->n;
    kelq_ovSettleKilledChanges(datHome, &killed, quiet);
    if (quiet->n > mark)
        rc = 1;
    if (kel_remove_leftovers(datHome, quiet, nullptr, &killed.left)) {
        kel_err_push(quiet, -1, "%s: kel_remove_leftovers() fails", MAIN_LOC);
        rc = 1;
    }
    for (const auto &[home, side] : {std::pair{&datHome, ovUpdateHome::data}, std::pair{&ovHome, ovUpdateHome::program}}) {
        const size_t at = killed.left.entries.size();
        if (ov_updateRecover(*home, side, quiet, &killed.left, &broken)) {
            kel_err_push(quiet, -1, "%s: ov_updateRecover() fails", MAIN_LOC);
            rc = 1;
        }
        killed.left.label(at, "ein abgebrochenes Update");
    }
    if (rc)
        kel_err_print(quiet, stderr);
    kel_err_free(quiet);
    kelq_ovKeepKilledChanges(datHome, std::move(killed));
    // The records that said so are gone: this is the one time it is told.
    return [updated = ov_updateSettledText(broken)] {
        if (!updated.empty())
            kelq_errorBox("<qt><p>%s</p></qt>", QString::fromStdString(updated).toHtmlEscaped().toUtf8().constData());
    };
}

// Read errors are not reported here: the window's start-up reads the file
// again and reports them.
void ov_applyConfigFont(const std::string &datHome)
{
    const std::string path = kel_dd_path(datHome, KEL_DD_ETC, KEL_DD_CONFIG);
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0)
        return;
    kel_el_estack *quiet = kel_err_new();
    std::unique_ptr<ov_xml_config> config = ov_xml_config_read(path, quiet);
    kel_err_free(quiet);
    if (!config || !config->FONT_SIZE)
        return;
    const int size = std::atoi(config->FONT_SIZE->c_str());
    // The family the settings were written for is shown in the family the
    // application objects chose for this desktop.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), kelqApp->font().family());
    kelqApp->setFont(QFont(QStringLiteral("MS Sans Serif"), size > 0 ? size : -1));
    kelqApp->setNormalFont(QFont(QStringLiteral("MS Sans Serif"), size > 0 ? size : -1, QFont::Normal));
}

kelqOV *ov_newMainWindow(const ovArgs &args, int *exitCode)
{
    auto *ov = new kelqOV(args.ovHome ? args.ovHome->c_str() : "", args.datHome ? args.datHome->c_str() : "",
                          args.files ? args.files->c_str() : nullptr, exitCode, args.check, args.reconcile, args.ew,
                          args.evalFile ? args.evalFile->c_str() : nullptr, args.fkn, args.zrVon, args.zrBis,
                          args.zrJahr);
    if (ov->isOk())
        ov->show();
    return ov;
}

ovStarted ov_startWindow(int argc, char **argv, ovInstanceLock &lock, ovInstanceLock &dataLock, int *exitCode)
{
    const std::string progName = argc > 0 && argv[0] ? argv[0] : "ovanta2";
    setenv("EW_HOME", "/", 1);

    auto *frame = new kelqEWApplication(argc, argv, "k.e.l. Ovanta", nullptr, 0, 0);
    if (frame->application()) {
        const std::string info = std::string("Ovanta ") + kelq_ovVersion + " (" + kel_os_name() + ")";
        frame->application()->setAppInfo(info.c_str());
    }
    if (!frame->isOk()) {
        kelq_errPush("%s: kelqEWApplication constructor fails", MAIN_LOC);
        frame->exit(1);
    }
    kel_el_estack *st = kelqApp->errorStack();

    const int locked = lock.acquire(st);
    if (locked == OV_INSTANCE_RUNNING)
        refuseSecondStart();
    if (locked != 0)
        frame->exit(1);

    ovArgs args;
    if (process_arguments(argc, argv, args, st) != 0) {
        kelq_errPush("%s: process_arguments() fails", MAIN_LOC);
        // The usage text comes first so that it leads standard error even
        // when the error report is answered there.
        std::fputs(ov_usage(progName.c_str()).c_str(), stderr);
        std::fflush(stderr);
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", MAIN_LOC);
        frame->exit(1);
    }

    // One writer per data directory, whatever the environment of the other
    // start (another login, runtime directory or user). A directory that is
    // missing gets no lock: the start-up sequence refuses it.
    std::function<void()> tellCleanUp;
    if (isDirectory(*args.datHome)) {
        std::string why;
        const int held = dataLock.acquireData(*args.datHome, &why);
        if (held == OV_INSTANCE_RUNNING)
            refuseSecondStart();
        if (held != 0)
            refuseDataDirectory(frame, why);
        // Without the lock (nobody can write the directory) another start
        // may be in the middle of a run: nothing of it is removed.
        if (dataLock.held())
            tellCleanUp = ov_cleanUpKilledRuns(*args.ovHome, *args.datHome);
    }

    setLocaleCategory(LC_CTYPE);
    setLocaleCategory(LC_COLLATE);

    const std::string program = *args.ovHome + "/bin/ovanta2";
    if (win32RegSetOvFiletype(st, program.c_str(), false) != 0) {
        kelq_errPush("%s: win32RegRegisterOvFiletype() fails", MAIN_LOC);
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", MAIN_LOC);
    }

    ov_applyConfigFont(*args.datHome);
    if (tellCleanUp)
        tellCleanUp();

    kelqOV *ov = ov_newMainWindow(args, exitCode);
    ov->setWithoutDataLock(isDirectory(*args.datHome) && !dataLock.held());
    if (!ov->isOk()) {
        kelq_errPush("%s: new kelqOV fails", MAIN_LOC);
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", MAIN_LOC);
        frame->exit(1);
    }
    QApplication *qapp = kelqApp->application();
    QObject::connect(ov, &kelqOV::closed, qapp, &QApplication::quit);
    QObject::connect(qapp, &QApplication::lastWindowClosed, qapp, &QApplication::quit);
    return {frame, ov};
}

void ov_start(int argc, char **argv)
{
    // The per-user lock lets the updater wait for the program to end.
    ovInstanceLock lock;
    ovInstanceLock dataLock;
    int exitCode = 1;
    const ovStarted started = ov_startWindow(argc, argv, lock, dataLock, &exitCode);
    QApplication::exec();

    dataLock.release();
    lock.release();
    started.frame->exit(exitCode);
}
