// Taking every imported booking out of a period's bookings document in one
// step, with the journal sums corrected, so that a failed or doubled import
// can be undone as a whole.
// Not the question, the reading or the writing of the file (the main
// window's menu command, import/kelq_ov_imp_delete.h).
#pragma once

#include "datafiles/ov_buchungen.h"

#include <memory>

// A new document: full copies of the bookings without IMP in their order,
// of every SUMME and every setting; each SUMME whose KONTO is the JID of an
// imported booking with a BETRAG reduced by that amount on the booking's
// side ("%.2f"; missing sums are not made); SOLL_TOTAL and HABEN_TOTAL
// computed anew from the bookings kept. The document's own JID is not
// carried over.
std::unique_ptr<ov_xml_buchungen> ov_import_without_imported(const ov_xml_buchungen &doc);
