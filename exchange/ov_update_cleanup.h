// The start-up's clean-up after an update: what an earlier install names in
// its record below the data and program directories is finished or undone
// (kel_update_record.h), and nothing else is touched: a file is never
// removed because its name looks like a download or a backup. Plain C++,
// shared by the program and its updater. Not the update itself.
#pragma once

#include "base/kel_err.h"
#include "base/kel_update_record.h"

#include <string>

// Finishes or undoes what the record in dir (the home side) names
// (ov_updateRecover, which adds to settled); the documents flag is kept for
// its callers and changes nothing here. 0, or 1 after pushing "%s:
// cleanup() fails".
int ov_updateCleanup(bool documents, const std::string &dir, ovUpdateHome side, kel_el_estack *st,
                     ovUpdateSettled *settled = nullptr);

// Both homes: in documents mode the data directory first, then the program
// directory. 0, or 1 after pushing "%s: cleanup() fails".
int ov_updateCleanupHomes(bool documents, const std::string &programHome, const std::string &dataHome,
                          kel_el_estack *st, ovUpdateSettled *settled = nullptr);
