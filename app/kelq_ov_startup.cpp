// The main window's start-up sequence: directory check, password and key
// chain, company and period, settings and tables, the temporary directory,
// the menus, a package named on the command line and the document and
// update checks. Also the members that hand the working state's loaders and
// queries on, the password change and the import of a data-centre package.
// Not the state itself (kelq_ov_state.cpp) and not the menus' rules.
#include "app/kelq_ov.h"

#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_files_settle.h"
#include "app/kelq_ov_listpack.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_password.h"
#include "app/kelq_ov_state.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_errno_cause.h"
#include "base/kel_format.h"
#include "base/kel_owned.h"
#include "base/kel_string.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"

#include <QAction>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

#define INIT_LOC KEL_LOC_FN("kelqOV::init")

void showStartupErrors(const char *location)
{
    kelq_failed(location);
}

// A cause the user can act on, said as it is.
void showPlainProblem(const std::string &text)
{
    kelq_errorBox("%s", QString::fromStdString(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                            .toUtf8()
                            .constData());
}

bool set(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// The store of the bookings files' facts: the user's cache directory
// (XDG_CACHE_HOME, else ~/.cache), beside nothing of the data directory.
std::string factsStorePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (dir.isEmpty())
        return std::string();
    return QFile::encodeName(dir + QStringLiteral("/k.e.l. Rechenzentrum GmbH/Ovanta2-buchungen.facts"))
        .toStdString();
}

// Which folders a start named and left as they are, so that it names them
// once: beside the facts store, outside every data directory.
std::string namedStorePath()
{
    const std::string facts = factsStorePath();
    return facts.empty() ? std::string() : facts.substr(0, facts.rfind('/') + 1) + "Ovanta2-genannte-ordner";
}

} // namespace

void kelqOV::StateDeleter::operator()(kelqOVState *s) const
{
    delete s;
}

void kelqOV::initState()
{
    kelqOVStateArgs a;
    a.ovHome = args_.ovHome;
    a.datHome = args_.datHome;
    a.checkMode = args_.check;
    a.ewModus = args_.ew;
    a.ewFkn = args_.ewFkn;
    a.ewVon = args_.ewVon;
    a.ewBis = args_.ewBis;
    a.ewJahr = args_.ewJahr;
    a.factsStore = factsStorePath();
    state_.reset(new kelqOVState(std::move(a), kelqApp->errorStack()));
    kelqOVStateUi &ui = state_->ui();
    ui.errorDialog = [](const char *text) { kelqApp->errorDialog("%s", text); };
    ui.errorBox = [](const std::string &text) { kelq_errorBox("%s", text.c_str()); };
    ui.setCaption = [this](const QString &caption) { setWindowTitle(caption); };
}

void kelqOV::freeState()
{
    state_.reset();
}

// ---- hand-ons to the working state ----

int kelqOV::fkn() const { return state_->fkn(); }
int kelqOV::zrVon() const { return state_->zrVon(); }
int kelqOV::zrBis() const { return state_->zrBis(); }
int kelqOV::zrJahr() const { return state_->zrJahr(); }
void kelqOV::setZR(int fkn, int von, int bis, int jahr) { state_->setZR(fkn, von, bis, jahr); }
QString kelqOV::zrPath() const { return state_->zrPath(); }
const char *kelqOV::password() const { return state_->password().c_str(); }
ov_xml_user *kelqOV::user() const { return state_->user(); }
ov_xml_keyring *kelqOV::keyring() const { return state_->keyring(); }
ov_xml_key_firma *kelqOV::keyEntry() const { return state_->keyEntry(); }
f_xml_firma *kelqOV::firma() const { return state_->firma(); }
ov_xml_info *kelqOV::info() const { return state_->info(); }
ov_xml_config *kelqOV::config() const { return state_->config(); }
ov_xml_steuer *kelqOV::steuer() const { return state_->steuer(); }
ov_xml_kostenstellen *kelqOV::kostenstellen() const { return state_->kostenstellen(); }
ov_xml_std_text *kelqOV::stdText() const { return state_->stdText(); }
ov_xml_tv *kelqOV::stdTextUsage() const { return state_->stdTextUsage(); }
kelqOVKonten *kelqOV::konten() const { return state_->konten(); }
int kelqOV::checkIntegrity() { return state_->checkIntegrity(); }

