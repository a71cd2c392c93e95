// The bookings of a plain bookings file of this version, as the import
// takes them: full copies, marked imported and confirmed, without the
// bookings the file marks deleted.
// Not the reading of the file (datafiles/ov_buchungen.h) nor the writing of
// the period's file (import/ov_import_writer.h), which gives SEQ.
#pragma once

#include "datafiles/ov_buchungen.h"

#include <memory>
#include <vector>

// True when the booking is marked deleted (DEL set, as the journal marks
// it): it counts nowhere, is imported nowhere and exported nowhere.
bool ov_import_deleted(const ov_xml_buchung &b);

// Every booking of doc not marked deleted, in file order, every field
// copied (BID, GID and SID too; ovImportWriter::addCopies gives a copy a new
// BID where the period already holds its BID), with IMP and PRF "1". The
// file's totals and settings play no part.
std::vector<std::unique_ptr<ov_xml_buchung>> ov_import_ov2_bookings(const ov_xml_buchungen &doc);
