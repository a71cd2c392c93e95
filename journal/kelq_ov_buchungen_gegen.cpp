// The counter-booking command of the journal (button and F5). Filled in by
// the counter-booking part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::onGegenPressed() {}
