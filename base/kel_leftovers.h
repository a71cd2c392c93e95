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

#include "base/kel_datadir.h"
#include "base/kel_err.h"

#include <string>
#include <string_view>

// The start-up clean-up of the data directory datHome, in this order:
// 1. each run record there is settled (kel_run_record_recover; one that the
//    keyring settles after the login, KEL_DD_KEYS, stays where it cannot
//    prove what it names);
// 2. regular files named exactly as kel_atomic_file names the temporaries
//    of a file the program writes in that folder are removed: the file
//    rows of the data directory's table (kel_datadir.h) that the start
//    clears of their temporaries;
// 3. the work folder ("tmp"), when there is one, is emptied (kel_owned_renew_work_folder).
// Folders are entered only as directories, never through a link; anything
// else stays. Goes on after a failure; 0 when all went well, else 1 after
// pushing the reasons; st is required. *removed (when given) counts what
// went (a tree or a file once; tmp's contents not); report (when given)
// gets what a record named and could not prove the run's, each entry
// labelled with the run (kel_leftovers_run_words).
struct kel_owned_report;
int kel_remove_leftovers(const std::string &datHome, kel_el_estack *st, int *removed = nullptr,
                         kel_owned_report *report = nullptr);

// What the user reads for the run of a record in the data directory's
// table ("eine abgebrochene Wiederherstellung", ...): the words a report
// of what it left names it by (kel_owned_report::entry::run).
std::string kel_leftovers_run_words(std::string_view record);

// Makes path, a data directory's "tmp", an empty directory of the
// program's own (kel_owned_renew_work_folder).
int kel_renew_dir(const std::string &path, kel_el_estack *st);
