// Rules of the chart list without a widget: the description's sort key and
// where the group rows go after a sort by header click.
// Not the list itself (kelq_ov_konten_dialog.h).
#pragma once

#include <string>
#include <vector>

// "%d %s": the type digit and the description with ü Ü ä Ä ö Ö ß written
// u U a A o O s, so that "Überweisungen" sorts among the U's.
std::string kelq_ovDescSortKey(int digit, const std::string &desc);

// Whether an account key ("%d%04d...") is a group row's: characters 1 to 4
// are "0000".
bool kelq_ovIsGroupKey(const std::string &key);

// The order that puts each group row back in front of its type's rows after
// a sort. keys are the rows' account keys in their sorted order; the result
// lists row indices in the new order. The group row of the first row's type
// moves to the top when the first row is not one; then, wherever the type
// digit (first character) changes between neighbours and the second is no
// group row, the group row of the second's type moves in between. Group rows
// already placed before that point stay where they are.
std::vector<int> kelq_ovGroupRowsInFront(const std::vector<std::string> &keys);
