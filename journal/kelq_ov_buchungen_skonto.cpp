// The automatic cash-discount bookings of the journal. Filled in by the
// cash-discount part of the journal; until then there are none to keep up
// to date and the run always succeeds.
#include "journal/kelq_ov_buchungen.h"

int kelqOVBuchungen::skontoBuchungen()
{
    return 0;
}
