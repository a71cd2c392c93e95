// The main window's slots that rename or remove what exists: period edit,
// customer-number change and company deletion. A rename never replaces an
// existing directory, and a failure half-way undoes the steps done, so no
// period names other months than its directory and no company is split
// across two numbers. Not creation (kelq_ov_firma_new, kelq_ov_newzr).

#include "app/kelq_ov.h"

#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_dir_rename.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_fkn_edit.h"
#include "app/kelq_ov_module.h"
#include "app/kelq_ov_notes.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_change.h"
#include "app/kelq_ov_zr_check.h"
#include "app/kelq_ov_zr_edit.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_notes.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

#define ZR_EDIT_LOC KEL_LOC_FN("kelqOV::onZREdit")
#define FKN_EDIT_LOC KEL_LOC_FN("kelqOV::onFKNEdit")
#define DELETE_LOC KEL_LOC_FN("kelqOV::onDeleteFirma")

void showErrors(const char *location)
{
    kelq_failed(location);
}

bool exists(const std::string &path)
{
    struct stat sb;
    return ::lstat(path.c_str(), &sb) == 0;
}

// The period or company the window showed before a change, reloaded when
// the change is taken back. The user file's LAST_FKN/LAST_ZR follow.
struct OpenPeriod {
    int fkn, von, bis, jahr;

    static OpenPeriod of(const kelqOV &ov) { return {ov.fkn(), ov.zrVon(), ov.zrBis(), ov.zrJahr()}; }

    void reload(kelqOV &ov, const char *loc) const
    {
        const std::string dir = kelq_ov_zrDir(ov.datHome(), fkn, jahr, von, bis);
        ov.setZR(fkn, von, bis, jahr);
        if (ov.loadFirma((dir + "/" + KEL_DD_FIRMA).c_str(), kel_format("%06d", fkn).c_str(),
                         kelq_ov_periodName(jahr, von, bis).c_str())) {
            kelq_errPush("%s: loadFirma() fails", loc);
            return;
        }
        if (ov.loadInfo())
            kelq_errPush("%s: loadInfo() fails", loc);
    }
};

// The user file names the window's company and period, so a change rewrites
// it when it loads the moved company and again when it loads the old one
// back: taken back, the change leaves the file's exact old bytes (the same
// choice the window holds then).
class UserFileKeep {
public:
    explicit UserFileKeep(const std::string &path) { had_ = kelq_ov_copyFile(path, &copy_, nullptr) == 0; }
    void putBack(const char *loc) const
    {
        if (!had_)
            return;
        kel_el_estack *st = kelqApp->errorStack();
        kelqOVFileCopy now;
        if (kelq_ov_copyFile(copy_.path, &now, nullptr) == 0 && now.bytes == copy_.bytes)
            return;
        if (kelq_ov_restoreFile(copy_, st))
            kelq_errPush("%s: kel_write_file_atomic() fails", loc);
    }

private:
    kelqOVFileCopy copy_;
    bool had_ = false;
};

// Writes a file of a change through write(path, writer): a plain write, or
// one recorded in the change's run record.
using kelqOVWriteFn =
    std::function<int(const std::string &path, const std::function<int(const kel_atomic_before_rename &)> &writer)>;

// Rewrites notes.xml and config.xml with company oldFkn's notes and module
// entries moved to newFkn (NULL: dropped), each through write. Files
// without such entries are left alone. 0, or 1 after pushing what failed.
int retargetCompany(const std::string &datHome, int oldFkn, const std::string *newFkn, const kelqOVWriteFn &write,
                    const char *loc)
{
    kel_el_estack *st = kelqApp->errorStack();
    const std::string notesPath = kel_dd_path(datHome, KEL_DD_ETC, OV_NOTES_FILE);
    if (exists(notesPath)) {
        auto notes = ov_xml_notes_read(notesPath, st);
        if (!notes) {
            kelq_errPush("%s: ov_xml_notes_read() fails", loc);
            return 1;
        }
        if (kelq_ovRenumberNotes(*notes, oldFkn, newFkn) &&
            write(notesPath, [&](const kel_atomic_before_rename &ready) {
                return ov_xml_notes_write(notes.get(), notesPath, st, ready);
            })) {
            kelq_errPush("%s: ov_xml_notes_write() fails", loc);
            return 1;
        }
    }
    const std::string configPath = kel_dd_path(datHome, KEL_DD_ETC, KEL_DD_CONFIG);
    if (exists(configPath)) {
        auto config = ov_xml_config_read(configPath, st);
        if (!config) {
            kelq_errPush("%s: ov_xml_config_read() fails", loc);
            return 1;
        }
        if (kelq_ovRenumberModules(*config, oldFkn, newFkn) &&
            write(configPath, [&](const kel_atomic_before_rename &ready) {
                return ov_xml_config_write(config.get(), configPath, st, ready);
            })) {
            kelq_errPush("%s: ov_xml_config_write() fails", loc);
            return 1;
        }
    }
    return 0;
}

