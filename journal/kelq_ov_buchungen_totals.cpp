// The journal's totals panel, the opening balance of an account's journal
// and its running balance column. Filled in by the totals part of the
// journal; until then the panel stays empty.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::onTotal() {}

void kelqOVBuchungen::computeAB() {}

void kelqOVBuchungen::updateSaldo() {}
