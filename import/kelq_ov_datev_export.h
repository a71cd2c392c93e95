// The main window's DATEV export: the current period's bookings written as
// a DATEV booking batch to a file the user names. Registered in the
// neighbour table as onExportDatev.
// Not the batch's layout (import/core/ov_datev_export.h) nor its import
// (the import assistant).
#pragma once

class kelqOV;

// Reads the period's "buchungen.xml", asks for the target (the file
// dialog's seam), writes the batch through a temporary file renamed over
// the target and then shows "%d Buchung(en) exportiert". A missing
// bookings file gives "Keine Buchungen gefunden!", one that does not read
// and every failed write the error dialog; an existing target then stays
// as it was.
void kelq_ovExportDatev(kelqOV &ov);