// A new name that is taken, even by an empty folder, fails before the
// change writes its record: a rename never replaces anything. True after
// pushing the rename's message.
bool nameTaken(const std::string &from, const std::string &to, const char *loc)
{
    struct stat sb;
    if (::lstat(to.c_str(), &sb) != 0)
        return false;
    errno = EEXIST;
    const std::string why = kel_errno_text("rename()");
    kelq_errPush("%s: %s; %s; %s", KEL_LOC, from.c_str(), to.c_str(), why.c_str());
    kelq_errPush("%s: kel_rename() fails", loc);
    return true;
}

// Renames the period directory and rewrites its state file, with the user
// file naming the renamed period, under the change's run record: a failure
// here, or a kill (settled at the next start), leaves the period under its
// old name with its old months, or under the new name with the new ones.
// 0, or 1 with everything as before (*whole false when something could not
// be taken back now: the record stays for the next start).
int renamePeriod(kelqOV &ov, int von, int bis, int jahr, const char *loc, bool *whole)
{
    kel_el_estack *st = kelqApp->errorStack();
    kelqOVState &s = ov.state();
    const OpenPeriod old = OpenPeriod::of(ov);
    const std::string oldKey = kelq_ov_periodName(old.jahr, old.von, old.bis);
    const std::string newKey = kelq_ov_periodName(jahr, von, bis);
    const std::string oldDir = kelq_ov_zrDir(ov.datHome(), old.fkn, old.jahr, old.von, old.bis);
    const std::string newDir = kelq_ov_zrDir(ov.datHome(), old.fkn, jahr, von, bis);
    const kel_xml2_str lastZr = s.user() ? s.user()->LAST_ZR : kel_xml2_str();
    kelqOVChangeRun run(ov.datHome(), {KELQ_OV_CHANGE_ZR, kel_format("%06d", old.fkn), oldKey, newKey});
    kel_run_record &record = run.record();
    bool windowChanged = false;
    auto fail = [&] {
        *whole = run.undo(st);
        if (s.user())
            s.user()->LAST_ZR = lastZr;
        if (windowChanged)
            old.reload(ov, loc);
        return 1;
    };
    if (nameTaken(oldDir, newDir, loc))
        return 1;
    if (run.begin(st) || record.move(oldDir, newDir, st) || record.write(st) || record.moveNow(st)) {
        kelq_errPush("%s: kel_rename() fails", loc);
        return fail();
    }

    // The months as entered: a one-month period keeps its month as the
    // last one, although its directory name says 00.
    const std::string infoPath = newDir + "/" + KEL_DD_INFO;
    auto info = ov_xml_info_read(infoPath, s.dataKey(), st);
    if (!info) {
        kelq_errPush("%s: ov_xml_info_read() fails", loc);
        return fail();
    }
    info->ZR_JAHR = kel_format("%d", jahr);
    info->ZR_VON = kel_format("%d", von);
    info->ZR_BIS = kel_format("%d", bis);
    if (record.rewrite(
            infoPath,
            [&](const kel_atomic_before_rename &ready) {
                return ov_xml_info_write(info.get(), infoPath, s.dataKey(), st, ready);
            },
            st)) {
        kelq_errPush("%s: new ov_xml_info_write() fails", loc);
        return fail();
    }
    // The user file names the renamed period before the change is decided,
    // so that no start looks for the old name.
    if (s.user() && !s.ewModus()) {
        s.user()->LAST_ZR = newKey;
        if (record.rewrite(
                s.userPath(), [&](const kel_atomic_before_rename &ready) { return s.writeUser(ready); }, st)) {
            kelq_errPush("%s: ov_xml_user_write() fails", loc);
            return fail();
        }
    }
    if (record.decide(st)) {
        kelq_errPush("%s: kel_run_record::decide() fails", loc);
        return fail();
    }

    windowChanged = true;
    ov.setZR(old.fkn, von, bis, jahr);
    if (ov.loadFirma((newDir + "/" + KEL_DD_FIRMA).c_str(), kel_format("%06d", old.fkn).c_str(), newKey.c_str())) {
        kelq_errPush("%s: loadFirma() fails", loc);
        return fail();
    }
    if (ov.loadInfo()) {
        kelq_errPush("%s: loadInfo() fails", loc);
        return fail();
    }
    run.finishTold(st);
    return 0;
}

