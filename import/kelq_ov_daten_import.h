// The main window's import of data-centre period packs: the menu command
// and a pack named on the command line run the import dialog and build the
// period it names; the EW-Modus start takes in the "*.exp" packs waiting in
// the company's directory. Registered in the neighbour table as
// onDatenImportI and loadExports.
// Not the dialog (kelq_ov_import_dialog.h) and not what a period's files
// are made of (ov_pack_import.h).
#pragma once

class kelqOV;

// Outside the EW-Modus runs the import dialog (path unused; the dialog gets
// the command-line file while the window still holds it) and builds the
// period it was accepted for; in the EW-Modus takes in the pack at path
// (none: nothing to do). The period is built aside and moved into place
// last; then a new company's keyring item is written and the period made
// current. 0 when the period was made, the dialog cancelled or there was
// nothing to do; 1 after pushing the failing step's message (location
// "kelqOV::onDatenImport()"), with everything this call did taken back: no
// period, no new company directory, keyring.xml as it was, the previous
// company and period current.
int kelq_ovDatenImportI(kelqOV &ov, const char *path);

// EW-Modus start: every "<fkn>_<period>.exp" in the -F company's directory,
// in name order, whose period does not exist yet. 0 when all were taken in
// (or none waited); 1 after the first failure, which is shown.
int kelq_ovLoadExports(kelqOV &ov);
