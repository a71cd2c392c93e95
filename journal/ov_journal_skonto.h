// The rules of the journal's automatic cash-discount bookings without
// widgets. So far: which booking carries a discount that needs its pair of
// bookings in "Umbuchungen". Not the run that creates and refreshes them.
#pragma once

#include "datafiles/ov_buchungen.h"

// A booking whose cash discount is posted: SK_BETRAG non-empty and KONTO
// present and not a general-ledger account (beginning with "0"). Deleted
// bookings count too, so that their pair is kept and marked with them.
// The one test for sources and for pairs that lost theirs.
bool ov_journalIsSkontoSource(const ov_xml_buchung &b);