void kelqOV::setWithoutDataLock(bool without)
{
    state_->setWithoutDataLock(without);
}
int kelqOV::createDefaultUser() { return state_->createDefaultUser(); }
int kelqOV::genCryptKey(kel_crypt_stream *cs, unsigned char key[16]) { return state_->genCryptKey(cs, key); }
int kelqOV::loadFirma(const char *file, const char *fkn, const char *zr) { return state_->loadFirma(file, fkn, zr); }
int kelqOV::loadInfo() { return state_->loadInfo(); }
int kelqOV::loadConfig() { return state_->loadConfig(); }
int kelqOV::loadSteuer() { return state_->loadSteuer(); }
int kelqOV::loadKostenstellen() { return state_->loadKostenstellen(); }
int kelqOV::loadStdText() { return state_->loadStdText(); }
void kelqOV::mergeStdTextUsage(bool build) { state_->mergeStdTextUsage(build); }
int kelqOV::zrCreate(int fkn, int von, int bis, int jahr)
{
    return kelq_ov_zrCreate(args_.datHome, fkn, von, bis, jahr, kelqApp->errorStack());
}
bool kelqOV::firmaExists(int fkn) const { return state_->firmaExists(fkn); }
bool kelqOV::zrExists(int fkn, const char *zr) const { return state_->zrExists(fkn, zr ? zr : ""); }
bool kelqOV::isFirmaUnused() const { return state_->isFirmaUnused(); }
bool kelqOV::isReadyForNewZR(int fkn) { return state_->isReadyForNewZR(fkn); }
bool kelqOV::isImported(int fkn) { return state_->isImported(fkn); }
int kelqOV::firmaCount() const { return kelq_ov_firmaCount(args_.datHome); }
int kelqOV::zrCount(int fkn) const { return kelq_ov_zrCount(args_.datHome, fkn); }
bool kelqOV::hasBuchungen() { return state_->hasBuchungen(); }
bool kelqOV::hasImportedBuchungen() { return state_->hasImportedBuchungen(); }
int kelqOV::countUncheckedBuchungen() { return state_->countUncheckedBuchungen(); }

void kelqOV::reloadKonten()
{
    if (state_->reloadKonten()) {
        updateMenus();
        return;
    }
    if (journal_) {
        journal_->activateWindow();
        journal_->raise();
    }
}

void kelqOV::editKonten(int konto)
{
    onEditKonten(konto);
}

// ---- password ----

int kelqOV::getPassword()
{
    kelqOVState &s = *state_;
    const int rc = s.readUser(KELQ_OV_DEFAULT_PASSWORD);
    if (rc == 1) {
        kelq_errPush("%s: ov_xml_user_read() fails", KEL_LOC_FN("kelqOV::getPassword"));
        return 1;
    }
    if ((s.user() && s.user()->NAME) || !s.wrongPassword())
        return 0;

    auto *form = new kelqOVPassword(this);
    if (!form->isOk()) {
        delete form;
        kelq_errPush("%s: new kelqOVPassword() fails", KEL_LOC_FN("kelqOV::getPassword"));
        return 1;
    }
    for (;;) {
        if (form->exec() != QDialog::Accepted) {
            delete form;
            return 2;
        }
        if (s.readUser(form->password()) == 1) {
            kelq_errPush("%s: ov_xml_user_read() fails", KEL_LOC_FN("kelqOV::getPassword"));
            delete form;
            return 1;
        }
        if (s.user() && s.user()->KEYRING_KEY) {
            s.setPassword(form->password());
            form->close();
            delete form;
            return 0;
        }
        kelq_errorBox("Falsches Kennwort");
    }
}

bool kelqOV::passwordOk(const char *password)
{
    kelqOVState &s = *state_;
    if (s.readUser(password ? password : "") == 1) {
        kelq_errPush("%s: ov_xml_user_read() fails", KEL_LOC_FN("kelqOV::passwordOk"));
        showStartupErrors(KEL_LOC_FN("kelqOV::passwordOk"));
        return false;
    }
    if (s.user() && s.user()->KEYRING_KEY) {
        s.dropUser();
        return true;
    }
    return false;
}

