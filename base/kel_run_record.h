// The record a multi-step run keeps while it puts whole trees in place
// (restore, pack import, a new company or period), takes them away (a
// company's deletion) or renames and rewrites what exists (a company's new
// name or number, a renamed period): written and synced beside the trees
// before each of them exists or moves, it names exactly what the run places
// (a tree built under a hidden, randomly named staging name and renamed to
// its target) or moves aside to remove (under such a name beside it, with
// everything it holds), the directories it made to hold them or renames,
// the files it rewrites (their bytes before, the new file's identity before
// it takes the name), and the file whose replacement is the run's last
// step. It
// is written again once the staging directories are
// made (their identities) and once the trees are complete, before the first
// goes into place (the identity, size and SHA-256 of everything in them).
// A start or a retry that finds the record finishes or undoes that run
// through kel_owned.h and touches nothing else: a tree in place goes only
// as far as it is still what the run recorded, and what the user put into
// it since stays, with the folders holding it, and is reported.
// Not the building of the trees, and not the sweep of temporaries
// (kel_leftovers.h).
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

struct kel_owned_report;

// A staging name for a tree built beside its target: ".new-" + base + "-"
// + six random letters or digits, so that no name alone proves a tree the
// run's and no user's folder is ever taken for one.
std::string kel_run_record_staging_name(std::string_view base);

// True for a name kel_run_record_staging_name gives (any base).
bool kel_run_record_is_staging_name(std::string_view name);

class kel_run_record {
public:
    // root: the directory that holds the record and every path it names;
    // name: the record's file name in root.
    kel_run_record(std::string root, std::string name);
    // Removes a record that was written and not removed yet only when
    // nothing it names is left to settle (the run is done and its trees
    // aside are gone, or nothing of it is there any more). Any other record
    // stays, an undo() that failed included: it is all that still names what
    // the run made, and the next start settles it (kel_run_record_recover).
    ~kel_run_record();
    kel_run_record(const kel_run_record &) = delete;
    kel_run_record &operator=(const kel_run_record &) = delete;

    // A tree to be built at staging, to be renamed to target; both are
    // paths below root, staging not there yet (the caller makes it after
    // the record is written, then calls taken()). 0, or 1 after pushing
    // "%s: %s; not below %s" or "%s: %s; already exists".
    int place(const std::string &staging, const std::string &target, kel_el_estack *st);
    // A directory below root that the run made to hold a target; an undo
    // removes it only when it is still that directory and empty again.
    // 0, or 1 after pushing "%s: %s; %s" (path, errno text of "lstat()") or
    // "%s: %s; not below %s".
    int made(const std::string &dir, kel_el_estack *st);
    // A directory below root that the run is about to make, named before it
    // exists, so that a run ended before made() took its identity leaves
    // nothing that no record names: a start then lets it stay and says
    // that the run cannot prove it made it. made(dir) later completes the
    // line. 0, or 1 after pushing "%s: %s; already exists" or "%s: %s; not
    // below %s".
    int willMake(const std::string &dir, kel_el_estack *st);
    // The file below root whose replacement is the run's last step (a
    // keyring): its present bytes are kept as a digest, and once the file
    // differs from them the run counts as done. A missing file counts as
    // its own state. 0, or 1 after pushing "%s: %s; %s" (errno text of
    // "read()") or "%s: %s; not below %s".
    int commitFile(const std::string &file, kel_el_estack *st);
    // Takes the identities of the staging directories, just made. 0, or 1
    // after pushing "%s: %s; %s" (errno text of "lstat()").
    int taken(kel_el_estack *st);
    // The same for the one staging directory just made, so that an undo
    // after a later step fails can prove it the run's.
    int taken(const std::string &staging, kel_el_estack *st);
    // Takes the manifest of each staging tree, complete and synced: from
    // the next write() on, only what is still that goes. 0, or 1 after
    // pushing.
    int seal(kel_el_estack *st);

