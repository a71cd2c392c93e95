// The journal's find bar without widgets: where a text occurs in a cell,
// ignoring case as the base library folds it (A-Z and Ä Ö Ü). Not the
// marking or the stepping from row to row (kelq_ov_buchungen_find.cpp).
#pragma once

#include <QString>

#include <vector>

// Character positions of every occurrence of needle in text, left to right,
// each search going on after the end of the previous hit (no overlaps).
// An empty needle occurs nowhere.
std::vector<int> ov_journalFindAll(const QString &text, const QString &needle);
