// Giving a company or period directory a new name without ever replacing
// what exists under that name, and keeping byte copies of files that a
// multi-step change rewrites, so that a failure can put them back exactly.
// Not for moving files between directories (kel_rename) or for writing new
// contents (kel_atomic_file).
#pragma once

#include "base/kel_owned.h"

#include <optional>
#include <string>
#include <sys/types.h>

struct kel_el_estack;

// Renames the directory from to to, failing when anything at all exists at
// to (an empty directory too), so that no company or period is ever merged
// into or replaces another. Uses renameat2(RENAME_NOREPLACE); where the file
// system does not offer it, an empty placeholder is created at to (which
// fails for an existing name) and from is renamed over it. The rename is
// done only once the folders holding both names are synced (step
// "fsync-dir"); when that fails the directory is renamed back. 0 on
// success; 1 with errno kept after pushing "%s: %s; %s; %s" (location,
// from, to, errno text of "rename()") or "%s: %s; %s" (the folder, errno
// text of "fsync()") when st is given. A failure leaves both names as they
// were.
int kelq_ov_renameNoReplace(const std::string &from, const std::string &to, kel_el_estack *st);

// The bytes and permissions of one file as they were before a change.
struct kelqOVFileCopy {
    std::string path;
    std::string bytes;
    mode_t mode = 0600;
};

// Reads path completely into copy. 0, or 1 after pushing "%s: %s; %s"
// (location, path, errno text of "open()" or "read()") when st is given.
int kelq_ov_copyFile(const std::string &path, kelqOVFileCopy *copy, kel_el_estack *st);

// Writes the copy back to its path through the safe-write helper with its
// permissions. 0, or 1 after pushing the helper's message.
int kelq_ov_restoreFile(const kelqOVFileCopy &copy, kel_el_estack *st);

// A file's exact bytes kept before a change that rewrites it, to be put back
// when the change is taken back: a rewrite of the same content would leave
// other bytes (a fresh encryption). A file the change creates goes again,
// but only by the proof written() took of it.
class kelqOVKeptFile {
public:
    // Reads path now; a file that cannot be read (or is not there) is not
    // kept.
    explicit kelqOVKeptFile(const std::string &path);
    bool kept() const { return kept_; }
    // Called right after the change wrote the file: when there was none
    // before, takes the identity and bytes of the one there now.
    void written();
    // Writes the kept bytes back when the file no longer holds them; a file
    // that was not there before goes when it is still the one written()
    // saw. 0, or 1 after pushing the safe-write helper's message or "%s: %s;
    // not the file the change wrote" (it stays); 0 when nothing is kept.
    int putBack(kel_el_estack *st) const;

private:
    kelqOVFileCopy copy_;
    bool kept_ = false;
    bool absent_ = false;
    std::optional<kel_owned_id> made_;
};
