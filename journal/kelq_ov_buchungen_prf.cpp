// Check mode: accepting a field with F7 without the comparison. Filled in by
// the check-mode part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::prfAccept() {}
