// The main window's settings slots: the settings dialog, the optional
// modules and the notes, each writing its file and reloading what it
// changed. Not the dialogs themselves.

#include "app/kelq_ov.h"

#include "app/kelq_ov_config.h"
#include "app/kelq_ov_module.h"
#include "app/kelq_ov_notes.h"
#include "app/kelq_ov_state.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "datafiles/ov_config.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#define CONFIG_LOC KEL_LOC_FN("kelqOV::onEditConfig")
#define MODULE_LOC KEL_LOC_FN("kelqOV::onModule")
#define NOTES_LOC KEL_LOC_FN("kelqOV::onNotes")

namespace {

void showSettingsErrors(const char *location)
{
    kelq_failed(location);
}

// A switch of the settings file: "1" when on, absent when off.
kel_xml2_str onOrAbsent(const kelQCheckBox *box)
{
    return box->isChecked() ? kel_xml2_str("1") : std::nullopt;
}

std::string str(const QString &s)
{
    return s.toStdString();
}

// False, with the form deleted and the failure pushed ("<location>: new
// <Form>() fails") and shown, when the form's construction failed.
template <class Form> bool made(Form *form, const char *className, const char *location)
{
    if (form->isOk())
        return true;
    delete form;
    kelq_errPush("%s: new %s() fails", location, className);
    showSettingsErrors(location);
    return false;
}

// The start reads the settings only once a company is open; a user without
// one (the first company form cancelled) still reaches the settings and the
// modules. They are read here first, so that the form shows the file's and
// its write keeps what the form does not show. False, with the failure
// shown, when the file is there but cannot be read.
bool settingsRead(kelqOV &ov, const char *location)
{
    if (ov.config() || !ov.loadConfig())
        return true;
    kelq_errPush("%s: loadConfig() fails", location);
    showSettingsErrors(location);
    return false;
}

void raiseJournalWindow(kelQDialog *journal)
{
    if (journal) {
        journal->activateWindow();
        journal->raise();
    }
}

} // namespace

void kelqOV::onEditConfig()
{
    if (!settingsRead(*this, CONFIG_LOC))
        return;
    auto *form = new kelqOVConfig(this, fkn());
    if (!made(form, "kelqOVConfig", CONFIG_LOC))
        return;
    // Settings that cannot be written stay in the form, which opens again
    // with them; the window keeps the settings of the file.
    while (form->exec() == QDialog::Accepted) {
        std::unique_ptr<ov_xml_config> written = state_->configCopy();
        ov_xml_config &c = *written;
        c.TRANSART = str(form->transArt());
        c.USRV = str(form->urlField()->fieldVal());
        c.BROWSER = str(form->browserField()->fieldVal());
        c.PDFVIEWER = str(form->pdfViewerField()->fieldVal());
        c.USE_PROXY = onOrAbsent(form->proxyBox());
        c.PROXY_SERVER = str(form->proxyServerField()->fieldVal());
        c.PROXY_PORT = str(form->proxyPortField()->fieldVal());
        c.PROXY_USER = str(form->proxyUserField()->fieldVal());
        c.PROXY_PASSWORD = str(form->proxyPasswordField()->fieldVal());
        c.FONT_SIZE = str(form->fontSize());
        c.NOTE_SHOW_DONE = onOrAbsent(form->noteShowDoneBox());
        c.NOTE_ONLY_CURRENT = onOrAbsent(form->noteOnlyCurrentBox());
        c.NOTE_AUTO_START = onOrAbsent(form->noteAutoStartBox());
        c.AUTO_UPDATE = onOrAbsent(form->autoUpdateBox());
        // The writer creates the file with mode 0600: it holds the proxy
        // password in clear.
        if (ov_xml_config_write(&c, kel_dd_path(datHome(), KEL_DD_ETC, KEL_DD_CONFIG), kelqApp->errorStack())) {
            kelq_errPush("%s: ov_xml_config_write() fails", CONFIG_LOC);
            kelq_tellFailed(CONFIG_LOC, {"Die Einstellungen wurden nicht gespeichert",
                                         "es gelten weiter die bisherigen; das Formular öffnet sich wieder mit "
                                         "Ihren Eingaben"});
            continue;
        }
        state_->setConfig(std::move(written));
        break;
    }
    delete form;
    raiseJournalWindow(journal());
}

void kelqOV::onModule()
{
    if (!settingsRead(*this, MODULE_LOC))
        return;
    auto *form = new kelqOVModule(this, datHome(), config());
    if (!made(form, "kelqOVModule", MODULE_LOC))
        return;
    // The rows hold the edited switches whatever ended the list. Switches
    // that cannot be written: the list opens again with them, until they
    // are written or the user gives them up; the window keeps the file's.
    for (;;) {
        form->exec();
        std::unique_ptr<ov_xml_config> written = state_->configCopy();
        kelq_ovStoreModules(*written, form->rows());
        if (!ov_xml_config_write(written.get(), kel_dd_path(datHome(), KEL_DD_ETC, KEL_DD_CONFIG), kelqApp->errorStack())) {
            state_->setConfig(std::move(written));
            break;
        }
        kelq_errPush("%s: ov_xml_config_write() fails", MODULE_LOC);
        if (kelq_askFailed(MODULE_LOC, {"Die Moduleinstellungen wurden nicht gespeichert", "es gelten weiter die bisherigen"},
                           "Zurück zur Liste?", "Verwerfen", "Zurück", nullptr, 2) != KELQ_ASK_B2)
            break;
    }
    delete form;
    loadConfig();
    raiseJournalWindow(journal());
}

void kelqOV::onNotes()
{
    kelqOVNotesContext context;
    context.datHome = datHome();
    context.period = {fkn(), zrVon(), zrBis(), zrJahr()};
    context.config = config();
    auto *form = new kelqOVNotes(this, std::move(context));
    if (!made(form, "kelqOVNotes", NOTES_LOC))
        return;
    form->exec();
    delete form;
    raiseJournalWindow(journal());
}
