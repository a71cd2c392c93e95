// The run record of a company or period change, and the sentences about
// changes that failed or that a kill broke off.
#include "app/kelq_ov_change_run.h"

#include "app/kelq_ov_dir_rename.h"
#include "app/kelq_ov_zr_change.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_errno_cause.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_string.h"
#include "ui/kelq_application.h"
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

std::string kelq_ovFailureCause(const kel_el_estack *st)
{
    const std::optional<int> err = kel_err_first_errno(st);
    return err ? kel_errno_cause(*err) : std::string();
}

void kelq_ovTellNotChanged(const std::string &what, const std::string &kept, bool whole)
{
    kel_el_estack *st = kelqApp->errorStack();
    const std::string cause = kelq_ovFailureCause(st);
    std::string text = what;
    if (!cause.empty())
        text += ", weil " + cause;
    text += whole ? "; " + kept + "." : "; was schon geändert war, nimmt Ovanta beim nächsten Start zurück.";
    const std::string detail = kelq_failureStackText(st, "\n").value_or("");
    kel_err_clear(st);
    kelq_errorBox("%s", kelq_textWithDetails(text, detail).c_str());
}

void kelq_ovTellFailed(const char *where, const std::string &what, const std::string &kept, bool whole)
{
    if (!kel_err_first_errno(kelqApp->errorStack())) {
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", where);
        return;
    }
    kelq_ovTellNotChanged(what, kept, whole);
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

std::string kelq_ovInterruptedChangeText(const kel_run_settled &settled)
{
    if (!settled.settled || settled.note.empty())
        return std::string();
    const std::vector<std::string> &n = settled.note;
    const std::string &kind = n[0];
    // While what ran, and what holds now that it is taken back.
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
    // Only what happened is said: a change that could not be settled
    // whole is not called finished or taken back.
    if (!settled.whole)
        return "Ovanta wurde zuletzt beendet, während " + during +
               "; das ließ sich nicht ganz " + (settled.done ? "abschließen" : "zurücknehmen") +
               ". Was geblieben ist und was zu tun ist, sagt der nächste Hinweis.";
    // What stood in the way of the undo stays, under a name of its own:
    // the user decides what becomes of it.
    std::string found;
    for (const auto &[was, is] : settled.found)
        found += "; was Ovanta unter " + was + " vorfand, liegt jetzt unter " + is + ", bitte prüfen Sie es";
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