void kelqOV::onChangePassword()
{
    auto *form = new kelqOVChangePswd(this);
    if (!form->isOk()) {
        delete form;
        kelq_errPush("%s: new kelqOVPassword() fails", KEL_LOC_FN("kelqOV::onChangePassword"));
        showStartupErrors(KEL_LOC_FN("kelqOV::onChangePassword"));
        return;
    }
    if (form->exec() == QDialog::Accepted) {
        kelqOVState &s = *state_;
        if (!s.user()) {
            kelq_errPush("%s: ov_xml_user_write() fails", KEL_LOC_FN("kelqOV::onChangePassword"));
            showStartupErrors(KEL_LOC_FN("kelqOV::onChangePassword"));
        } else if (ov_xml_user_write(s.user(), s.userPath(), form->newPassword().c_str(), kelqApp->errorStack())) {
            // One safe write: a failed one leaves the old file.
            kelq_errPush("%s: ov_xml_user_write() fails", KEL_LOC_FN("kelqOV::onChangePassword"));
            kelq_ovTellNotChanged("Das Kennwort wurde nicht geändert", "es gilt weiter das bisherige Kennwort", true);
        } else {
            s.setPassword(form->newPassword());
            // The old file holds the keyring's key under the old password:
            // where it outlived the change under its second name, the user
            // is told where it is.
            if (const std::optional<kel_atomic_left> left = kel_atomic_file_left_behind(s.userPath()))
                kelq_warningBox("%s", QString::fromStdString("Das Kennwort wurde geändert, aber die alte Datei " +
                                                             left->path +
                                                             ", die noch mit dem bisherigen Kennwort geöffnet "
                                                             "werden kann, wurde nicht entfernt, weil " +
                                                             kel_errno_cause(left->err) +
                                                             "; Ovanta entfernt sie beim nächsten Speichern und "
                                                             "beim nächsten Start.")
                                          .toHtmlEscaped()
                                          .toUtf8()
                                          .constData());
        }
    }
    form->close();
    delete form;
    if (journal_) {
        journal_->activateWindow();
        journal_->raise();
    }
}

void kelqOV::onDatenImport()
{
    if (kelq_ovNeighbours().onDatenImportI(*this, nullptr)) {
        kelq_errPush("%s: onDatenImportI() fails", KEL_LOC_FN("kelqOV::onDatenImport"));
        showStartupErrors(KEL_LOC_FN("kelqOV::onDatenImport"));
    }
}

// ---- start-up sequence ----

void kelqOV::stopWithoutCompany()
{
    state_->clearCompany();
    setNoCompanyMenus();
}

bool kelqOV::openCommandLineFile()
{
    if (!args_.file || args_.file->empty() || !state_->keyring())
        return true;
    if (refuseReadOnly()) {
        dropCommandLineFile();
        return true;
    }
    const std::string file = *args_.file;
    kelqOVListpack pack;
    const int rc = kelq_ov_readListpack(file, &pack);
    bool goOn = true;
    if (rc < 0) {
        kelq_errPush("%s: %s; %s", INIT_LOC, file.c_str(), kel_errno_text("fopen()").c_str());
        showStartupErrors(INIT_LOC);
    } else if (rc == 1) {
        onDatenImport();
    } else if (const ov_xml_key_firma *entry =
                   ov_xml_keyring_find(state_->keyring(), static_cast<int>(kel_atoll(pack.fkn.c_str())))) {
        kelqOVNeighbours &n = kelq_ovNeighbours();
        const int seq = n.filesSave(*this, file, args_.datHome, entry->DATA_KEY.value_or(""));
        if (seq == -2) {
            kelq_errorBox("Die Datei kann nicht entschlüsselt werden, da die Datei möglicherweise keine OV2 Datei ist");
        } else if (seq == KELQ_OV_PACK_REFUSED) {
            // The filing has said why; the start goes on without the pack.
        } else if (seq < 0) {
            kelq_errPush("%s: filesSave() fails", INIT_LOC);
            showStartupErrors(INIT_LOC);
        } else if (n.listen(*this, static_cast<int>(kel_atoll(pack.fkn.c_str())), pack.zrLabel.c_str(), seq)) {
            kelq_errPush("%s: new kelqOVListen() fails", INIT_LOC);
            showStartupErrors(INIT_LOC);
            goOn = false;
        }
    } else {
        kelq_errorBox("Kein OV2 Schlüssel für die FKN %s gefunden", pack.fkn.c_str());
    }
    dropCommandLineFile();
    return goOn;
}

