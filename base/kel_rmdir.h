// Removing a directory with everything below it. Symbolic links inside the
// tree are removed as links; nothing outside the tree is ever followed into.
// Not for single files (kel_unlink) or emptying a directory in place.
#pragma once

#include "base/kel_err.h"

// Removes the directory `path`, depth first, with all files, links and
// directories below it. A `path` that is itself a symbolic link is refused
// like a file. st is required. Returns 0 on success; 1 at the first failure,
// errno kept, after pushing one of (location first):
//   "%s: %s; %s"              the path concerned and the errno text of
//                             "lstat()", "open()", "fdopendir()", "unlink()"
//                             (naming the entry) or "rmdir()"
//   "%s: %s"                  errno text of "readdir()" or "closedir()"
//   "%s: %s; not a directory" path
//   "%s: kel_rmdir() fails"   on top of a failure in a subdirectory
// Entries removed before a failure stay removed.
int kel_rmdir(const char *path, kel_el_estack *st);
