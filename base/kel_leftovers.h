// What interrupted writes leave in a data tree: the temporaries that
// kel_atomic_file makes beside its targets, and trees built beside their
// targets under ".new-<name>" until one rename puts them in place. Only the
// process that owns the tree (it holds the data directory's lock) may sweep
// them: while another writer runs, they are live.
#pragma once

#include "base/kel_err.h"

#include <string>
#include <string_view>

// The name prefix of a tree that is being built beside its target.
inline constexpr std::string_view KEL_NEW_TREE_PREFIX = ".new-";

// Removes, in root and every directory below it (never through a symbolic
// link), the regular files named as kel_atomic_file names its temporaries
// and the directories named KEL_NEW_TREE_PREFIX + something, with everything
// in them. Anything else stays as it is. Goes on after a failure; 0 when
// everything found was removed, else 1 after pushing the reasons
// ("%s: %s; %s" with the path and the errno text of the failing call,
// "%s: kel_rmdir() fails"); st is required. *removed (when given) counts
// what went.
int kel_remove_leftovers(const std::string &root, kel_el_estack *st, int *removed = nullptr);