// Moves the current company to the number newFkn: directory, the number in
// every period's info.xml and firma.xml, its notes and module switches, the
// user file's last company, then the keyring entries of the old number's
// value, which decide the change, then the window. All under the change's
// run record: a failure here, or a kill (settled at the next start),
// leaves the company whole under one number. 0, or 1 with every step done
// taken back (*whole false when something could not be taken back now: the
// record stays for the next start).
int moveCompany(kelqOV &ov, int newFkn, const char *loc, bool *whole)
{
    kel_el_estack *st = kelqApp->errorStack();
    kelqOVState &s = ov.state();
    if (!s.keyring() || !s.user() || !s.user()->KEYRING_KEY) {
        kelq_errPush("%s: keyring not loaded", loc);
        return 1;
    }
    const OpenPeriod old = OpenPeriod::of(ov);
    const std::string oldText = kel_format("%06d", old.fkn);
    const std::string newText = kel_format("%06d", newFkn);
    const std::string oldDir = kelq_ov_firmaDir(ov.datHome(), old.fkn);
    const std::string newDir = kelq_ov_firmaDir(ov.datHome(), newFkn);
    const std::string ringPath = s.keyringPath();
    const char *dataKey = s.dataKey();
    const kel_xml2_str lastFkn = s.user()->LAST_FKN;
    kelqOVChangeRun run(ov.datHome(), {KELQ_OV_CHANGE_FKN, oldText, newText});
    kel_run_record &record = run.record();

    // Every entry of the old number's value, "4711" as well as "004711":
    // one left behind would keep the company's key under the old number.
    std::vector<std::pair<ov_xml_key_firma *, kel_xml2_str>> renamed;
    bool windowChanged = false;
    auto fail = [&] {
        for (const auto &[entry, text] : renamed)
            entry->FKN = text;
        *whole = run.undo(st);
        s.user()->LAST_FKN = lastFkn;
        if (windowChanged)
            old.reload(ov, loc);
        return 1;
    };

    if (nameTaken(oldDir, newDir, loc))
        return 1;
    // The directory first: from here on no other company can take the new
    // number.
    // The keyring is declared with the first write: a changed keyring that
    // is not the one this change wrote is then never taken for its end.
    if (run.begin(st) || record.commitFile(ringPath, st) || record.replace(ringPath, st) ||
        record.move(oldDir, newDir, st) || record.write(st) || record.moveNow(st)) {
        kelq_errPush("%s: kel_rename() fails", loc);
        return fail();
    }

    // What is rewritten, each file's bytes in the record before the first
    // of them changes.
    const std::vector<std::string> periods = kelq_ov_zrDirs(ov.datHome(), newFkn);
    for (const std::string &zr : periods)
        for (const char *file : {KEL_DD_INFO, KEL_DD_FIRMA})
            if (record.replace(newDir + "/" + zr + "/" + file, st)) {
                kelq_errPush("%s: kel_run_record::replace() fails", loc);
                return fail();
            }
    if (record.replace(s.userPath(), st) || record.write(st)) {
        kelq_errPush("%s: kel_run_record::write() fails", loc);
        return fail();
    }
    for (const std::string &zr : periods) {
        const std::string infoPath = kel_format("%s/%s/%s", newDir.c_str(), zr.c_str(), KEL_DD_INFO);
        auto info = ov_xml_info_read(infoPath, dataKey, st);
        if (!info) {
            kelq_errPush("%s: ov_xml_info_read() fails", loc);
            return fail();
        }
        info->FKN = newText;
        if (record.rewrite(
                infoPath,
                [&](const kel_atomic_before_rename &ready) {
                    return ov_xml_info_write(info.get(), infoPath, dataKey, st, ready);
                },
                st)) {
            kelq_errPush("%s: new ov_xml_info_write() fails", loc);
            return fail();
        }
        const std::string firmaPath = kel_format("%s/%s/%s", newDir.c_str(), zr.c_str(), KEL_DD_FIRMA);
        auto firma = ov_xml_firma_read(firmaPath, dataKey, st);
        if (!firma || !firma->FIRMA) {
            kelq_errPush("%s: ov_xml_firma_read() fails", loc);
            return fail();
        }
        firma->FIRMA->FKN = newText;
        if (record.rewrite(
                firmaPath,
                [&](const kel_atomic_before_rename &ready) {
                    return ov_xml_firma_write(firma.get(), firmaPath, dataKey, st, ready);
                },
                st)) {
            kelq_errPush("%s: new ov_xml_firma_write() fails", loc);
            return fail();
        }
    }
    // The company's notes and module switches go with it: a company made
    // later under the old number inherits neither.
    auto recorded = [&](const std::string &path, const std::function<int(const kel_atomic_before_rename &)> &writer) {
        return record.rewrite(path, writer, st);
    };
    if (retargetCompany(ov.datHome(), old.fkn, &newText, recorded, loc))
        return fail();
    // So that a start after the change opens the company under its new
    // number rather than another one.
    s.user()->LAST_FKN = newText;
    if (record.rewrite(
            s.userPath(), [&](const kel_atomic_before_rename &ready) { return s.writeUser(ready); }, st)) {
        kelq_errPush("%s: ov_xml_user_write() fails", loc);
        return fail();
    }

    for (auto &e : s.keyring()->FIRMA_LIST) {
        if (e->FKN && kel_atoll(e->FKN->c_str()) == old.fkn) {
            renamed.emplace_back(e.get(), e->FKN);
            e->FKN = newText;
        }
    }
    // The keyring decides: once it names the new number, the change stands.
    if (record.rewrite(
            ringPath,
            [&](const kel_atomic_before_rename &ready) {
                return ov_xml_keyring_write(s.keyring(), ringPath, s.user()->KEYRING_KEY->c_str(), st, ready);
            },
            st)) {
        kelq_errPush("%s: ov_xml_keyring_write() fails", loc);
        return fail();
    }

    windowChanged = true;
    ov.setZR(newFkn, old.von, old.bis, old.jahr);
    const std::string zr = kelq_ov_periodName(old.jahr, old.von, old.bis);
    if (ov.loadFirma((newDir + "/" + zr + "/" + KEL_DD_FIRMA).c_str(), newText.c_str(), zr.c_str())) {
        kelq_errPush("%s: loadFirma() fails", loc);
        return fail();
    }
    if (ov.loadInfo()) {
        kelq_errPush("%s: loadInfo() fails", loc);
        return fail();
    }
    if (ov_xml_config *config = s.config())
        kelq_ovRenumberModules(*config, old.fkn, &newText);
    run.finishTold(st);
    return 0;
}

