// The run record of a company or period change, and the sentences about
// changes that failed or that a kill broke off.
#include "app/kelq_ov_change_run.h"

#include "app/kelq_ov_dir_rename.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_zr_change.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_errno_cause.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_string.h"
#include "datafiles/ov_firma.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

kelqOVChangeRun::kelqOVChangeRun(const std::string &datHome, std::vector<std::string> note)
    : datHome_(datHome), note_(std::move(note)), record_(datHome, KEL_CHANGE_RECORD)
{
}

int kelqOVChangeRun::begin(kel_el_estack *st)
{
    // Without a report an unreadable record stays where it is and fails
    // this change: the start that can tell the user sets it aside.
    if (kel_run_record_recover(datHome_, KEL_CHANGE_RECORD, st)) {
        kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC_FN("kelqOVChangeRun::begin"));
        return 1;
    }
    // A record that a settling leaves in place is one kept undecided; it is
    // all that still names what that change did, and is not written over.
    struct stat sb;
    if (::lstat((datHome_ + "/" + KEL_CHANGE_RECORD).c_str(), &sb) == 0) {
        kel_err_push(st, -1, "%s: %s/%s; a change a kill broke off is not decided yet",
                     KEL_LOC_FN("kelqOVChangeRun::begin"), datHome_.c_str(), KEL_CHANGE_RECORD);
        return 1;
    }
    return record_.note(note_, st);
}

int kelqOVChangeRun::buildAside(const std::string &staging, const std::string &target, kel_el_estack *st)
{
    // Exists in any form, as mkdir would see it: nothing is ever placed
    // over it.
    struct stat sb;
    if (::lstat(target.c_str(), &sb) == 0) {
        kel_err_push(st, -1, "%s: Das Verzeichnis %s existiert bereits!", KEL_LOC_FN("kelqOV:zrCreate"),
                     target.c_str());
        return 1;
    }
    if (record_.place(staging, target, st) || record_.write(st))
        return 1;
    if (kel_mkdir_synced(staging, 0700, st))
        return 1;
    staging_ = staging;
    target_ = target;
    return record_.taken(staging, st) || record_.write(st);
}

int kelqOVChangeRun::putInPlace(kel_el_estack *st)
{
    if (record_.seal(st) || record_.write(st))
        return 1;
    // What failed is said by its own call: the rename, or the sync of a
    // folder after it, which took the rename back.
    const int mark = st->n;
    if (kelq_ov_renameNoReplace(staging_, target_, st)) {
        if (errno == EEXIST || errno == ENOTEMPTY) {
            kel_err_pop_to(st, mark);
            kel_err_push(st, -1, "%s: Das Verzeichnis %s existiert bereits!", KEL_LOC_FN("kelqOV:zrCreate"),
                         target_.c_str());
        }
        return 1;
    }
    // The tree stands only once its name is synced.
    return kel_fsync_dir(target_.substr(0, target_.rfind('/')), st);
}

bool kelqOVChangeRun::undo(kel_el_estack *st)
{
    kel_owned_report left;
    bool whole = record_.undo(&left, st) == 0;
    for (const kel_owned_report::entry &e : left.entries) {
        kel_err_push(st, -1, "%s: %s; not put back, it is not what the change made", KEL_LOC_FN("kelqOVChangeRun::undo"),
                     e.path.c_str());
        whole = false;
    }
    return whole;
}

int kelqOVChangeRun::finish(kel_el_estack *st)
{
    kel_owned_report left;
    if (record_.complete(&left, st)) {
        kel_err_push(st, -1, "%s: kel_run_record::complete() fails", KEL_LOC_FN("kelqOVChangeRun::finish"));
        return 1;
    }
    return 0;
}

void kelqOVChangeRun::finishTold(kel_el_estack *st)
{
    if (!finish(st))
        return;
    kelq_tellFailed(KEL_LOC_FN("kelqOVChangeRun::finish"),
                    {"Der Vermerk der Änderung " + datHome_ + "/" + KEL_CHANGE_RECORD + " wurde nicht entfernt",
                     "die Änderung selbst ist gespeichert; den Vermerk entfernt Ovanta beim nächsten Start"});
}

std::string kelq_ovFailureCause(const kel_el_estack *st)
{
    return kelq_failureCause(st);
}

namespace {

kelqFailedWords changeWords(const std::string &what, const std::string &kept, bool whole)
{
    return {what, whole ? kept : "was schon geändert war, nimmt Ovanta beim nächsten Start zurück"};
}

} // namespace

void kelq_ovTellNotChanged(const std::string &what, const std::string &kept, bool whole)
{
    kel_el_estack *st = kelqApp->errorStack();
    const std::string text = kelq_failedText(changeWords(what, kept, whole), st);
    kel_err_clear(st);
    kelq_errorBox("%s", text.c_str());
}

