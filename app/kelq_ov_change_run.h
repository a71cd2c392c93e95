// A change of a company or period as one run that a kill cannot leave half
// done: its record in the data directory (KEL_CHANGE_RECORD, through
// base/kel_run_record.h) names what it renames, rewrites and places before
// the first of it changes, so that a failure, or the next start after a
// kill, finishes or takes back exactly that. Also what the user is told:
// the one sentence of a change that failed, with its cause, and the one
// sentence a start says of a change a kill broke off (which the start
// after the login finishes by the keyring: app/kelq_ov_files_settle).
// Not the changes themselves (kelq_ov_firma_edit, kelq_ov_firma_new,
// kelq_ov_newzr).
#pragma once

#include "base/kel_owned.h"
#include "base/kel_run_record.h"

#include <string>
#include <utility>
#include <vector>

struct kel_el_estack;

// The notes the changes give their records, read back by the start: the
// kind, then the numbers ("%06d" company, "yyyyvvbb" period key).
inline constexpr char KELQ_OV_CHANGE_FIRMA[] = "firma";     // company record: fkn
inline constexpr char KELQ_OV_CHANGE_FKN[] = "fkn";         // customer number: old, new
inline constexpr char KELQ_OV_CHANGE_NEW_FIRMA[] = "firma-neu"; // new company: fkn, first period
inline constexpr char KELQ_OV_CHANGE_NEW_ZR[] = "zr-neu";   // new period: fkn, period
inline constexpr char KELQ_OV_CHANGE_ZR[] = "zr";           // period edit: fkn, old period, new period
inline constexpr char KELQ_OV_CHANGE_DELETE[] = "firma-loeschen"; // a company's deletion: fkn
// The start that gave a company or period its folder back: what it moved
// aside on the way (the record's found lines), no numbers.
inline constexpr char KELQ_OV_CHANGE_FOLDERS[] = "abgleich";

// The record of one change, in the data directory, with its note. A change
// that a kill left is settled first (begin()), so that no record of an
// earlier one is ever written over.
class kelqOVChangeRun {
public:
    kelqOVChangeRun(const std::string &datHome, std::vector<std::string> note);
    kelqOVChangeRun(const kelqOVChangeRun &) = delete;
    kelqOVChangeRun &operator=(const kelqOVChangeRun &) = delete;

    // Settles a record an earlier change left, then gives this one its
    // note. 0, or 1 after pushing "%s: kel_run_record_recover() fails", or
    // "%s: %s; a change a kill broke off is not settled yet" while a start
    // that could not read the keyring kept an earlier change's record (it
    // stays as it is).
    int begin(kel_el_estack *st);
    kel_run_record &record() { return record_; }
    // A tree to be built beside target under staging (a staging name in
    // target's folder): named in the record, written, before it is made,
    // then made (synced) and named by its identity. 0, or 1 after pushing
    // (location "kelqOV:zrCreate") "%s: Das Verzeichnis %s existiert
    // bereits!" when target exists, "%s: %s; %s" (errno text of "mkdir()"
    // or "fsync()") or the record's message.
    int buildAside(const std::string &staging, const std::string &target, kel_el_estack *st);
    // The tree built aside is complete: what it holds goes into the record,
    // then it takes target's name, never over anything, and the folder is
    // synced. 0, or 1 after pushing as above, "%s: %s; %s; %s" (errno text
    // of "rename()") or, for a folder whose sync failed (the rename taken
    // back), "%s: %s; %s" (errno text of "fsync()").
    int putInPlace(kel_el_estack *st);
    // The tree built aside, until it is in place.
    const std::string &staging() const { return staging_; }
    // Takes back what the change did, as a start would for a change that
    // is not done, whatever decided it already. true when everything is as
    // before and the record is gone; false after pushing: the record stays
    // and the next start takes the rest back.
    bool undo(kel_el_estack *st);
    // The change is done: removes its record. 0, or 1 after pushing (the
    // record stays, and the next start finds the change done).
    int finish(kel_el_estack *st);
    // The same, and a record that stays is told in one sentence (the change
    // is stored; the next start removes the record). st is the
    // application's error stack.
    void finishTold(kel_el_estack *st);

private:
    std::string datHome_;
    std::vector<std::string> note_;
    kel_run_record record_;
    std::string staging_, target_;
};

