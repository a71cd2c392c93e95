// Moving a booking one row up or down within its date. Filled in by the
// row-moving part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::onMoveUp() {}

void kelqOVBuchungen::onMoveDown() {}