namespace {

// What killed runs left, said once: the sentences, then what stays.
void tellKilledRuns(const std::string &told, const kel_owned_report &left)
{
    if (!told.empty())
        kelq_infoBox("%s", kelq_textWithDetails(told, std::string()).c_str());
    if (!left.empty()) {
        const QString text = QString::fromStdString(kel_owned_report_text(left))
                                 .toHtmlEscaped()
                                 .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        kelq_warningBox("%s", text.toUtf8().constData());
    }
}

// Whether told names the folder that why (a sentence of the start's
// choice) names.
bool kelq_ovNamedAlready(const std::string &told, const std::string &why)
{
    const size_t at = why.find("/spool/");
    if (at == std::string::npos)
        return false;
    const size_t from = why.rfind(' ', at) + 1;
    const size_t end = why.find(' ', at);
    return told.find(why.substr(from, end - from)) != std::string::npos;
}

} // namespace

std::string kelqOV::settleKilledChanges(kelqOVKilledChanges killed, bool *waiting)
{
    kelqOVState &s = *state_;
    kelqOVStartSettled settled;
    kel_el_estack *quiet = kel_err_new();
    // What could not be put right stays as it is for the next start; the
    // sentences say what was.
    if (kelq_ovSettleByFiles(s.datHome(), *s.keyring(), std::move(killed), namedStorePath(), &settled, quiet)) {
        kel_err_push(quiet, -1, "%s: kelq_ovSettleByFiles() fails", INIT_LOC);
        kel_err_print(quiet, stderr);
    }
    kel_err_free(quiet);
    *waiting = settled.waiting;
    tellKilledRuns(settled.told, settled.left);
    ov_xml_user *user = s.user();
    if (!user)
        return settled.told;
    // The company the sentences name is the one that opens; a company
    // whose deletion they told is not said again to be gone.
    if (settled.open) {
        const std::string fkn = kel_format("%06d", settled.open);
        if (!settled.openZr.empty())
            user->LAST_ZR = settled.openZr;
        else if (user->LAST_FKN != fkn)
            user->LAST_ZR.reset();
        user->LAST_FKN = fkn;
    } else if (user->LAST_FKN && std::find(settled.deleted.begin(), settled.deleted.end(),
                                           static_cast<int>(kel_atoll(user->LAST_FKN->c_str()))) !=
                                     settled.deleted.end()) {
        user->LAST_FKN.reset();
        user->LAST_ZR.reset();
    }
    return settled.told;
}

