// Company backups without widgets: the archive format and its key rule, the
// directory copy, writing an archive of chosen companies and reading one
// back into a data directory. An archive is a ZIP of a temporary tree with
// "./keyring.xml" (one item per saved company, enciphered with the backup
// key) and "./spool/<fkn>/...", "./archiv/<fkn>/..." copied unchanged; a
// "spool" directory and a "keyring.xml" make a backup, nothing else marks
// it. The backup and restore forms call these; so does the fuzz target.
// Not the forms, and not the ZIP format itself (base/kel_zip.h).
#pragma once

#include "base/kel_err.h"
#include "base/kel_zip.h"
#include "datafiles/ov_keyring.h"

#include <memory>
#include <string>
#include <vector>

// The password of a backup saved without one: the program's own default,
// which existing archives rely on.
inline constexpr char OV_BACKUP_DEFAULT_PASSWORD[] = "xj";

// The backup key of a password (UTF-8): the MD5 of its ISO-8859-1 bytes as
// 32 hexadecimal digits.
std::string ov_backup_key(const std::string &password);

// Creates the work tree of one backup or restore:
// "<datHome>/tmp/<now>-" and six letters or digits (mode 0700), unique
// even for two runs in the same second, into *dir; the data directory's
// "tmp" first when it is missing (a start makes it, an installation that
// never started has none). 0, or 1 after pushing "%s: %s; mkdir() fails"
// (location loc, the path that could not be made).
int ov_backup_mkTmpDir(const std::string &datHome, long long now, std::string *dir, const char *loc,
                       kel_el_estack *st);

// Creates the directory (mode 0700). 0, or 1 after pushing
// "%s: %s; %s" (location loc, the path, the errno text of "mkdir()").
int ov_backup_mkdir(const std::string &path, const char *loc, kel_el_estack *st);

// Copies the directory `from` into the existing directory `to` as
// `to`/<last name of from>, which must not exist. Entries in name order
// ignoring case; names starting with "." and symbolic links are left out, so
// nothing outside the tree is ever copied. Files are made 0600 and
// directories 0700 whatever the source's modes; each directory is synced
// once its entries are in. 0, or 1 after pushing (location
// "kelqOVBackup::cpDir()") "%s: %s; does not exist" (from), "%s: %s; already
// exist" or "%s: %s; mkdir() fails" (the target), "%s: kel_cp() fails",
// "%s: %s; fsync() fails" or "%s: cpDir() fails"; what was copied before a
// failure stays.
int ov_backup_cpDir(const std::string &from, const std::string &to, kel_el_estack *st);

// Writes the backup of the companies fkns (in that order; numbers without a
// keyring item are left out) to archive (an absolute path; mode 0600,
// replaced only when complete). The user's keyring is read from datHome with
// keyringKey; the backup keyring gets backupKey; the tree is built in a
// work tree of ov_backup_mkTmpDir(datHome, now) and removed afterwards. 0, or 1 after
// pushing (location "kelqOVBackup::backup()") "%s: ov_xml_keyring_read()
// fails", "%s: %s; mkdir() fails", "%s: cpDir() fails",
// "%s: ov_xml_keyring_write() fails", "%s: kel_zip_create() fails" or
// "%s: %s; kel_rmdir() fails"; a failed attempt leaves its tree for the
// start-up sequence to remove.
int ov_backup_write(const std::string &datHome, const char *keyringKey, const std::vector<int> &fkns,
                    const std::string &archive, const std::string &backupKey, long long now, kel_el_estack *st);

