// The bookings of a plain bookings file of this version, as the import
// takes them: full copies, marked imported and confirmed, without the
// bookings the file marks deleted, and only when every date is a day.
// Not the reading of the file (datafiles/ov_buchungen.h) nor the writing of
// the period's file (import/ov_import_writer.h), which gives SEQ.
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"

#include <memory>
#include <string>
#include <vector>

// True when the booking is marked deleted (DEL set, as the journal marks
// it): it counts nowhere, is imported nowhere and exported nowhere.
bool ov_import_deleted(const ov_xml_buchung &b);

// Every booking of doc not marked deleted, in file order, every field
// copied (BID, GID and SID too; ovImportWriter::addCopies gives a copy a new
// BID where the period already holds its BID), with IMP and PRF "1". The
// file's totals and settings play no part, and neither do the dates: the
// import takes ov_import_ov2_read_bookings.
std::vector<std::unique_ptr<ov_xml_buchung>> ov_import_ov2_bookings(const ov_xml_buchungen &doc);

// The same copies into out, each DATUM as the journal writes it and SH "S"
// or "H": a booking whose SH is no mark (ov_import_sh_mark; a missing one
// too) is not taken and is listed in *passedOver (when given). A booking
// not marked deleted whose DATUM is not wholly a real date "DD.MM.YYYY"
// (blanks at its ends aside; ov_import_date_read) pushes "%s: Datensatz %d:
// Ungültiges Datum '%s'" with location (records counted from 1 in file
// order, the deleted ones too); 1 then, out empty and *refusal (when given)
// that text without location, for the user. 0 otherwise.
int ov_import_ov2_read_bookings(const ov_xml_buchungen &doc, std::vector<std::unique_ptr<ov_xml_buchung>> &out,
                                const char *location, kel_el_estack *st, std::string *refusal = nullptr,
                                std::vector<int> *passedOver = nullptr);