void kelq_ovTellFailed(const char *where, const std::string &what, const std::string &kept, bool whole)
{
    kelq_tellFailed(where, changeWords(what, kept, whole));
}

namespace {

std::string changeNumber(const std::vector<std::string> &note, size_t at)
{
    return at < note.size() ? kel_format("%lld", kel_atoll(note[at].c_str())) : std::string("?");
}

std::string changePeriod(const std::vector<std::string> &note, size_t at)
{
    return at < note.size() ? kelq_ovZRLabel(note[at]) : std::string("?");
}

} // namespace

namespace {

// While what ran, and what holds once it is taken back, of a change's note.
void changeWords(const std::vector<std::string> &n, std::string *duringOut, std::string *undoneOut)
{
    const std::string kind = n.empty() ? std::string() : n[0];
    std::string during, undone;
    if (kind == KELQ_OV_CHANGE_FIRMA) {
        during = "die Daten der Firma " + changeNumber(n, 1) + " geändert wurden";
        undone = "die Änderung ist zurückgenommen, die Firma hat ihre bisherigen Daten";
    } else if (kind == KELQ_OV_CHANGE_FKN) {
        during = "die FKN " + changeNumber(n, 1) + " in " + changeNumber(n, 2) + " geändert wurde";
        undone = "die Änderung ist zurückgenommen, die Firma hat weiter die FKN " + changeNumber(n, 1);
    } else if (kind == KELQ_OV_CHANGE_NEW_FIRMA) {
        during = "die Firma " + changeNumber(n, 1) + " angelegt wurde";
        undone = "das Anlegen ist zurückgenommen, alles ist wie vorher";
    } else if (kind == KELQ_OV_CHANGE_NEW_ZR) {
        during = "der Buchungszeitraum " + changePeriod(n, 2) + " der Firma " + changeNumber(n, 1) + " angelegt wurde";
        undone = "das Anlegen ist zurückgenommen, der Zeitraum ist nicht angelegt";
    } else if (kind == KELQ_OV_CHANGE_ZR) {
        during = "der Buchungszeitraum " + changePeriod(n, 2) + " der Firma " + changeNumber(n, 1) + " in " +
                 changePeriod(n, 3) + " geändert wurde";
        undone = "die Änderung ist zurückgenommen, der Zeitraum heißt weiter " + changePeriod(n, 2);
    } else if (kind == KELQ_OV_CHANGE_DELETE) {
        during = "die Firma " + changeNumber(n, 1) + " gelöscht wurde";
        undone = "das Löschen ist zurückgenommen, die Firma ist unverändert erhalten";
    } else {
        during = "eine Firma oder ein Buchungszeitraum geändert wurde";
        undone = "die Änderung ist zurückgenommen";
    }
    *duringOut = during;
    *undoneOut = undone;
}

} // namespace

std::string kelq_ovInterruptedChangeText(const kel_run_settled &settled)
{
    if (!settled.settled || settled.undecided || settled.note.empty())
        return std::string();
    std::string during, undone;
    changeWords(settled.note, &during, &undone);
    // What stood in the way of the undo stays, under a name of its own:
    // the user decides what becomes of it. Its record is gone after this,
    // so it is said whichever way the rest went.
    std::string found;
    for (const auto &[was, is] : settled.found)
        found += "; was Ovanta unter " + was + " vorfand, liegt jetzt unter " + is + ", bitte prüfen Sie es";
    // Only what happened is said: a change that could not be settled
    // whole is not called finished or taken back.
    if (!settled.whole)
        return "Ovanta wurde zuletzt beendet, während " + during + "; das ließ sich nicht ganz " +
               (settled.done ? "abschließen" : "zurücknehmen") + found +
               ". Was geblieben ist und was zu tun ist, sagt der nächste Hinweis.";
    return "Ovanta wurde zuletzt beendet, während " + during + "; " +
           (settled.done ? std::string("das war schon gespeichert und ist jetzt abgeschlossen") : undone) + found +
           ".";
}

std::string kelq_ovSettleKilledChange(const std::string &datHome, kel_el_estack *st, kel_owned_report *left)
{
    // A deletion runs under its own record: the user who confirmed it
    // learns which way it went as he does of a change.
    std::string told;
    for (const char *name : {KEL_CHANGE_RECORD, KEL_DELETE_RECORD}) {
        kel_run_settled settled;
        if (kel_run_record_recover(datHome, name, st, nullptr, left, &settled)) {
            kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC_FN("kelq_ovSettleKilledChange"));
            continue;
        }
        const std::string text = kelq_ovInterruptedChangeText(settled);
        if (!text.empty())
            told += (told.empty() ? "" : " ") + text;
    }
    return told;
}