// What unpacking an archive into an existing, empty directory found.
enum class ov_backup_unpacked {
    ok,
    unreadable, // no ZIP, damaged (also entries sharing data or growing past
                // their size), or an entry that would land outside the directory
    tooLarge,   // declares more unpacked data than a backup of its size holds
    noSpace,    // declares more than the disk has free
    noSpool,    // no "spool" directory
    noKeyring,  // no "keyring.xml" file
    notWritten, // the archive reads, but a step of the disk failed while unpacking (a full disk)
};
// Unpacks only what a backup of this program holds: "keyring.xml",
// "spool/" and "archiv/" with the trees of six-digit company directories,
// no name starting with "."; other entries are passed over. A refused
// archive leaves nothing below tmp; extent, when given, gets the sizes;
// err, when given, the system error of notWritten.
ov_backup_unpacked ov_backup_unpack(const std::string &archive, const std::string &tmp,
                                    kel_zip_extent *extent = nullptr, int *err = nullptr);

// The restore's words for an archive that was not unpacked ("" for ok);
// err is the cause of notWritten.
std::string ov_backup_refusal(ov_backup_unpacked result, const kel_zip_extent &extent, int err = 0);

// The backup keyring of an unpacked tree under the key; NULL when it does
// not open (nothing is left on any stack).
std::unique_ptr<ov_xml_keyring> ov_backup_readKeyring(const std::string &tmp, const std::string &key);

// Every item's FKN is 1-6 digits: only then can it name the company
// directories that are copied.
bool ov_backup_keyringSound(const ov_xml_keyring &ring);

// One company of an archive as the restore lists it: "%s " of the FKN, the
// NAME and " (vorhanden)" when the user's keyring holds its number.
struct ov_restore_row {
    int fkn = 0;
    std::string text;
    bool present = false;
};
std::vector<ov_restore_row> ov_restore_rows(const ov_xml_keyring &backup, const ov_xml_keyring &user);

// Reads the companies fkns (in that order; numbers the archive's keyring
// lacks, and those the user's keyring holds, are left out) from the
// unpacked tree tmp into datHome, all or nothing. A company tree that is
// on disk already ("spool/%06d", or "archiv/%06d" when the archive has
// one) is never replaced: the call fails before it changes anything. Else
// each company's trees are built complete and synced beside their targets
// (kel_run_record_staging_name of the company number; "spool" and
// "archiv" created when missing),
// each is renamed into place, then the keyring items are appended to
// "etc/user/keyring.xml" (keyringKey), so the keyring never names a company
// whose trees are not complete. Before the first tree is filled the run's
// record (KEL_RESTORE_RECORD in datHome) names the trees and the keyring,
// and it is removed after the keyring is written: a run killed in between
// is finished or undone by the next start, or by this call when it finds
// the record first. Then tmp is removed. 0, or 1 after pushing (location
// "kelqOVRestore::restore()") "%s: kel_run_record_recover() fails", "%s:
// ov_xml_keyring_read() fails", "%s: %s; already exist" (location
// "kelqOVBackup::cpDir()", the target) or "%s: %s; does not exist" below
// "%s: cpDir() fails", "%s: %s; mkdir() fails", "%s: %s; kel_rmdir()
// fails", "%s: kel_run_record::write() fails", "%s: %s; %s; %s" (the
// rename), "%s: ov_xml_keyring_write() fails". Until the keyring is written
// a failure takes back every tree this call made, as far as the record
// proves it the call's (kel_run_record::undo), and leaves the keyring as
// it was. Once the keyring is written, the files the backup carried whole
// are put in place under their own names: a missing one is written, one
// that is there is kept, and kept (when given) names those whose bytes
// differ from the backup's. 3, after pushing, when such a file could not
// be written (the companies are read in, and the files before it); 2,
// after pushing, when the companies were read in but the run's record or
// tmp could not be removed: the next start removes them. report (when
// given) gets what an earlier run's record or this call's undo could not
// prove its own.
struct kel_owned_report;
int ov_restore_write(const std::string &tmp, const std::string &datHome, const std::string &backupKey,
                     const char *keyringKey, const std::vector<int> &fkns, kel_el_estack *st,
                     kel_owned_report *report = nullptr, std::vector<std::string> *kept = nullptr);
