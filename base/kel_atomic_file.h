// Safe replacement of a file: everything the program writes goes to a
// temporary file in the target's directory, is flushed and synced, and is
// renamed over the target; the directory is synced after the rename, and
// the write is done only once that sync succeeded. Any failure leaves the
// old target byte-identical and removes the temporary.
// Not for appending to or editing a file in place.
#pragma once

#include "base/kel_err.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// For a writer that must name the new bytes before they take the file's
// name (a run record): called with the temporary's path once it is
// complete, synced and closed, right before the rename. A non-zero result,
// after pushing why, fails the commit (the target stays, the temporary
// goes).
using kel_atomic_before_rename = std::function<int(const std::string &temp)>;

class kel_atomic_file {
public:
    // target: the file to replace; mode: permissions of the new file. The
    // program's files hold business data, so only a file meant for others
    // (a program file, a desktop entry) asks for more than 0600.
    explicit kel_atomic_file(std::string target, mode_t mode = 0600);
    ~kel_atomic_file(); // discards the temporary unless committed
    kel_atomic_file(const kel_atomic_file &) = delete;
    kel_atomic_file &operator=(const kel_atomic_file &) = delete;

    // Creates the temporary file. 0 on success; 1 after pushing
    // "%s: %s; %s" (location, path, errno text of "open()") when st is given.
    int open(kel_el_estack *st);
    // Appends bytes. 0 on success, 1 after pushing a message.
    int write(const void *data, size_t size, kel_el_estack *st);
    int write(std::string_view data, kel_el_estack *st) { return write(data.data(), data.size(), st); }
    // The open stream, for writers that print; check commit()'s result.
    FILE *stream() { return fp_; }
    // Flushes, syncs, closes and renames over the target, then syncs the
    // directory; the write is done only once that sync succeeded. 0 on
    // success; 1 after pushing a message, with the target unchanged (a sync
    // that failed after the rename gives the target its old file back, the
    // same file, or takes the new one away when there was none; only a
    // file system that cannot swap two names keeps the new file then, and
    // says so in a second message) and the temporary removed. A failed
    // step's message names its call ("fsync()" for the folder's sync).
    int commit(kel_el_estack *st);
    // As commit(), but the file takes the target's name only where nothing
    // has it: 1 with errno EEXIST otherwise ("rename()"), as for a file that
    // must be new (a name reserved, a placeholder a record identifies).
    int commit_new(kel_el_estack *st);
    // Drops the temporary; the target stays as it was.
    void discard();
    // Gives commit() a call right before the rename (none by default).
    void before_rename(kel_atomic_before_rename ready) { before_ = std::move(ready); }

    const std::string &target() const { return target_; }
    const std::string &temp_path() const { return tmp_; }

private:
    enum class atomic_keep_how { replace, no_replace };
    int finish(atomic_keep_how how, kel_el_estack *st);

    std::string target_;
    std::string tmp_;
    // Bytes handed to write() between two starts of the disk's work.
    static constexpr size_t WRITE_AHEAD = 4 << 20;

    mode_t mode_;
    kel_atomic_before_rename before_;
    FILE *fp_ = nullptr;
    bool failed_ = false;
    size_t written_ = 0; // by write()
    size_t started_ = 0; // of which the disk was told to start writing
};

// Writes data to path through kel_atomic_file (before: see before_rename).
// 0 on success, 1 on failure.
int kel_write_file_atomic(const std::string &path, std::string_view data, kel_el_estack *st,
                          mode_t mode = 0600, kel_atomic_before_rename before = nullptr);

// The file system under dir takes a file named name written through
// kel_atomic_file: name and its temporary's name (a few characters longer)
// within the longest name it allows, the whole path within the longest
// path. dir need not exist yet (its nearest existing folder is asked).
bool kel_atomic_file_name_fits(const std::string &dir, std::string_view name);

// True for a name kel_atomic_file gives its temporaries: "." + the target's
// name + ".tmp" + six letters or digits. Such a file outlives its writer
// only when the process died between creating and renaming it.
bool kel_atomic_file_is_temp_name(std::string_view name);

// Puts a file that was written by other means (a download) in target's
// place the way every write ends: the file is synced, renamed over target
// in one step, and the directory synced. file must lie in target's
// directory. At every moment target names the old or the new content.
// 0 on success; 1 after pushing "%s: %s; %s" (location, file or the
// directory, errno text of "open()", "fsync()" or "rename()") when st is
// given, with target as it was and file left for the caller (a directory
// sync that failed after the rename puts both back).
int kel_atomic_install(const std::string &file, const std::string &target, kel_el_estack *st);