// Deletes company f: its folders below spool and archiv, its keyring
// entries, then its notes and module switches. Nothing is removed before
// the keyring no longer names the company: the folders are first moved
// aside under a run record whose commit file is the keyring, so that a
// failure before the keyring is written, or a kill (settled at the next
// start), brings them back byte for byte, and after it they go by the
// record's proof. 0: deleted; 1: not deleted, every file as it was (or, when
// even moving back failed, the record left for the next start); 2: deleted,
// but a step after that failed, which *after says. Messages pushed for 1
// and 2; *whole false when a failed deletion could not be taken back whole
// now.
int deleteCompany(kelqOVState &s, const std::string &datHome, int f, const char *loc, bool *whole,
                  kelqFailedWords *after)
{
    kel_el_estack *st = kelqApp->errorStack();
    const std::string ringPath = s.keyringPath();
    const char *key = s.user() && s.user()->KEYRING_KEY ? s.user()->KEYRING_KEY->c_str() : nullptr;
    // The keyring as it is on disk, without every entry of the company's
    // number, built before anything moves. Without a keyring file none is
    // made: the record itself then says when the deletion is decided.
    const bool hasRing = exists(ringPath);
    auto kept = ov_xml_keyring_new();
    if (hasRing) {
        auto ring = ov_xml_keyring_read(ringPath, key, st);
        if (!ring) {
            kelq_errPush("%s: ov_xml_keyring_read() fails", loc);
            return 1;
        }
        for (const auto &e : ring->FIRMA_LIST) {
            if (e->FKN && kel_atoll(e->FKN->c_str()) == f)
                continue;
            kept->FIRMA_LIST.push_back(std::make_unique<ov_xml_key_firma>(*e));
        }
    }

    const std::string number = kel_format("%06d", f);
    const std::string spool = kelq_ov_firmaDir(datHome, f);
    const std::string archiv = kel_dd_path(datHome, KEL_DD_ARCHIV, number);
    // A deletion that could not finish before is settled first: a new record
    // must not take the place of one that still names trees.
    if (kel_run_record_recover(datHome, KEL_DELETE_RECORD, st)) {
        kelq_errPush("%s: %s; kel_rmdir() fails", loc, spool.c_str());
        return 1;
    }
    // Only a folder known not to be there is left out: one that cannot be
    // looked at fails the deletion rather than outliving it.
    auto absent = [](const std::string &path) {
        struct stat sb;
        return ::lstat(path.c_str(), &sb) != 0 && errno == ENOENT;
    };
    kel_run_record record(datHome, KEL_DELETE_RECORD);
    if (record.note({KELQ_OV_CHANGE_DELETE, number}, st) || record.commitFile(ringPath, st) ||
        (!absent(spool) && record.aside(spool, kel_dd_path(datHome, KEL_DD_SPOOL, kel_run_record_staging_name(number)), st)) ||
        (!absent(archiv) && record.aside(archiv, kel_dd_path(datHome, KEL_DD_ARCHIV, kel_run_record_staging_name(number)), st)) ||
        record.write(st)) {
        kelq_errPush("%s: %s; kel_rmdir() fails", loc, spool.c_str());
        return 1;
    }
    auto undo = [&] {
        kel_owned_report left;
        if (record.undo(&left, st)) {
            kelq_errPush("%s: kel_run_record::undo() fails", loc);
            *whole = false;
        }
        for (const auto &e : left.entries) {
            kelq_errPush("%s: %s; not moved back, it is not as it was moved aside", loc, e.path.c_str());
            *whole = false;
        }
        return 1;
    };
    if (record.moveAside(st)) {
        kelq_errPush("%s: %s; kel_rmdir() fails", loc, spool.c_str());
        return undo();
    }
    if (hasRing ? ov_xml_keyring_write(kept.get(), ringPath, key, st) != 0 : record.decide(st) != 0) {
        kelq_errPush("%s: ov_xml_keyring_write() fails", loc);
        return undo();
    }

    // Deleted: what follows only tidies up.
    const std::string gone = kel_format("Die Firma %d ist gelöscht", f);
    int rc = 0;
    kel_owned_report left;
    if (record.complete(&left, st)) {
        kelq_errPush("%s: %s; kel_rmdir() fails", loc, spool.c_str());
        // The record stays: the next start removes the rest by its list.
        *after = {gone + ", aber ihre Ordner wurden nicht ganz entfernt", "den Rest entfernt Ovanta beim nächsten Start"};
        rc = 2;
    }
    for (const auto &e : left.entries) {
        kelq_errPush("%s: %s; kel_rmdir() fails", loc, e.path.c_str());
        if (!rc)
            *after = {gone + ", aber nicht alles in ihren Ordnern war von Ovanta",
                      "was nicht von Ovanta war, liegt weiter im Datenverzeichnis"};
        rc = 2;
    }
    // Its notes and module switches go with it.
    if (retargetCompany(
            datHome, f, nullptr,
            [](const std::string &, const std::function<int(const kel_atomic_before_rename &)> &write) {
                return write(nullptr);
            },
            loc)) {
        if (!rc)
            *after = {gone + ", aber ihre Notizen und Moduleinstellungen wurden nicht entfernt",
                      "sie stehen weiter in den Notizen und Einstellungen"};
        rc = 2;
    }
    return rc;
}

} // namespace

