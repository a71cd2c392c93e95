// What killed runs leave in a data directory, and the start-up clean-up
// that removes it: the runs that put trees in place (restore, pack import)
// are finished or undone by their records (kel_run_record.h); temporaries
// of kel_atomic_file go only in the folders the program writes its files
// into; trees built aside under ".new-<name>" only where the program builds
// them; "tmp" is emptied. Nothing is ever removed because of its name in a
// folder the program does not write, nor through a symbolic link. Only the
// process that holds the data directory's lock may run it: while another
// writer runs, all of these are live.
// Not the update's files (exchange/ov_update_cleanup.h).
#pragma once

#include "base/kel_err.h"

#include <string>
#include <string_view>

// The name prefix of a tree that is being built beside its target.
inline constexpr std::string_view KEL_NEW_TREE_PREFIX = ".new-";

// The records of the data directory's multi-step runs, in the data
// directory itself.
inline constexpr char KEL_RESTORE_RECORD[] = ".ov-restore-record";
inline constexpr char KEL_IMPORT_RECORD[] = ".ov-import-record";

// The start-up clean-up of the data directory datHome, in this order:
// 1. each run record there is settled (kel_run_record_recover);
// 2. regular files named as kel_atomic_file names its temporaries are
//    removed in the folders the program writes into: "etc", "etc/user",
//    "spool/<6 digits>/<8 digits>" and its "backup", "archiv/<6 digits>/
//    <8 digits>/<4 digits>"; in "backup" and "mail" only those of ".ov2"
//    files; in datHome only those of the run records;
// 3. directories "spool/.new-<6 digits>", "archiv/.new-<6 digits>" and
//    "spool/<6 digits>/.new-<8 digits>" go with everything in them;
// 4. "tmp", when there is one, is emptied (kel_renew_dir).
// Folders are entered only as directories, never through a link; anything
// else stays. Goes on after a failure; 0 when all went well, else 1 after
// pushing the reasons; st is required. *removed (when given) counts what
// went (a tree or a file once; tmp's contents not).
int kel_remove_leftovers(const std::string &datHome, kel_el_estack *st, int *removed = nullptr);

// Makes path an empty directory of the program's own: whatever is there
// goes (a directory with everything below it, never following a link; a
// link or any other entry as itself), then the directory is made (0700)
// unless a part of the old one could not be removed. Failures of the
// removal are pushed and otherwise ignored; 1 only when there is no
// directory at path afterwards, with errno of the failing mkdir() and
// "%s: %s; %s" pushed.
int kel_renew_dir(const std::string &path, kel_el_estack *st);
