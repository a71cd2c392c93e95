// The update's start and its outcome in the main window. The dialog is a
// child of the window, made on first use and found again by type.
#include "exchange/kelq_ov_update_start.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_neighbours.h"
#include "base/kel_format.h"
#include "datafiles/ov_config.h"
#include "exchange/kelq_ov_launch.h"
#include "exchange/kelq_ov_update.h"
#include "exchange/ov_update_outcome.h"
#include "exchange/ov_update_rules.h"
#include "ui/kelq_application.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_msg.h"

#include <cerrno>
#include <cstdlib>

namespace {

std::optional<std::string> &baseOverride()
{
    static std::optional<std::string> base;
    return base;
}

std::optional<std::string> &caOverride()
{
    static std::optional<std::string> ca;
    return ca;
}

bool isSet(const std::optional<std::string> &s)
{
    return s && !s->empty();
}

const char *cstrOrNull(const std::optional<std::string> &s)
{
    return s ? s->c_str() : nullptr;
}

void giveParams(kelqOV &ov, kelqOVUpdate &d, bool silent)
{
    const ov_xml_config *c = ov.config();
    const bool proxy = c && isSet(c->USE_PROXY);
    const std::string url = kelq_ovUpdateUrl();
    d.setParams(silent, url.c_str(), 30000, proxy ? cstrOrNull(c->PROXY_SERVER) : nullptr,
                proxy && c->PROXY_PORT ? std::atoi(c->PROXY_PORT->c_str()) : 0, proxy ? cstrOrNull(c->PROXY_USER) : nullptr,
                proxy ? cstrOrNull(c->PROXY_PASSWORD) : nullptr, ov.ovHome(), ov.datHome());
    d.setCaFile(caOverride());
}

// The silent check brings the dialog up unasked, while the user may be
// typing into a form: it runs under the box guard as every box does. From
// the menu it is the answer to the user's own choice and takes keys at once.
void runDialog(kelqOV &ov, kelqOVUpdate &d, bool unasked)
{
    if ((unasked ? kelq_execGuarded(d) : d.exec()) == QDialog::Accepted)
        kelq_ovUpdateComplete(ov);
}

} // namespace

std::string kelq_ovUpdateUrl()
{
    if (baseOverride() && baseOverride()->empty())
        return std::string();
    return kel_format("%s/%s", baseOverride() ? baseOverride()->c_str() : kelq_ovUpdateBaseUrl,
                      kelq_ovUpdatePlatform);
}

void kelq_ovSetUpdateBase(std::optional<std::string> base)
{
    baseOverride() = std::move(base);
}

void kelq_ovSetUpdateCaFile(std::optional<std::string> caFile)
{
    caOverride() = std::move(caFile);
}

kelqOVUpdate *kelq_ovUpdateDialog(kelqOV &ov)
{
    return ov.findChild<kelqOVUpdate *>(QString(), Qt::FindDirectChildrenOnly);
}

void kelq_ovUpdate(kelqOV &ov, bool silent)
{
    kelqOVUpdate *d = kelq_ovUpdateDialog(ov);
    if (!d) {
        d = new kelqOVUpdate(true, &ov);
        if (!d->isOk()) {
            kelq_errPush("%s: kelqOVUpdate constructor fails", KEL_LOC_FN("kelqOV::ovUpdate"));
            delete d;
            kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", KEL_LOC_FN("kelqOV::ovUpdate"));
            return;
        }
        kelqOV *w = &ov;
        QObject::connect(d, &kelqOVUpdate::updatesFound, w,
                         [w] { kelq_ovNeighbours().on_ov_update_found_updates(*w); });
        QObject::connect(d, &kelqOVUpdate::error, w, [w] { kelq_ovNeighbours().on_ov_update_error(*w); });
    }
    // One check at a time: a second start would run two chains on one dialog.
    if (d->busy()) {
        if (!silent) {
            d->setSilent(false);
            runDialog(ov, *d, false);
        }
        return;
    }
    giveParams(ov, *d, silent);
    if (d->start()) {
        if (silent)
            return;
        kelq_errPush("%s: start() fails", KEL_LOC_FN("kelqOV::ovUpdate"));
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", KEL_LOC_FN("kelqOV::ovUpdate"));
        return;
    }
    if (!silent)
        runDialog(ov, *d, false);
}