void kelqOV::onZREdit()
{
    auto *form = new kelqOVZREdit(this, fkn(), zrJahr(), zrVon(), zrBis());
    if (!form->isOk()) {
        delete form;
        kelq_errPush("%s: new kelqOVZREdit() fails", ZR_EDIT_LOC);
        showErrors(ZR_EDIT_LOC);
        return;
    }
    // A rename that fails leaves the period as it was and opens the form
    // again with what was typed, until it is done or given up.
    while (form->exec() == QDialog::Accepted) {
        const int von = kelq_ovReadInt(form->vonField()->fieldVal().toStdString());
        const int bis = kelq_ovReadInt(form->bisField()->fieldVal().toStdString());
        const int jahr = kelq_ovReadInt(form->jahrField()->fieldVal().toStdString());
        // The directory name is the period: "01" to "01" and "01" alone are
        // one period, and nothing is renamed onto itself.
        const bool same = kelq_ov_periodName(jahr, von, bis) == kelq_ov_periodName(zrJahr(), zrVon(), zrBis());
        if (same)
            break;
        const UserFileKeep user(state_->userPath());
        bool whole = true;
        const std::string oldKey = kelq_ov_periodName(zrJahr(), zrVon(), zrBis());
        if (!renamePeriod(*this, von, bis, jahr, ZR_EDIT_LOC, &whole))
            break;
        user.putBack(ZR_EDIT_LOC);
        kelq_ovTellNotChanged(kel_format("Der Buchungszeitraum %s der Firma %d wurde nicht in %s geändert",
                                         kelq_ovZRLabel(oldKey).c_str(), fkn(),
                                         kelq_ovZRLabel(kelq_ov_periodName(jahr, von, bis)).c_str()),
                              "er ist unverändert erhalten", whole);
    }
    form->close();
    delete form;
    updateMenus();
}