void kelqOV::init()
{
    kelqOVState &s = *state_;
    kelqOVNeighbours &n = kelq_ovNeighbours();
    const bool ew = args_.ew != 0;
    // What the clean-up before the window settled of killed runs: finished
    // by the keyring once it is open, else told as the records left it.
    kelqOVKilledChanges killed = kelq_ovTakeKilledChanges(s.datHome());
    auto tellUnread = [&] { tellKilledRuns(kelq_ovKilledChangesText(killed), killed.left); };

    if (s.checkIntegrity()) {
        tellUnread();
        if (!s.plainProblem().empty())
            showPlainProblem(s.plainProblem());
        else
            showStartupErrors(INIT_LOC);
        completeWithFailure();
        return;
    }
    // The EW-Modus is there to write (the export import, a new period, the
    // count and evaluation files at the end): where it cannot, it does not
    // start, and says so.
    if (ew) {
        if (std::optional<kelqOVUnwritable> u = s.readOnly() ? s.readOnlyCause() : s.unwritableEwFolder()) {
            tellUnread();
            showUnwritable(kelq_ov_ewUnwritableText(s.datHome(), *u));
            completeWithFailure();
            return;
        }
    } else if (s.readOnly()) {
        showReadOnly();
    }
    switch (getPassword()) {
    case 0:
        break;
    case 2:
        tellUnread();
        complete();
        return;
    default:
        showStartupErrors(INIT_LOC);
        tellUnread();
        completeWithFailure();
        return;
    }
    // Without the data directory's lock another start may be using what an
    // update left: it stays for a start that holds the lock.
    if (!ew && !s.readOnly() && !s.withoutDataLock() && n.ovUpdateCleanup(*this)) {
        kelq_errPush("%s: ovUpdateCleanup() fails", INIT_LOC);
        showStartupErrors(INIT_LOC);
    }
    s.createKonten();
    if (!s.user() || !s.user()->KEYRING_KEY) {
        kelq_errPush("%s: KEYRING_KEY fehlt in %s", INIT_LOC, s.userPath().c_str());
        showStartupErrors(INIT_LOC);
        tellUnread();
        completeWithFailure();
        return;
    }
    if (s.openKeyring()) {
        showStartupErrors(INIT_LOC);
        tellUnread();
        completeWithFailure();
        return;
    }
    // What killed changes left is put right by the keyring, before anything
    // reads a company through it.
    std::string told;
    bool waiting = false;
    if (!ew && !s.readOnly() && s.keyring())
        told = settleKilledChanges(std::move(killed), &waiting);
    else
        tellUnread();
    if (!ew) {
        const int repaired = s.repairKeyring();
        if (repaired) {
            showStartupErrors(INIT_LOC);
            if (repaired == 2)
                completeWithFailure();
            else
                stopWithoutCompany();
            return;
        }
    }
    if (ew && n.loadExports(*this)) {
        kelq_errPush("%s: loadExports() fails", INIT_LOC);
        showStartupErrors(INIT_LOC);
        stopWithoutCompany();
        return;
    }

    // Steps that fail from here on report at the end, after the menus.
    bool failed = false;
    if (s.loadFirma(nullptr, nullptr, nullptr)) {
        kelq_errPush("%s: loadFirma() fails", INIT_LOC);
        failed = true;
    }
    // The company last open that could not be opened, said once: the one
    // opened instead is remembered from now on.
    // What the sentences about killed changes named already is not said
    // again.
    if (const std::string why = s.takeChoiceNote(); !why.empty() && !kelq_ovNamedAlready(told, why))
        kelq_infoBox("%s", kelq_textWithDetails(why, std::string()).c_str());
    if (!failed && !s.firma() && !s.readOnly() && !s.choiceUnreadable() && !waiting) {
        // The form opens over a window that has no company yet: its menus and
        // tool buttons offer only what works without one, as after
        // "Abbrechen". A company made in the form sets them anew.
        setNoCompanyMenus();
        const int mark = kelq_errPending();
        onNewFirma();
        if (kelq_errPending() > mark) {
            kelq_errPush("%s: onNewFirma() fails", INIT_LOC);
            failed = true;
        }
    }
    if (!failed && !s.firma()) {
        stopWithoutCompany();
        return;
    }
    if (!failed) {
        if (ew && kelq_ov_ewZrIsNewer(s.ewJahr(), s.ewVon(), s.ewBis(), s.zrJahr(), s.zrVon(), s.zrBis()))
            onNewZR();
        if (s.loadInfo()) {
            kelq_errPush("%s: loadInfo() fails", INIT_LOC);
            failed = true;
        }
    }
    // A company whose folders cannot be written is said once here, under
    // its caption.
    if (!failed && !s.readOnly())
        refuseReadOnlyCompany();
    if (!failed) {
        if (s.loadConfig()) {
            kelq_errPush("%s: loadConfig() fails", INIT_LOC);
            failed = true;
        } else if (s.loadSteuer()) {
            kelq_errPush("%s: loadSteuer() fails", INIT_LOC);
            failed = true;
        } else if (s.loadStdText()) {
            kelq_errPush("%s: loadStdText() fails", INIT_LOC);
            failed = true;
        } else {
            s.mergeStdTextUsage(s.fkn() != 0);
        }
    }
    if (failed) {
        // A file of the start that does not read leaves no company open:
        // nothing half loaded can be worked on and saved over good files, and
        // the user can choose another company or restore a backup.
        s.clearCompany();
    }
    // The temporary directory belongs to no company: the checks below need
    // it also after a failure.
    std::string tmpProblem;
    if (s.cleanTmp()) {
        failed = true;
        tmpProblem = s.plainProblem();
    }
    else if (!failed && !s.readOnly() && s.config() && set(s.config()->NOTE_AUTO_START))
        onNotes();

    updateMenus();
    saveMenuState(false);

    if (!openCommandLineFile())
        return;
    if (kelq_errPending() > 0)
        showStartupErrors(INIT_LOC);
    if (!tmpProblem.empty())
        showPlainProblem(tmpProblem);
    // Both checks may file what they fetch: not into a directory open for
    // reading only.
    if (s.config() && s.config()->TRANSART == std::string("Direktübertragung")) {
        docState().found = 0;
        docState().firmaIndex = 0;
        if (!ew && !s.readOnly())
            docCheck();
    }
    // Without settings only when there is no settings file: one that was not
    // read (damaged, or a step before it failed) may have switched it off.
    const bool noSettings = !s.config() && !kelq_ov_isFile(kel_dd_path(s.datHome(), KEL_DD_ETC, KEL_DD_CONFIG));
    if ((noSettings || (s.config() && set(s.config()->AUTO_UPDATE))) && !ew && !s.readOnly())
        ovUpdate(true);
    if (ew && args_.check)
        item(kelqOVItem::Beenden)->setEnabled(s.countUncheckedBuchungen() <= 0);
}
