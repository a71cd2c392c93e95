// The record a multi-step run keeps while it puts whole trees in place
// (restore, pack import): written and synced beside the trees before the
// first rename into place, it names exactly what the run places (a tree
// built under a staging name and renamed to its target), the directories it
// made to hold them, and the file whose replacement is the run's last step.
// A start or a retry that finds the record finishes or undoes that run and
// touches nothing else: a directory counts as the run's own only while it
// is the very directory the run made (same inode and birth time, which a
// rename keeps), never because of its name or of what is missing elsewhere.
// Not the building of the trees, and not the sweep of temporaries
// (kel_leftovers.h).
#pragma once

#include "base/kel_err.h"

#include <string>
#include <vector>

class kel_run_record {
public:
    // root: the directory that holds the record and every path it names;
    // name: the record's file name in root.
    kel_run_record(std::string root, std::string name);
    // Removes a record that was written and not removed yet, as remove()
    // does but without a report: a record that stays names only what is the
    // run's own, and the next start settles it.
    ~kel_run_record();
    kel_run_record(const kel_run_record &) = delete;
    kel_run_record &operator=(const kel_run_record &) = delete;

    // A tree built at staging, to be renamed to target; both are paths below
    // root, staging an existing directory (its identity is taken now). 0, or
    // 1 after pushing "%s: %s; %s" (path, errno text of "lstat()") or
    // "%s: %s; not below %s".
    int place(const std::string &staging, const std::string &target, kel_el_estack *st);
    // A directory below root that the run made to hold a target; an undo
    // removes it only when it is empty again. Messages as place().
    int made(const std::string &dir, kel_el_estack *st);
    // The file below root whose replacement is the run's last step (a
    // keyring): its present bytes are kept as a digest, and once the file
    // differs from them the run counts as done. A missing file counts as
    // its own state. 0, or 1 after pushing "%s: %s; %s" (errno text of
    // "read()") or "%s: %s; not below %s".
    int commitFile(const std::string &file, kel_el_estack *st);

    // Writes the record through kel_atomic_file (mode 0600, synced with its
    // directory). 0, or 1 after pushing "%s: kel_write_file_atomic() fails".
    int write(kel_el_estack *st);
    // Removes the written record (step "remove") and syncs root; nothing to
    // do when none was written. 0, or 1 after pushing "%s: %s; %s" (path,
    // errno text of "unlink()" or "fsync()").
    int remove(kel_el_estack *st);

    const std::string &path() const { return path_; }

private:
    std::string root_, path_;
    std::vector<std::string> lines_;
    bool written_ = false;
};

// Settles what the run that wrote the record `name` in root left, when such
// a record is there: a run whose commit file changed (or, without one, whose
// targets all hold their trees) is done, and only its staging trees still
// present go; any other run is undone newest first: its staging trees and
// the targets that hold the trees it placed go, then the directories it
// made when they are empty. A path whose directory is not the recorded one
// (another inode or birth time, a file, nothing) or that is reached through
// a link below root is left alone. The parents of
// what went are synced, then the record is removed and root synced.
// 0 when there was no record or it was settled; 1 after pushing "%s: %s;
// %s" / "%s: kel_rmdir() fails" (the record stays for the next try), or
// "%s: %s; unreadable run record" (such a record names nothing that can be
// proved the run's, so it is removed). *removed (when given) counts the
// trees and directories that went.
int kel_run_record_recover(const std::string &root, const std::string &name, kel_el_estack *st,
                           int *removed = nullptr);
