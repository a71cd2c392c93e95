// A missing account created from the journal's entry line. Filled in by the
// new-account part of the journal; until then every account passes.
#include "journal/kelq_ov_buchungen.h"

int kelqOVBuchungen::buchungKontoNew(kelQOVLineEdit *, kelQOVLineEdit *)
{
    return 0;
}