    // A tree that exists at original, to be moved to staging (a staging
    // name in the same folder, not there yet) once the record is written:
    // its identity and manifest are taken now. Once the commit file changed
    // (a record with such trees needs one) it goes as far as it is still
    // that; until then an undo or a start moves it back. 0, or 1 after
    // pushing "%s: %s; not a staging name beside %s", "%s: %s; already
    // exists", "%s: %s; %s" (errno text of "lstat()") or the manifest's
    // message.
    int aside(const std::string &original, const std::string &staging, kel_el_estack *st);
    // Moves the trees given to aside(), in that order, after write() (step
    // "rename-dir", never over anything). 0, or 1 after pushing "%s: %s;
    // %s; %s" (errno text of "rename()"): undo() moves back what moved.
    int moveAside(kel_el_estack *st);
    // For a run that has no file to replace (its commit file is missing and
    // stays so): writes the record again saying that the run is done, which
    // decides it as a changed commit file would. 0, or 1 after pushing
    // write()'s message (the record stays as it was).
    int decide(kel_el_estack *st);
    // After the commit file changed (or decide()): removes what is left
    // aside by proof, then the record, as a start does for a done run. What
    // stays goes into report (when given) and the record is set aside. 0,
    // or 1 after pushing (also "%s: %s; the run is not done"): the record
    // stays for the next start.
    int complete(kel_owned_report *report, kel_el_estack *st);

    // Writes the record through kel_atomic_file (mode 0600, synced with its
    // directory). 0, or 1 after pushing "%s: kel_write_file_atomic() fails".
    int write(kel_el_estack *st);
    // Removes the written record (step "remove") and syncs root; nothing to
    // do when none was written. 0, or 1 after pushing "%s: %s; %s" (path,
    // errno text of "unlink()" or "fsync()").
    int remove(kel_el_estack *st);
    // Takes back what the run placed and made so far, as a start does for a
    // run that was not done, then removes the record. What cannot be
    // proved the run's stays and goes into report (when given). 0, or 1
    // after pushing: a step failed and the record stays for the next start.
    int undo(kel_owned_report *report, kel_el_estack *st);

    // The run's own words for what it changes (say "fkn", "555555",
    // "565656"), kept in the record for whoever settles it
    // (kel_run_settled::note). 0, or 1 after pushing "%s: %s; a note field
    // holds a tab, line feed or NUL" when a field cannot be recorded.
    int note(std::vector<std::string> fields, kel_el_estack *st);

    // A directory below root that the run renames from `from` to `to`, a
    // new name in the same folder with nothing there yet: its identity is
    // taken now.
    // Until the run is done an undo or a start renames it back, while it is
    // still that directory and its old name is free; once done it stays.
    // 0, or 1 after pushing "%s: %s; not below %s", "%s: %s; not a new
    // name beside %s", "%s: %s; already exists" or "%s: %s; %s" (errno text
    // of "lstat()").
    int move(const std::string &from, const std::string &to, kel_el_estack *st);
    // Renames the directories given to move(), in that order, after
    // write(), never over anything (step "rename-dir"), each folder synced.
    // 0, or 1 after pushing "%s: %s; %s; %s" (errno text of "rename()"):
    // undo() renames back what moved.
    int moveNow(kel_el_estack *st);

    // A file below root that the run replaces through kel_atomic_file: its
    // present bytes and permissions go into the record (or that there is
    // none), so that until the run is done an undo or a start puts them
    // back, or removes a file the run made, but only while the file is
    // still the very one the run wrote: the identity and bytes rewrite()
    // takes of it before it takes the name. Once done it stays. 0, or 1
    // after pushing "%s: %s; not below %s" or "%s: %s; %s" (errno text of
    // "open()" or "read()").
    int replace(const std::string &file, kel_el_estack *st);
    // Replaces file by calling write (a writer of that path through
    // kel_atomic_file, pushing onto st, that hands its commit the call it
    // is given: kel_atomic_file::before_rename): the file is declared with
    // replace() unless it was, the record written, and right before the new
    // bytes take the name their identity goes into the record, written
    // again. 0, or 1 after pushing write's messages or the record's: the
    // file then holds its old bytes.
    int rewrite(const std::string &file, const std::function<int(const kel_atomic_before_rename &)> &write,
                kel_el_estack *st);

    const std::string &path() const { return path_; }

private:
    std::string text() const;

    struct tree {
        std::string staging, target; // relative to root
        std::string id;              // the staging directory's identity fields, "" until taken
        std::vector<std::string> entries;
        bool sealed = false;
    };
    std::string root_, path_;
    std::vector<std::string> head_; // commit and made lines
    std::vector<tree> trees_;
    std::vector<std::string> asides_; // the aside lines with their entries
    std::vector<std::pair<std::string, std::string>> moves_; // original, staging
    std::vector<std::string> note_;
    struct renamed {
        std::string from, to; // relative to root
        std::string id;       // the directory's identity fields
    };
    std::vector<renamed> renames_;
    struct rewritten {
        std::string file; // relative to root
        mode_t mode = 0600;
        bool had = false;  // a file was there
        std::string old;   // its bytes
        std::string id;    // the new file's identity fields, "" until taken
    };
    std::vector<rewritten> rewrites_;
    friend int kel_run_record_found(const std::string &, const std::string &, const std::vector<std::string> &,
                                    const std::string &, const std::string &, const std::string &, kel_el_estack *);
    std::string writtenText_; // as last written
    bool written_ = false;
    bool decided_ = false;
};

