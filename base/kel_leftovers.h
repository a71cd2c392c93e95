// What killed runs leave in a data directory, and the start-up clean-up
// that removes it, all through kel_owned.h: the runs that put trees in
// place (restore, pack import) or move them aside to remove them (a
// company's deletion), and the changes of a company or period, are finished
// or undone by their records
// (kel_run_record.h); temporaries of kel_atomic_file go only in the folders
// the program writes its files into, and only those of the files it writes
// there; "tmp" is emptied. A tree built aside is the business of its
// run's record: its name proves nothing. Nothing is ever removed because of
// its name in a folder the program does not write, nor through a symbolic
// link. Only the process that holds the data directory's lock may run it:
// while another writer runs, all of these are live.
// Not the update's files (exchange/ov_update_cleanup.h).
#pragma once

#include "base/kel_err.h"

#include <string>
#include <string_view>

// The records of the data directory's multi-step runs, in the data
// directory itself.
inline constexpr char KEL_RESTORE_RECORD[] = ".ov-restore-record";
inline constexpr char KEL_IMPORT_RECORD[] = ".ov-import-record";
inline constexpr char KEL_DELETE_RECORD[] = ".ov-delete-record";
// A change of a company or period (its record, its number, a new company or
// period, a renamed period): the files it rewrites, the folders it renames
// and the trees it places.
inline constexpr char KEL_CHANGE_RECORD[] = ".ov-change-record";

// The start-up clean-up of the data directory datHome, in this order:
// 1. each run record there is settled (kel_run_record_recover);
// 2. regular files named exactly as kel_atomic_file names the temporaries
//    of a file the program writes in that folder are removed: in "etc" of
//    the settings, tax rates, notes, tax offices and chart templates, in
//    "etc/user" of the user file and keyrings, in "spool/<6 digits>/<8
//    digits>" of the period files and in its "backup" of the journal's
//    copies ("<8 digits>_<6 digits>.xml"), in "archiv/<6 digits>/<8
//    digits>/<4 digits>" of "info.md5" and the received "*.pdf.ov2" lists,
//    in "backup" and "mail" of ".ov2" files, in datHome of the run records;
// 3. "tmp", when there is one, is emptied (kel_owned_renew_work_folder).
// Folders are entered only as directories, never through a link; anything
// else stays. Goes on after a failure; 0 when all went well, else 1 after
// pushing the reasons; st is required. *removed (when given) counts what
// went (a tree or a file once; tmp's contents not); report (when given)
// gets what a record named and could not prove the run's.
struct kel_owned_report;
int kel_remove_leftovers(const std::string &datHome, kel_el_estack *st, int *removed = nullptr,
                         kel_owned_report *report = nullptr);

// Makes path, a data directory's "tmp", an empty directory of the
// program's own (kel_owned_renew_work_folder).
int kel_renew_dir(const std::string &path, kel_el_estack *st);
