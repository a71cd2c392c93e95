// The main window's import of data-centre period packs: the menu command
// and a pack named on the command line run the import dialog and build the
// period it names; the EW-Modus start takes in the "*.exp" packs waiting in
// the company's directory. Registered in the neighbour table as
// onDatenImportI and loadExports.
// Not the dialog (kelq_ov_import_dialog.h) and not what a period's files
// are made of (ov_pack_import.h).
#pragma once

#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "datafiles/ov_keyring.h"

#include <memory>
#include <optional>
#include <string>

class kelqOV;
class kelqOVZRBuild;
struct kel_el_estack;
struct ov_xml_pack;

// Outside the EW-Modus runs the import dialog (path unused; the dialog gets
// the command-line file while the window still holds it) and builds the
// period it was accepted for; in the EW-Modus takes in the pack at path
// (none: nothing to do). The period is built aside and moved into place
// last; then a new company's keyring item is written and the period made
// current. 0 when the period was made, the dialog cancelled, the pack's
// company folder cannot be written (said as for the company's commands) or
// there was nothing to do; 1 after pushing the failing step's message (location
// "kelqOV::onDatenImport()"), with everything this call did taken back: no
// period, no new company directory, keyring.xml as it was, the previous
// company and period current.
int kelq_ovDatenImportI(kelqOV &ov, const char *path);

// EW-Modus start: every "<fkn>_<period>.exp" in the -F company's directory,
// in name order, whose period does not exist yet. 0 when all were taken in
// (or none waited); 1 after the first failure, which is shown.
int kelq_ovLoadExports(kelqOV &ov);

// Where and how a pack's period is written, for kelq_ovImportPeriodFiles.
struct kelqOVImportTarget {
    std::string datHome;
    int fkn = 0, von = 0, bis = 0, jahr = 0;
    std::string companyKey;                    // the key of the period's files ("": plain)
    ov_xml_keyring *ring = nullptr;            // the keyring in memory; none in the EW-Modus
    std::unique_ptr<ov_xml_key_firma> newItem; // the item of a company the keyring lacks
    std::string ringPath;                      // "etc/user/keyring.xml" and its key
    const char *ringKey = nullptr;
    // Set when newItem was appended to ring and written: the keyring file's
    // bytes before (none: there was no file), to put back on a later failure.
    bool itemWritten = false;
    std::optional<std::string> ringBefore;
    // The run's record (KEL_IMPORT_RECORD), from before the period is filled
    // until this target goes: declared before the build, the target outlives
    // it, so that the record names the period until the build has kept or
    // removed it.
    std::unique_ptr<kel_run_record> record;
    // What an earlier, killed import left and could not be proved its own
    // (its record set aside included), for the user.
    kel_owned_report left;
};

// The files of an import, without the window, so that at no moment the
// keyring names a period that is not complete on disk: the period is built
// aside in build (never over an existing one: the company's other periods
// and files are not touched), synced and renamed into place; then newItem,
// when given, is appended to ring and the keyring written. Before the
// period is filled, t.record names the tree aside, its place, a company
// directory the build made and the keyring; a run killed before t.record
// is removed is settled by the next start, or by this call when it finds
// the record first (what that could not prove the killed run's, and a
// record that does not read, set aside, go into t.left). 0, or 1 after pushing the failing step's message
// (location "kelqOV::onDatenImport()": "%s: kel_run_record_recover()
// fails", "%s: zrCreate() fails", "%s: kel_run_record::write() fails",
// those of ov_pack_writePeriod, "%s: ov_xml_keyring_write() fails") with
// ring and its file as they were; the built period goes with build unless
// the caller keeps it, and the record after it, with t, once nothing it
// names is left to settle.
int kelq_ovImportPeriodFiles(const ov_xml_pack &pack, kelqOVImportTarget &t, kelqOVZRBuild &build,
                             kel_el_estack *st);
