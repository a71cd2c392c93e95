// The company and period directories below a data directory: their names,
// the rules that recognise them, counting them and creating a new period's
// directories, also aside under a temporary name that is renamed into place
// once the period is complete. Plain file-system code without widgets.
// Not what a period directory holds: each data file has its own reader and
// writer in datafiles/.
#pragma once

#include "base/kel_owned.h"
#include "datafiles/ov_info.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct kel_el_estack;

// "%04d%02d%02d" of year, first and last month; a last month equal to the
// first is written 00 (so is 0).
std::string kelq_ov_periodName(int jahr, int von, int bis);

// The window caption right after a company or period is created:
// "k.e.l. Ovanta - %06d / <name> %02d-%02d.%04d", or "... %02d.%04d" when bis
// is 0; no check-mode marker.
std::string kelq_ov_createdCaption(int fkn, const std::string &name, int von, int bis, int jahr);

// The period state of a new period: FKN "%06d", ZR_JAHR, ZR_VON and ZR_BIS
// as plain decimal numbers (bis as given, also when it equals von), CREATE
// and one LOG entry "create", both with the time text now.
std::unique_ptr<ov_xml_info> kelq_ov_newPeriodInfo(int fkn, int von, int bis, int jahr, const std::string &now);

// "<datHome>/spool/%06d".
std::string kelq_ov_firmaDir(const std::string &datHome, int fkn);

// "<datHome>/spool/%06d/<periodName>".
std::string kelq_ov_zrDir(const std::string &datHome, int fkn, int jahr, int von, int bis);

// Names of the entries of dir that are directories (links to directories
// count) and whose names are exactly `digits` decimal digits, sorted
// ascending. A missing or unreadable dir gives none.
std::vector<std::string> kelq_ov_digitDirs(const std::string &dir, size_t digits);

// The company directories below "<datHome>/spool" (6 digits) and the period
// directories of one company (8 digits), ascending.
std::vector<std::string> kelq_ov_firmaDirs(const std::string &datHome);
std::vector<std::string> kelq_ov_zrDirs(const std::string &datHome, int fkn);

// Numbers of the above; a missing directory counts 0. Never fail.
int kelq_ov_firmaCount(const std::string &datHome);
int kelq_ov_zrCount(const std::string &datHome, int fkn);

// Creates the company directory when it is missing and the period
// directory, which must not exist yet. 0 on success; 1 after pushing one
// message (location "kelqOV:zrCreate"):
//   "%s: %s; %s"                             mkdir failed (path, errno text)
//   "%s: Das Verzeichnis %s existiert bereits!" the period directory exists
// Nothing that exists is changed.
int kelq_ov_zrCreate(const std::string &datHome, int fkn, int von, int bis, int jahr, kel_el_estack *st);

// A new period directory built aside, so that a failure never leaves a
// half-built period that blocks its re-creation: the files go into
// "spool/%06d/" + kel_run_record_staging_name(<period>), a hidden name with
// a random part that the recognition rules ignore and no user's folder
// has, and
// commit() renames it to "<period>" without replacing anything. Unless
// keep() was called, the destructor removes what the object created
// (abort()), so a later failure of the caller takes the period back too.
class kelqOVZRBuild {
public:
    kelqOVZRBuild(std::string datHome, int fkn, int von, int bis, int jahr);
    ~kelqOVZRBuild();
    kelqOVZRBuild(const kelqOVZRBuild &) = delete;
    kelqOVZRBuild &operator=(const kelqOVZRBuild &) = delete;