void kelq_ovOnOvUpdate(kelqOV &ov)
{
    kelq_ovUpdate(ov, false);
}

void kelq_ovOnOvUpdateFoundUpdates(kelqOV &ov)
{
    kelqOVUpdate *d = kelq_ovUpdateDialog(ov);
    if (!d)
        return;
    kelq_beep();
    if (ov.journal()) {
        kelq_infoBox("%s", "<qt><p>Es steht eine neue Version von Ovanta zur Verfügung.</p><p>Bitte führen Sie bei "
                           "Gelegenheit eine Aktualisierung durch. (Menüpunkt: <i>'Extras>Programm "
                           "aktualisieren'</i>)</p></qt>");
        return;
    }
    giveParams(ov, *d, false);
    runDialog(ov, *d, true);
}

void kelq_ovOnOvUpdateError(kelqOV &ov)
{
    if (kelqOVUpdate *d = kelq_ovUpdateDialog(ov))
        kelq_execGuarded(*d);
}

void kelq_ovUpdateComplete(kelqOV &ov)
{
    kelqOVUpdate *d = kelq_ovUpdateDialog(ov);
    if (!d || !d->needsUpdater())
        return;
    // The next start tells how the update ended from this note, whatever
    // the updater can still write: without it no updater starts, and the
    // program goes on as it is.
    kel_el_estack *noteErrors = kel_err_new();
    // What the dialog installed itself stays, whatever the updater does.
    ovUpdateNote started;
    started.installedBefore = d->installedNames();
    const int noted = ov_updateNoteWrite(ov.datHome(), started, noteErrors);
    if (noted) {
        kel_err_print(noteErrors, stderr);
        const std::string before = ov_updateInstalledText(started.installedBefore);
        const std::string text =
            "Das Aktualisierungsprogramm wurde nicht gestartet, denn Ovanta kann in seinem Datenverzeichnis nicht "
            "schreiben (zum Beispiel, weil der Datenträger voll ist). " +
            (before.empty() ? std::string("Die Dateien von Ovanta wurden nicht verändert.")
                            : before + " Die Programmdateien von Ovanta wurden nicht verändert.");
        kelq_errorBox("%s", QString::fromStdString(text).toHtmlEscaped().toUtf8().constData());
    }
    kel_err_free(noteErrors);
    if (noted)
        return;
    if (kelq_ovStartOvUpdate(ov)) {
        // No updater runs: no start is to tell of it.
        kel_el_estack *scratch = kel_err_new();
        ov_updateNoteRemove(ov.datHome(), scratch);
        kel_err_free(scratch);
        kelq_errPush("%s: startOvUpdate() fails", KEL_LOC_FN("kelqOV::ov_update_complete"));
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", KEL_LOC_FN("kelqOV::ov_update_complete"));
    }
    // The updater replaces the program's files: the program must end.
    QMetaObject::invokeMethod(&ov, "complete", Qt::DirectConnection);
}

int kelq_ovStartOvUpdate(kelqOV &ov)
{
    const kelqOVLaunch l = ov_updaterLaunch(ov.config(), kelq_ovUpdateUrl(), ov.ovHome(), ov.datHome());
    const int rc = kelq_ovStartDetached(l);
    if (rc == 0)
        return 0;
    // The arguments carry no password: it travels in the environment.
    std::string args;
    for (const std::string &a : l.args)
        args += (args.empty() ? "" : " ") + a;
    errno = rc;
    kelq_errPush("%s: %s; '%s'; %s", KEL_LOC_FN("kelqOV::startOvUpdate"), l.program.c_str(), args.c_str(),
                 kel_errno_text("ShellExecute()").c_str());
    return 1;
}
