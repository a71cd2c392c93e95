// Printing the journal. Filled in by the printing part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::drucken() {}