    // The checks and messages of kelq_ov_zrCreate (company directory created
    // when missing, "Das Verzeichnis %s existiert bereits!" when the period
    // exists), then the temporary directory is created; each directory made
    // is synced into its parent. 0, or 1 after pushing (location
    // "kelqOV:zrCreate") the messages of kelq_ov_zrCreate or "%s: %s; %s"
    // with the errno text of "mkdir()" or "fsync()".
    int create(kel_el_estack *st) { return createFirma(st) || createStaging(st); }
    // The two halves of create(), for a caller that records the temporary
    // directory's name before it exists (a pack import's run record).
    int createFirma(kel_el_estack *st);
    int createStaging(kel_el_estack *st);
    // Where the files go until commit(): the temporary directory.
    const std::string &dir() const { return tmp_; }
    // The period directory "<datHome>/spool/%06d/<period>".
    const std::string &target() const { return target_; }
    // Whether create() made the company directory.
    bool createdFirmaDir() const { return createdFirma_; }
    // The last file step: renames the temporary directory to the period's
    // name, never over an existing entry, and syncs the company directory.
    // 0, or 1 after pushing (location "kelqOV:zrCreate") "%s: Das
    // Verzeichnis %s existiert bereits!" over the rename's messages when
    // the target exists, else the rename's messages and "%s: %s; kelq_ov_renameNoReplace() fails", with
    // the temporary directory still under its own name.
    int commit(kel_el_estack *st);
    // Removes the temporary directory, or after commit() the committed
    // period directory as far as it still holds only what was built, and the
    // company directory when create() made it and it is empty again, all
    // through kel_owned.h by the identities taken when they were made.
    // Messages of a failed removal are not kept: what is left behind is
    // ignored by every reader.
    void abort();
    // Keeps what was built; the destructor then removes nothing.
    void keep() { kept_ = true; }

private:
    std::string firmaDir_, target_, tmp_;
    std::optional<kel_owned_id> firmaId_, tmpId_;
    kel_owned_manifest built_;
    bool created_ = false;
    bool createdFirma_ = false;
    bool committed_ = false;
    bool kept_ = false;
};

// True when path names a regular file (links followed).
bool kelq_ov_isFile(const std::string &path);

// Plain German texts for a data directory the user cannot use as it is;
// none for an errno that is no such cause. The folder dir (below or equal
// to datHome) cannot be entered (EACCES, EPERM):
std::optional<std::string> kelq_ov_cannotEnter(const std::string &datHome, const std::string &dir, int err);
// The missing folder "<datHome>/<folder>" cannot be made (EROFS, EACCES,
// EPERM); what the folder holds is said by `holds`.
std::optional<std::string> kelq_ov_cannotMake(const std::string &datHome, const std::string &folder,
                                              const std::string &holds, int err);
// True when path names a directory (links followed).
bool kelq_ov_isDir(const std::string &path);

// A folder the program writes and this process cannot, with the cause
// found: EROFS (a read-only file system), EACCES or EPERM (no permission),
// ENOSPC (no free block or inode left); 0 when none is known.
struct kelqOVUnwritable {
    std::string folder;
    int err = 0;
};
// The first folder of the data directory that the program writes and this
// process cannot: the data directory itself, "etc", "etc/user", "spool"
// and, where they exist, "mail", "tmp", "backup" and "archiv". None when
// all of them can be written.
std::optional<kelqOVUnwritable> kelq_ov_unwritableFolder(const std::string &datHome);
// The first of folders that is there and cannot be written (as above); none
// when each one can be written or is not there.
std::optional<kelqOVUnwritable> kelq_ov_unwritableOf(const std::vector<std::string> &folders);
// One sentence: the data directory cannot be written, why, and where
// (the data directory itself, or a folder in it).
std::string kelq_ov_unwritableSentence(const std::string &datHome, const kelqOVUnwritable &u);
// What the user is told when the start found a folder of the data
// directory it cannot write: the cause and the folder, and that the
// program is open for reading only (it then writes nothing).
std::string kelq_ov_readOnlyText(const std::string &datHome, const kelqOVUnwritable &u);
// A command refused because a folder of the data directory cannot be
// written now (it could at the start): the cause and the folder.
std::string kelq_ov_unwritableText(const std::string &datHome, const kelqOVUnwritable &u);
// A folder of the open company fkn (its directory, a period, its archive)
// cannot be written: said of that company alone, at its open and by every
// command that would write into it; a full disk is said as such.
std::string kelq_ov_companyReadOnlyText(int fkn, const kelqOVUnwritable &u);
// The EW-Modus cannot work where it cannot write: the cause and that the
// program ends.
std::string kelq_ov_ewUnwritableText(const std::string &datHome, const kelqOVUnwritable &u);
// Test seam of the probe above: when set, called for each folder before it
// is probed; a non-zero errno makes that folder not writable. Production
// code never sets it.
using kelqOVWritableProbeFn = int (*)(const std::string &folder);
void kelq_ov_setWritableProbeHook(kelqOVWritableProbeFn hook);

// EW-Modus: whether the -z period is newer than the current one, both
// compared as the number "%04d%02d%02d"; a last month equal to the first
// counts as 0 on either side, so "01-01/2016" is the period 20160100.
bool kelq_ov_ewZrIsNewer(int zJahr, int zVon, int zBis, int jahr, int von, int bis);
