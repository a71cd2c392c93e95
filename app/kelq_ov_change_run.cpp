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
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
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
    if (kel_run_record_recover(datHome_, KEL_CHANGE_RECORD, st, nullptr, nullptr, nullptr, true)) {
        kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC_FN("kelqOVChangeRun::begin"));
        return 1;
    }
    // A record that a settling leaves in place is one kept for the start
    // that reads the keyring; it is all that still names what that change
    // did, and is not written over.
    struct stat sb;
    if (::lstat((datHome_ + "/" + KEL_CHANGE_RECORD).c_str(), &sb) == 0) {
        kel_err_push(st, -1, "%s: %s/%s; a change a kill broke off is not settled yet",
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

// What a change's note says, three ways: while what ran, what holds once it
// is taken back, and the run itself as the one that left something.
struct changeRunWords {
    std::string during, undone, run;
};

changeRunWords wordsOf(const std::vector<std::string> &n)
{
    const std::string kind = n.empty() ? std::string() : n[0];
    if (kind == KELQ_OV_CHANGE_FIRMA)
        return {"die Daten der Firma " + changeNumber(n, 1) + " geändert wurden",
                "die Änderung ist zurückgenommen, die Firma hat ihre bisherigen Daten",
                "die abgebrochene Änderung der Firma " + changeNumber(n, 1)};
    if (kind == KELQ_OV_CHANGE_FKN)
        return {"die FKN " + changeNumber(n, 1) + " in " + changeNumber(n, 2) + " geändert wurde",
                "die Änderung ist zurückgenommen, die Firma hat weiter die FKN " + changeNumber(n, 1),
                "die abgebrochene Änderung der FKN " + changeNumber(n, 1) + " in " + changeNumber(n, 2)};
    if (kind == KELQ_OV_CHANGE_NEW_FIRMA)
        return {"die Firma " + changeNumber(n, 1) + " angelegt wurde", "das Anlegen ist zurückgenommen, alles ist wie vorher",
                "das abgebrochene Anlegen der Firma " + changeNumber(n, 1)};
    if (kind == KELQ_OV_CHANGE_NEW_ZR)
        return {"der Buchungszeitraum " + changePeriod(n, 2) + " der Firma " + changeNumber(n, 1) + " angelegt wurde",
                "das Anlegen ist zurückgenommen, der Zeitraum ist nicht angelegt",
                "das abgebrochene Anlegen des Buchungszeitraums " + changePeriod(n, 2) + " der Firma " +
                    changeNumber(n, 1)};
    if (kind == KELQ_OV_CHANGE_ZR)
        return {"der Buchungszeitraum " + changePeriod(n, 2) + " der Firma " + changeNumber(n, 1) + " in " +
                    changePeriod(n, 3) + " geändert wurde",
                "die Änderung ist zurückgenommen, der Zeitraum heißt weiter " + changePeriod(n, 2),
                "die abgebrochene Änderung des Buchungszeitraums " + changePeriod(n, 2) + " der Firma " +
                    changeNumber(n, 1) + " in " + changePeriod(n, 3)};
    if (kind == KELQ_OV_CHANGE_DELETE)
        return {"die Firma " + changeNumber(n, 1) + " gelöscht wurde",
                "das Löschen ist zurückgenommen, die Firma ist unverändert erhalten",
                "das abgebrochene Löschen der Firma " + changeNumber(n, 1)};
    return {"eine Firma oder ein Buchungszeitraum geändert wurde", "die Änderung ist zurückgenommen",
            "eine abgebrochene Änderung einer Firma oder eines Buchungszeitraums"};
}

bool digitsOf(const std::string &text, size_t n)
{
    return text.size() == n && kel_str_isdigit(text);
}

} // namespace

bool kelq_ovChangeNoteReads(const std::vector<std::string> &n)
{
    static const struct {
        const char *kind;
        const char *fields; // '6' a company, '8' a period
    } kinds[] = {{KELQ_OV_CHANGE_FIRMA, "6"},    {KELQ_OV_CHANGE_FKN, "66"},   {KELQ_OV_CHANGE_NEW_FIRMA, "68"},
                 {KELQ_OV_CHANGE_NEW_ZR, "68"},  {KELQ_OV_CHANGE_ZR, "688"},   {KELQ_OV_CHANGE_DELETE, "6"},
                 {KELQ_OV_CHANGE_FOLDERS, ""}};
    for (const auto &k : kinds) {
        const std::string fields = k.fields;
        if (n.empty() || n[0] != k.kind || n.size() != fields.size() + 1)
            continue;
        for (size_t i = 0; i < fields.size(); ++i)
            if (!digitsOf(n[i + 1], fields[i] == '6' ? 6 : 8))
                return false;
        return true;
    }
    return false;
}

std::string kelq_ovChangeRunWords(const std::vector<std::string> &note)
{
    return wordsOf(note).run;
}

namespace {

// What stood in the way of giving a folder back stays, under a name of its
// own: the user decides what becomes of it. Its record is gone after this,
// so it is said whichever way the rest went.
std::string foundText(const kel_run_settled &settled)
{
    std::string found;
    for (const auto &[was, is] : settled.found)
        found += "; was Ovanta unter " + was + " vorfand, liegt jetzt unter " + is + ", bitte prüfen Sie es";
    return found;
}

} // namespace

std::string kelq_ovUnprovedChangeText(const kel_run_settled &settled)
{
    if (!settled.settled || settled.note.size() < 2)
        return std::string();
    return "Ovanta fand einen Vermerk über " + wordsOf(settled.note).run + ", doch eine Firma " +
           changeNumber(settled.note, 1) + " nennt die Schlüsseldatei nicht; der Vermerk ist entfernt" +
           foundText(settled) + ".";
}

std::string kelq_ovInterruptedChangeText(const kel_run_settled &settled, const std::string &outcome)
{
    if (!settled.settled || settled.note.empty())
        return std::string();
    const std::string found = foundText(settled);
    if (settled.note[0] == KELQ_OV_CHANGE_FOLDERS) {
        std::string told;
        for (const auto &[was, is] : settled.found)
            told += (told.empty() ? "" : " ") + ("Was Ovanta unter " + was + " vorfand, liegt jetzt unter " + is +
                                                 "; bitte prüfen Sie es.");
        return told;
    }
    const changeRunWords w = wordsOf(settled.note);
    // Only what happened is said: a change that could not be settled
    // whole is not called finished or taken back.
    if (!outcome.empty())
        return "Ovanta wurde zuletzt beendet, während " + w.during + "; " + outcome + found + ".";
    if (!settled.whole)
        return "Ovanta wurde zuletzt beendet, während " + w.during + "; das ließ sich nicht ganz " +
               (settled.done ? "abschließen" : "zurücknehmen") + found +
               ". Was geblieben ist und was zu tun ist, sagt der nächste Hinweis.";
    return "Ovanta wurde zuletzt beendet, während " + w.during + "; " +
           (settled.done ? std::string("das war schon gespeichert und ist jetzt abgeschlossen") : w.undone) + found +
           ".";
}

void kelq_ovSettleKilledChanges(const std::string &datHome, kelqOVKilledChanges *out, kel_el_estack *st)
{
    // A deletion runs under its own record: the user who confirmed it
    // learns which way it went as he does of a change.
    for (const char *name : {KEL_CHANGE_RECORD, KEL_DELETE_RECORD}) {
        const size_t mark = out->left.entries.size();
        const std::optional<std::vector<std::string>> note = kel_run_record_note(datHome, name);
        // Numbers it does not give as a change writes them would be told
        // as some other change: nothing of it is acted on.
        if (note && !kelq_ovChangeNoteReads(*note)) {
            if (kel_owned_set_aside(datHome + "/" + name, &out->left, st))
                kel_err_push(st, -1, "%s: kel_owned_set_aside() fails", KEL_LOC_FN("kelq_ovSettleKilledChanges"));
            out->left.label(mark, "eine abgebrochene Änderung, deren Vermerk sich nicht lesen lässt");
            continue;
        }
        kel_run_settled settled;
        if (kel_run_record_recover(datHome, name, st, nullptr, &out->left, &settled, true))
            kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC_FN("kelq_ovSettleKilledChanges"));
        out->left.label(mark, note ? wordsOf(*note).run : kel_leftovers_run_words(name));
        if (settled.settled)
            out->records.emplace_back(name, std::move(settled));
    }
}

std::string kelq_ovKilledChangesText(const kelqOVKilledChanges &killed)
{
    std::string told;
    for (const auto &[name, settled] : killed.records) {
        if (settled.kept)
            continue;
        const std::string text = kelq_ovInterruptedChangeText(settled);
        if (!text.empty())
            told += (told.empty() ? "" : " ") + text;
    }
    return told;
}

namespace {

std::map<std::string, kelqOVKilledChanges> &killedByHome()
{
    static std::map<std::string, kelqOVKilledChanges> kept;
    return kept;
}

} // namespace

void kelq_ovKeepKilledChanges(const std::string &datHome, kelqOVKilledChanges killed)
{
    killedByHome()[datHome] = std::move(killed);
}

kelqOVKilledChanges kelq_ovTakeKilledChanges(const std::string &datHome)
{
    auto &all = killedByHome();
    const auto it = all.find(datHome);
    if (it == all.end())
        return kelqOVKilledChanges();
    kelqOVKilledChanges out = std::move(it->second);
    all.erase(it);
    return out;
}