// How a record that was settled decided its run: the run's note
// (kel_run_record::note, empty without one) and whether the run was done
// (finished: what it left aside went) or undone.
struct kel_run_settled {
    bool settled = false; // a record was read and settled
    bool done = false;
    // Everything the record names was finished or undone; false when some
    // of it could not be proved the run's and stayed (the record then set
    // aside, or kept).
    bool whole = true;
    // What stayed was left for a later settling with the record in place
    // (kel_run_record_recover's keep): nothing of it was reported.
    bool kept = false;
    std::vector<std::string> note;
    // What held a name the run's folder was to get back, moved aside by a
    // start that named it in a found line (kel_run_record::found): where it
    // was and where it is now (absolute as root was given), while that is
    // still the very thing moved.
    std::vector<std::pair<std::string, std::string>> found;
};

// Settles what the run that wrote the record `name` in root left, when such
// a record is there: a run whose commit file changed (or, without one, whose
// targets all hold their trees) is done, and only its staging trees still
// present go, those moved aside as far as they are still what was moved;
// any other run is undone newest first: the files it rewrote get their old
// bytes back while they are the run's (by identity, or in a copy of the
// data directory by their bytes), its staging trees and the trees it placed
// go as far as kel_owned.h proves them the run's, the folders it renamed
// and the trees it moved aside get their names back (while still what the
// run renamed or moved, or in a copy a folder under the run's name, and
// nothing holds the old name), then the directories it made when they are
// empty. A deciding file that changed before the run took the identity of
// its own new file is another writer's: the run is undone and that file
// stays as it is. Then the record is removed and root synced; when anything
// it names could not be proved the run's, the record is set aside instead
// (kel_owned_set_aside) and what stayed goes into report (when given), or,
// with keep, the record stays in place and nothing is reported, for a
// later settling (the start after the login, when the keyring tells which
// company a folder is). A record that does not read as one is set aside
// and removes nothing.
// 0 when there was no record, it was settled or kept, or (with a report) it
// did not read and was set aside; 1 after pushing "%s: %s; %s" / "%s:
// kel_rmdir() fails" (the record stays for the next try), or "%s: %s;
// unreadable run record" (without a report the record stays as it is, for
// the start that tells the user). *removed (when given) counts the trees
// and directories that went. settled (when given) says how a record that
// read was settled.
int kel_run_record_recover(const std::string &root, const std::string &name, kel_el_estack *st,
                           int *removed = nullptr, kel_owned_report *report = nullptr,
                           kel_run_settled *settled = nullptr, bool keep = false);

// What holds from (below root) is about to go aside to aside, the name the
// table keeps such a thing under (kel_owned_found_aside_name of from's path
// below "spool", there), so that folder (below root) gets the name from: a
// found line with its identity goes into the record `name` in root, written
// and synced, so that whoever settles that record later names where the
// thing went while it is still there (kel_run_settled::found). A record
// there must be one that gives a folder the name from back (renamed, or
// moved aside); without one a new record is written that holds the note,
// the rename of from to folder and counts as done, which keeps the name
// folder gets. 0, or 1 after pushing "%s: %s; not a name for what held %s",
// "%s: %s; a run record that does not give %s back", "%s: %s; %s" (errno
// text of "lstat()") or "%s: kel_write_file_atomic() fails".
int kel_run_record_found(const std::string &root, const std::string &name, const std::vector<std::string> &note,
                         const std::string &folder, const std::string &from, const std::string &aside,
                         kel_el_estack *st);

// The trees the record `name` in root moves aside, as (staging, original)
// below root, when there is a record that reads as one; nothing is settled.
std::vector<std::pair<std::string, std::string>> kel_run_record_asides(const std::string &root,
                                                                       const std::string &name);

// The note of the record `name` in root (kel_run_record::note), when there
// is a record that reads as one; nothing is settled.
std::optional<std::vector<std::string>> kel_run_record_note(const std::string &root, const std::string &name);
