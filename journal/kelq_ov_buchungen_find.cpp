// The journal's find bar. Filled in by the search part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::onFindOpen() {}

void kelqOVBuchungen::onFindClose() {}

void kelqOVBuchungen::onFindTextChanged(const QString &) {}

void kelqOVBuchungen::onFindPrev() {}

void kelqOVBuchungen::onFindNext() {}