// What the user reads as the cause of a failure, from the system error it
// began with (kel_err_first_errno): "der Datenträger voll ist", "Ihr
// Benutzer keine Schreibberechtigung hat", ...; empty when the stack names
// no system error.
std::string kelq_ovFailureCause(const kel_el_estack *st);

// Tells that a change failed, in one sentence: "<what>[, weil <cause>];
// <kept>." when it was taken back whole (kept says what is as it was),
// else that the next start takes back what had changed; the application's
// error stack goes below "Einzelheiten:" and is empty afterwards.
void kelq_ovTellNotChanged(const std::string &what, const std::string &kept, bool whole);

// Tells a command that failed (a journal's save, a backup, a restore):
// when the failure began with a system error, in one sentence as
// kelq_ovTellNotChanged does; otherwise it is the program's own fault and
// goes to the error report ("Ooops! Interner Fehler bei:\n<where>"). The
// application's error stack is empty afterwards.
void kelq_ovTellFailed(const char *where, const std::string &what, const std::string &kept, bool whole = true);

// Whether a record's note is one a change writes: a known kind with its
// numbers, "%06d" companies and "yyyyvvbb" periods.
bool kelq_ovChangeNoteReads(const std::vector<std::string> &note);

// What the user reads for the change a record's note names, as the run
// that left something behind ("die abgebrochene Änderung der FKN 4711 in
// 815"): the words a report of what it left names it by.
std::string kelq_ovChangeRunWords(const std::vector<std::string> &note);

// What the start says once of a change that a kill broke off and that its
// record settled: what was being changed and whether it is now done or
// taken back, and where what stood at a folder's old name was moved to.
// Empty for a record without a change's note. outcome, when given, says
// instead what holds now (what the files show of it).
std::string kelq_ovInterruptedChangeText(const kel_run_settled &settled, const std::string &outcome = std::string());

// What the start says of a record that was taken back whole and whose
// change could not have been: the company it starts from is not in the
// keyring as it was before it. The record is named as found, its claim not
// told as what happened.
std::string kelq_ovUnprovedChangeText(const kel_run_settled &settled);

// What the start's clean-up before the login made of the records of a
// change and of a company's deletion that a kill broke off, and what it
// could not prove of any run's, for the start after the login to finish and
// tell (kelq_ovSettleByFiles).
struct kelqOVKilledChanges {
    // Each record read, as it was settled; one kept (kel_run_settled::kept)
    // is still in place.
    std::vector<std::pair<std::string, kel_run_settled>> records; // record name, how
    // What a record named and could not be proved the run's, each entry
    // labelled with the run's words.
    kel_owned_report left;
};

// Before the login: settles the records of a change and of a company's
// deletion as far as they prove what they name; what only the keyring can
// tell (a company's folder in a copy of the data directory, a name taken
// since) keeps the record for after the login (kel_run_record_recover's
// keep). A record whose note does not read as a change's is set aside
// untouched. A failure pushes "%s: kel_run_record_recover() fails": that
// record stays for the next start.
void kelq_ovSettleKilledChanges(const std::string &datHome, kelqOVKilledChanges *out, kel_el_estack *st);

// What is to be said of killed changes when the start cannot read the
// keyring (the EW-Modus, a start that ends before the login): each settled
// record's sentence by the record alone.
std::string kelq_ovKilledChangesText(const kelqOVKilledChanges &killed);

// The hand-over from the clean-up before the window (app/ov.cpp) to the
// window's start-up of the same data directory: kept until taken, once.
void kelq_ovKeepKilledChanges(const std::string &datHome, kelqOVKilledChanges killed);
kelqOVKilledChanges kelq_ovTakeKilledChanges(const std::string &datHome);
