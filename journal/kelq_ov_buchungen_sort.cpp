// Sorting the journal by a heading or by "Sortieren nach ...". Filled in by
// the sorting part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::onHeaderReleased(int) {}

void kelqOVBuchungen::onMenuSort(int) {}
