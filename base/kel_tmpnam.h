// Fresh temporary files and directories, created together with their names
// (mkstemp, mkdtemp), so that no other process or earlier run can claim a
// name between choosing and making it: the transfer worker's upload
// placeholder, the work trees of backup and restore below the data
// directory's "tmp". Not for files kept by the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Creates a new, empty file with a unique name (mode 0600) in $TMPDIR, or in
// /tmp when that is unset, and returns its path; the caller owns the file and
// deletes it. Creation and naming are one atomic step, so no other process
// can take the name in between; safe to call from any thread. Returns
// nullopt, errno set, when no file can be created.
std::optional<std::string> kel_tmpnam();

// Creates a new directory (mode 0700) in the existing directory dir, named
// prefix followed by six letters or digits, and returns its path; nullopt,
// errno set, when none can be made. Two calls never get the same directory,
// whatever the prefix (a time in seconds may repeat).
std::optional<std::string> kel_mkdtemp(const std::string &dir, std::string_view prefix);
