// The start-up's clean-up after an update: the files an update leaves
// behind (".dl" downloads, ".dlgz" compressed downloads, ".dlbk" previous
// versions) are removed below the data and program directories. Plain C++,
// shared by the program and its updater. Not the update itself.
#pragma once

#include "base/kel_err.h"

#include <string>
#include <string_view>

// The name is longer than, and ends with, ".dl", ".dlgz" or ".dlbk", case
// ignored.
bool ov_updateIsLeftover(std::string_view name);

// Removes the leftovers below dir: leftover files and whole leftover
// directories; other directories are cleaned in turn, except those whose
// name begins with "spool" or "archiv" (case ignored) and, outside the
// documents mode, "data". Links are removed when their name is a leftover,
// never followed. A file that cannot be deleted is left. 0, or 1 after
// pushing.
int ov_updateCleanup(bool documents, const std::string &dir, kel_el_estack *st);

// Both homes: in documents mode the data directory first, then the program
// directory. 0, or 1 after pushing "%s: cleanup() fails".
int ov_updateCleanupHomes(bool documents, const std::string &programHome, const std::string &dataHome,
                          kel_el_estack *st);
