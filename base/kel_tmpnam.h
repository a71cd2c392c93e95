// Fresh temporary files for data that lives only during one operation (the
// transfer worker's upload placeholder). Not for files kept by the program.
#pragma once

#include <optional>
#include <string>

// Creates a new, empty file with a unique name (mode 0600) in $TMPDIR, or in
// /tmp when that is unset, and returns its path; the caller owns the file and
// deletes it. Creation and naming are one atomic step, so no other process
// can take the name in between; safe to call from any thread. Returns
// nullopt, errno set, when no file can be created.
std::optional<std::string> kel_tmpnam();