// Keeps the present content of path under the name backup before path is
// replaced: a hard link to the same file, synced into its directory (a link
// whose directory cannot be synced goes again), or, where the file system
// makes none, a copy (kel_cp) that is complete before it takes the name. An
// existing backup is removed first; path itself is never touched.
// 0 on success; 1 after pushing when st is given.
int kel_keep_backup(const std::string &path, const std::string &backup, kel_el_estack *st);

// Leaves at copy a file with the present bytes of path, to keep: where the
// file system shares blocks between files, a clone of path (reflink), else
// a second name of path itself (a hard link), else a byte copy (kel_cp).
// A link is a copy only because path is never written into: every write of
// the program replaces a file by a rename (kel_atomic_file), so a later
// write leaves the linked bytes to copy alone. copy, where it exists, is
// replaced by a rename, never written into either (it may be such a link),
// and the folder is synced before the call ends: a kill leaves the old
// copy or the new one. 0 on success; 1 after pushing "%s: %s; %s"
// (location, the path concerned, errno text of the failed call) when st is
// given, with copy as it was and no temporary left.
int kel_keep_copy(const std::string &path, const std::string &copy, kel_el_estack *st);

// The old file that a done write of target could not remove under its
// second name (a temporary of target, ".<name>.tmpXXXXXX"): its path and the
// errno of the removal. Every later write tries it again first (the start
// removes it as a temporary); nullopt once it is gone, or when none was
// left for target.
struct kel_atomic_left {
    std::string path;
    int err;
};
std::optional<kel_atomic_left> kel_atomic_file_left_behind(const std::string &target);

// Waits until the replaced files handed to the release thread are let go
// of (a test, or whoever needs their space back at once).
void kel_atomic_file_wait_released();

// Test seam: when set, called before each step ("open", "write", "flush",
// "fsync", "close", "rename"; "install" and "link" open kel_atomic_install
// and kel_keep_backup; "unlink-kept" removes the replaced file's second name
// after a done write); a non-zero result makes that step fail with EIO.
// Multi-step operations on trees call it too through kel_io_fault, so that
// a test can fail or end the process at any of their steps. Production code
// never sets it.
using kel_io_fault_fn = int (*)(const char *step);
void kel_io_set_fault_hook(kel_io_fault_fn hook);

// The errno a step failed by the seam reports (EIO until set; 0 sets EIO
// again), so that a test can make a step fail as a full disk would.
void kel_io_set_fault_errno(int err);

// Test seam: makes the file system act as one without the renames that
// swap two files or refuse to replace one (KEL_IO_NO_EXCHANGE), without
// hard links (KEL_IO_NO_LINKS) or without clones (KEL_IO_NO_CLONES); 0
// ends it.
inline constexpr unsigned KEL_IO_NO_EXCHANGE = 1;
inline constexpr unsigned KEL_IO_NO_LINKS = 2;
// Without clones that share blocks between files (reflinks).
inline constexpr unsigned KEL_IO_NO_CLONES = 4;
void kel_io_set_fs_without(unsigned what);

// Runs the seam for one step of a multi-step operation ("mkdir",
// "fsync-dir", "rename-dir", "remove"); true, with errno EIO, when the
// step is to fail. path (when known) goes to the write hook below.
bool kel_io_fault(const char *step, const std::string &path = std::string());

// Test seam: when set, told the step and the file or folder of each write
// as it starts (a file's "open", "install", "link", a folder's "mkdir",
// "rename-dir", "remove"), before the fault hook is asked; path is empty
// where the caller does not say. A file's write given up before its end
// (kel_atomic_file::discard) is told as "discard".
using kel_io_write_fn = void (*)(const char *step, const std::string &path);
void kel_io_set_write_hook(kel_io_write_fn hook);

// Syncs the directory itself, so that entries made, renamed or removed in
// it survive a power cut (step "fsync-dir"). 0, or 1 after pushing
// "%s: %s; %s" (location, dir, errno text of "fsync()").
int kel_fsync_dir(const std::string &dir, kel_el_estack *st);

// Creates the directory with the mode and syncs its parent (steps "mkdir",
// "fsync-dir"); a directory whose parent could not be synced is removed
// again. 0, or 1 with errno kept after pushing "%s: %s; %s" (location, path
// or its parent, errno text of "mkdir()" or "fsync()").
int kel_mkdir_synced(const std::string &path, mode_t mode, kel_el_estack *st);
