// The main window's command "&Importierte Buchungen löschen": after the
// user confirms, every imported booking leaves the period's bookings file
// and the menu entry is disabled. Registered in the neighbour table as
// onImpDelete.
// Not how the new document is made (import/core/ov_import_delete.h).
#pragma once

class kelqOV;

// Asks; on "&Ja" reads "buchungen.xml" of the period, writes it back
// without the imported bookings and disables the entry. A file that does
// not read or a failed write shows the error dialog and leaves the file as
// it was (after a failed write the entry stays enabled).
void kelq_ovImpDelete(kelqOV &ov);