void kelqOV::onFKNEdit()
{
    auto *form = new kelqOVFKNEdit(this, fkn());
    if (!form->isOk()) {
        delete form;
        kelq_errPush("%s: new kelqOVFKNEdit() fails", FKN_EDIT_LOC);
        showErrors(FKN_EDIT_LOC);
        return;
    }
    // A move that fails leaves the company as it was and opens the form
    // again with the new number, until it is done or given up.
    while (form->exec() == QDialog::Accepted) {
        const UserFileKeep user(state_->userPath());
        bool whole = true;
        const int newFkn = kelq_ovReadInt(form->newField()->fieldVal().toStdString());
        if (!moveCompany(*this, newFkn, FKN_EDIT_LOC, &whole))
            break;
        user.putBack(FKN_EDIT_LOC);
        kelq_ovTellNotChanged(kel_format("Die FKN der Firma %d wurde nicht in %d geändert", fkn(), newFkn),
                              "ihre Daten sind unverändert erhalten", whole);
    }
    form->close();
    delete form;
    updateMenus();
}

void kelqOV::onDeleteFirma()
{
    const int f = fkn();
    if (kelq_askBox(nullptr, "&Nein", "&Ja, Löschen", 1, "Firma %d löschen - alle Daten gehen verloren?", f) !=
        KELQ_ASK_B3)
        return;
    kelqOVState &s = *state_;
    bool whole = true;
    kelqFailedWords after;
    const int rc = deleteCompany(s, datHome(), f, DELETE_LOC, &whole, &after);
    // Not deleted: the company stays open, whole (or is made whole again by
    // the next start), which the user hears in plain words with the cause;
    // the details below say the rest.
    if (rc == 1) {
        kelq_ovTellNotChanged(kel_format("Die Firma %d wurde nicht gelöscht", f), "ihre Daten sind unverändert erhalten",
                              whole);
        return;
    }
    if (rc)
        kelq_tellFailed(DELETE_LOC, after);
    if (ov_xml_config *config = state_->config())
        kelq_ovRenumberModules(*config, f, nullptr);
    if (s.user() && (s.user()->LAST_FKN || s.user()->LAST_ZR)) {
        s.user()->LAST_FKN.reset();
        s.user()->LAST_ZR.reset();
        // The login below reads the user file again: the company the user
        // just deleted is not to be told gone. Should this write fail, the
        // user hears it now, with the deletion done.
        if (!s.readOnly() && s.writeUser())
            kelq_tellFailed(DELETE_LOC, {"Welche Firma zuletzt geöffnet war, wurde nicht gespeichert",
                                         kel_format("die Firma %d ist gelöscht", f)});
    }
    s.clearCompany();
    const kelqCommand next({kel_format("Nach dem Löschen der Firma %d wurde keine andere Firma geöffnet", f),
                            kel_format("die Firma %d ist gelöscht", f)});
    init();
}