namespace {

// Whether key reads the newest company file below the folder of fkn.
bool keyReadsCompany(const std::string &datHome, long long fkn, const kel_xml2_str &key)
{
    if (!key || fkn <= 0 || fkn > 999999)
        return false;
    const std::vector<std::string> periods = kelq_ov_zrDirs(datHome, static_cast<int>(fkn));
    for (auto it = periods.rbegin(); it != periods.rend(); ++it) {
        const std::string file = kel_dd_period(datHome, static_cast<long>(fkn), *it) + "/" + KEL_DD_FIRMA;
        struct stat sb;
        if (::stat(file.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
            continue;
        kel_el_estack *scratch = kel_err_new();
        const bool reads = ov_xml_firma_read(file, key->c_str(), scratch) != nullptr;
        kel_err_free(scratch);
        return reads;
    }
    return false;
}

} // namespace

int kelq_ovDecideKilledChange(const std::string &datHome, const ov_xml_keyring &ring, kelqOVDecidedChange *out,
                              kel_owned_report *left, kel_el_estack *st)
{
    *out = kelqOVDecidedChange();
    kel_run_settled kept;
    // A record its files decide by now is settled as the start settles it;
    // only one still undecided is the keyring's to decide.
    if (kel_run_record_recover(datHome, KEL_CHANGE_RECORD, st, nullptr, left, &kept)) {
        kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC_FN("kelq_ovDecideKilledChange"));
        return 1;
    }
    if (!kept.undecided) {
        out->told = kelq_ovInterruptedChangeText(kept);
        return 0;
    }
    const std::vector<std::string> &n = kept.note;
    std::optional<bool> done;
    if (n.size() >= 3 && n[0] == KELQ_OV_CHANGE_FKN) {
        const long long oldFkn = kel_atoll(n[1].c_str()), newFkn = kel_atoll(n[2].c_str());
        bool newNamed = false, newReads = false, oldReads = false;
        for (const auto &e : ring.FIRMA_LIST) {
            const long long v = e->FKN ? kel_atoll(e->FKN->c_str()) : 0;
            if (v == newFkn) {
                newNamed = true;
                newReads = newReads || keyReadsCompany(datHome, newFkn, e->DATA_KEY);
            } else if (v == oldFkn) {
                oldReads = oldReads || keyReadsCompany(datHome, newFkn, e->DATA_KEY);
            }
        }
        if (newReads)
            done = true;
        else if (!newNamed && oldReads)
            done = false;
    }
    if (done) {
        kel_run_settled settled;
        if (kel_run_record_decide(datHome, KEL_CHANGE_RECORD, *done, st, left, &settled)) {
            kel_err_push(st, -1, "%s: kel_run_record_decide() fails", KEL_LOC_FN("kelq_ovDecideKilledChange"));
            return 1;
        }
        out->told = kelq_ovInterruptedChangeText(settled);
        return 0;
    }

    // Neither way is proved: everything stays as found, the record where
    // the user can look at it and no start acts on it.
    const std::string record = datHome + "/" + KEL_CHANGE_RECORD;
    kel_owned_report aside;
    if (kel_owned_set_aside(record, &aside, st)) {
        kel_err_push(st, -1, "%s: kel_owned_set_aside() fails", KEL_LOC_FN("kelq_ovDecideKilledChange"));
        return 1;
    }
    const std::string where = aside.empty() ? record : aside.entries.back().path;
    std::string during, undone;
    changeWords(n, &during, &undone);
    std::string text = "Ovanta wurde zuletzt beendet, während " + during +
                       "; ob das schon gespeichert war, lässt sich nicht feststellen, weil die Schlüsseldatei "
                       "seither von einem anderen Programm oder einer älteren Version von Ovanta geschrieben "
                       "wurde. Ovanta hat deshalb nichts geändert: ";
    if (n.size() >= 3 && n[0] == KELQ_OV_CHANGE_FKN)
        text += "die Daten der Firma liegen im Ordner " +
                kelq_ov_firmaDir(datHome, static_cast<int>(kel_atoll(n[2].c_str()))) + "; der Vermerk der Änderung liegt unter " + where +
                ". Bitte prüfen Sie, unter welcher FKN die Firma in der Firmenliste steht und ob sie sich öffnen "
                "lässt, bevor Sie weiterarbeiten.";
    else
        text += "der Vermerk der Änderung liegt unter " + where +
                ". Bitte prüfen Sie in der Firmenliste, ob sich die Firma öffnen lässt, bevor Sie weiterarbeiten.";
    out->told = text;
    out->setAside = true;
    return 0;
}
