// Company backups without widgets: key rule, directory copy, writing and
// reading back an archive.
#include "import/ov_backup.h"

#include "base/kel_atomic_file.h"
#include "base/kel_cp.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_errno_cause.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_md5.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"
#include "base/kel_tmpnam.h"
#include "base/kel_zip.h"

#include <algorithm>
#include <fstream>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace {

#define CPDIR_LOC KEL_LOC_FN("kelqOVBackup::cpDir")
#define BACKUP_LOC KEL_LOC_FN("kelqOVBackup::backup")
#define RESTORE_LOC KEL_LOC_FN("kelqOVRestore::restore")

struct backup_stack_free {
    void operator()(kel_el_estack *st) const { kel_err_free(st); }
};
using backup_stack_ptr = std::unique_ptr<kel_el_estack, backup_stack_free>;

bool isDir(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool isFile(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool exists(const std::string &path)
{
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0;
}

// The last name of a path ("a/b/" gives "b").
std::string lastName(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names ignoring ASCII case, ties by bytes, as a directory listing sorted by
// name shows them.
bool nameBefore(const std::string &a, const std::string &b)
{
    const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](char x, char y) { return lower(x) < lower(y); });
    const bool more = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                   [&](char x, char y) { return lower(x) < lower(y); });
    return less || (!more && a < b);
}

// The visible entries of dir (no "." names), sorted; false when it cannot
// be listed.
bool listDir(const std::string &dir, std::vector<std::string> *names)
{
    std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(dir.c_str()), closedir);
    if (!d)
        return false;
    while (struct dirent *e = readdir(d.get())) {
        if (e->d_name[0] != '.')
            names->push_back(e->d_name);
    }
    std::sort(names->begin(), names->end(), nameBefore);
    return true;
}

// Copies the entries of the directory from into the existing, empty
// directory target (see ov_backup_cpDir, whose messages it pushes).
int cpEntries(const std::string &from, const std::string &target, kel_el_estack *st);

// Copies the directory from as the new directory target (see
// ov_backup_cpDir, whose messages it pushes).
int cpTree(const std::string &from, const std::string &target, kel_el_estack *st)
{
    if (!isDir(from)) {
        kel_err_push(st, -1, "%s: %s; does not exist", CPDIR_LOC, from.c_str());
        return 1;
    }
    if (exists(target)) {
        kel_err_push(st, -1, "%s: %s; already exist", CPDIR_LOC, target.c_str());
        return 1;
    }
    if (ov_backup_mkdir(target, CPDIR_LOC, st))
        return 1;
    return cpEntries(from, target, st);
}

int cpEntries(const std::string &from, const std::string &target, kel_el_estack *st)
{
    std::vector<std::string> names;
    if (!listDir(from, &names)) {
        kel_err_push(st, -1, "%s: %s; %s", CPDIR_LOC, from.c_str(), kel_errno_text("opendir()").c_str());
        return 1;
    }
    for (const std::string &name : names) {
        const std::string entry = from + "/" + name;
        struct stat sb;
        if (lstat(entry.c_str(), &sb) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(sb.st_mode)) {
            if (cpTree(entry, target + "/" + name, st)) {
                kel_err_push(st, -1, "%s: cpDir() fails", CPDIR_LOC);
                return 1;
            }
        } else if (S_ISREG(sb.st_mode)) {
            // Company data, whatever mode the source had.
            if (kel_cp(entry.c_str(), (target + "/" + name).c_str(), st, 0600)) {
                kel_err_push(st, -1, "%s: kel_cp() fails", CPDIR_LOC);
                return 1;
            }
        }
    }
    // The files are synced as they land; the directory's own entries (its
    // subdirectories) only by this.
    if (kel_fsync_dir(target, st)) {
        kel_err_push(st, -1, "%s: %s; fsync() fails", CPDIR_LOC, target.c_str());
        return 1;
    }
    return 0;
}

// What a restore takes of a backup of this program: the keyring items,
// the folders of the company trees, below them six-digit company
// directories and their trees; never a name starting with "." (the copy
// leaves those out).
// Whether parts name a file the backup carries whole (their folders, for
// dir): the restore takes what the backup carried.
bool backupWholeEntry(const std::vector<std::string> &parts, bool dir)
{
    for (const kel_dd_row *row : kel_dd_backup_whole()) {
        std::vector<std::string> want;
        const std::string folder = row->folder;
        for (size_t at = 0; folder != KEL_DD_HOME && at <= folder.size();) {
            const size_t slash = std::min(folder.find('/', at), folder.size());
            want.push_back(folder.substr(at, slash - at));
            at = slash + 1;
        }
        want.push_back(row->name);
        if (dir ? parts.size() < want.size() && std::equal(parts.begin(), parts.end(), want.begin())
                : parts == want)
            return true;
    }
    return false;
}

bool backupEntry(const std::vector<std::string> &parts, bool dir)
{
    if (parts.empty())
        return dir; // the root itself
    if (backupWholeEntry(parts, dir))
        return true;
    const std::vector<std::string> areas = kel_dd_backup_areas();
    const bool inArea = std::find(areas.begin(), areas.end(), parts[0]) != areas.end();
    if (parts.size() == 1)
        return dir ? inArea : parts[0] == kel_dd_backup_items().in_backup;
    if (!inArea)
        return false;
    if (!kel_dd_name_matches("<6>", parts[1]) || (parts.size() == 2 && !dir))
        return false;
    for (const std::string &part : parts)
        if (part[0] == '.')
            return false;
    return true;
}

// "12 KB", "3,4 MB", "1,0 GB": sizes as a message shows them, never more
// than three digits before the comma.
std::string sizeText(uint64_t bytes)
{
    const double kb = static_cast<double>(bytes) / 1024.0;
    std::string text = kb < 999.5             ? kel_format("%.0f KB", std::max(kb, 1.0))
                       : kb < 999.95 * 1024.0 ? kel_format("%.1f MB", kb / 1024.0)
                                              : kel_format("%.1f GB", kb / 1024.0 / 1024.0);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string fknDir(const std::string &root, const std::string &area, int fkn)
{
    return root + kel_format("/%s/%06d", area.c_str(), fkn);
}

// The file in the backup's tree that holds the chosen companies' keyring
// items.
std::string itemsIn(const std::string &tree)
{
    return tree + "/" + kel_dd_backup_items().in_backup;
}

std::unique_ptr<ov_xml_key_firma> copyOf(const ov_xml_key_firma &item)
{
    auto c = ov_xml_key_firma_new();
    c->FKN = item.FKN;
    c->DATA_KEY = item.DATA_KEY;
    c->NAME = item.NAME;
    return c;
}

// Copies the company's keyring item into ring and its "spool/%06d" tree and,
// when there is one, its "archiv/%06d" tree from the data directory into
// the backup's tree ("spool" and "archiv" made there when missing). 0, or 1
// after pushing (location "kelqOVBackup::backup()") "%s: %s; mkdir() fails"
// or "%s: cpDir() fails".
int saveCompany(const ov_xml_key_firma &item, int fkn, const std::string &datHome, const std::string &tree,
                ov_xml_keyring &ring, kel_el_estack *st)
{
    ring.FIRMA_LIST.push_back(copyOf(item));
    for (const std::string &area : kel_dd_backup_areas()) {
        const std::string source = fknDir(datHome, area, fkn);
        // Every company has its spool tree (a vanished one fails the copy);
        // the archive tree only once lists have come.
        if (area != KEL_DD_SPOOL && !isDir(source))
            continue;
        const std::string into = tree + "/" + area;
        if (!isDir(into) && ov_backup_mkdir(into, BACKUP_LOC, st))
            return 1;
        if (ov_backup_cpDir(source, into, st)) {
            kel_err_push(st, -1, "%s: cpDir() fails", BACKUP_LOC);
            return 1;
        }
    }
    return 0;
}

// Copies a file the backup carries whole from the data directory into the
// backup's tree under its own name, its folders made there when missing; a
// file that is not there is no fault. 0, or 1 after pushing.
int saveWhole(const kel_dd_row &row, const std::string &datHome, const std::string &tree, kel_el_estack *st)
{
    const std::string source = kel_dd_path(datHome, row.folder, row.name);
    if (!isFile(source))
        return 0;
    const std::string folder = row.folder;
    std::string into = tree;
    for (size_t at = 0; folder != KEL_DD_HOME && at <= folder.size();) {
        const size_t slash = std::min(folder.find('/', at), folder.size());
        into += "/" + folder.substr(at, slash - at);
        if (!isDir(into) && ov_backup_mkdir(into, BACKUP_LOC, st))
            return 1;
        at = slash + 1;
    }
    if (kel_cp(source.c_str(), (into + "/" + row.name).c_str(), st)) {
        kel_err_push(st, -1, "%s: kel_cp() fails", BACKUP_LOC);
        return 1;
    }
    return 0;
}

// The bytes of a file; nullopt, after pushing, when it cannot be read.
std::optional<std::string> backupFileBytes(const std::string &path, kel_el_estack *st)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.is_open() || in.bad()) {
        kel_err_push(st, -1, "%s: %s; %s", RESTORE_LOC, path.c_str(), kel_errno_text("read()").c_str());
        return std::nullopt;
    }
    return bytes;
}

// Puts the files the backup carried whole into the data directory, each
// under its own name: a missing one is written (its folders made), one
// with the same bytes stays, one with other bytes is the user's newer
// file and stays too, named in kept. 0, or 1 after pushing: the files
// before the failing one are written.
int restoreWhole(const std::string &tmp, const std::string &datHome, std::vector<std::string> *kept,
                 kel_el_estack *st)
{
    for (const kel_dd_row *row : kel_dd_backup_whole()) {
        const std::string source = kel_dd_path(tmp, row->folder, row->name);
        if (!isFile(source))
            continue;
        const std::string target = kel_dd_path(datHome, row->folder, row->name);
        const std::optional<std::string> bytes = backupFileBytes(source, st);
        if (!bytes)
            return 1;
        if (exists(target)) {
            backup_stack_ptr scratch(kel_err_new());
            const std::optional<std::string> present =
                isFile(target) ? backupFileBytes(target, scratch.get()) : std::nullopt;
            if (present != bytes && kept)
                kept->push_back(target);
            continue;
        }
        const std::string folder = row->folder;
        std::string into = datHome;
        for (size_t at = 0; folder != KEL_DD_HOME && at <= folder.size();) {
            const size_t slash = std::min(folder.find('/', at), folder.size());
            into += "/" + folder.substr(at, slash - at);
            if (!isDir(into) && kel_mkdir_synced(into, 0700, st))
                return 1;
            at = slash + 1;
        }
        if (kel_write_file_atomic(target, *bytes, st, 0600)) {
            kel_err_push(st, -1, "%s: %s; kel_write_file_atomic() fails", RESTORE_LOC, target.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

std::string ov_backup_key(const std::string &password)
{
    std::string latin1;
    if (!kel_utf8_to_latin1(password, latin1))
        latin1 = password; // the fields hold only storable text; never reached
    return kel_md5_hex_str(latin1);
}

int ov_backup_mkdir(const std::string &path, const char *loc, kel_el_estack *st)
{
    if (kel_io_fault("mkdir", path) || mkdir(path.c_str(), 0700) != 0) {
        // The cause goes along, so that a full disk is told as one.
        kel_err_push(st, -1, "%s: %s; %s", loc, path.c_str(), kel_errno_text("mkdir()").c_str());
        return 1;
    }
    return 0;
}

int ov_backup_mkTmpDir(const std::string &datHome, long long now, std::string *dir, const char *loc,
                       kel_el_estack *st)
{
    const std::string parent = kel_dd_path(datHome, KEL_DD_TMP);
    if (!isDir(parent) && ov_backup_mkdir(parent, loc, st))
        return 1;
    const std::string prefix = kel_format("%lld-", now);
    std::optional<std::string> made;
    if (kel_io_fault("mkdir") || !(made = kel_mkdtemp(parent, prefix))) {
        // The cause goes along, so that a full disk is told as one.
        kel_err_push(st, -1, "%s: %s; %s", loc, (parent + "/" + prefix + "XXXXXX").c_str(),
                     kel_errno_text("mkdir()").c_str());
        return 1;
    }
    *dir = *made;
    return 0;
}

int ov_backup_cpDir(const std::string &from, const std::string &to, kel_el_estack *st)
{
    return cpTree(from, to + "/" + lastName(from), st);
}

int ov_backup_write(const std::string &datHome, const char *keyringKey, const std::vector<int> &fkns,
                    const std::string &archive, const std::string &backupKey, long long now, kel_el_estack *st)
{
    std::unique_ptr<ov_xml_keyring> user = ov_xml_keyring_read(kel_dd_path(datHome, KEL_DD_USER, KEL_DD_KEYRING), keyringKey, st);
    if (!user) {
        kel_err_push(st, -1, "%s: ov_xml_keyring_read() fails", BACKUP_LOC);
        return 1;
    }
    std::string tmp;
    if (ov_backup_mkTmpDir(datHome, now, &tmp, BACKUP_LOC, st))
        return 1;
    auto ring = ov_xml_keyring_new();
    // A failure leaves the tree as a whole, for the start-up to remove.
    for (int fkn : fkns) {
        const ov_xml_key_firma *item = ov_xml_keyring_find(user.get(), fkn);
        if (item && saveCompany(*item, fkn, datHome, tmp, *ring, st))
            return 1;
    }
    if (ov_xml_keyring_write(ring.get(), itemsIn(tmp), backupKey.c_str(), st)) {
        kel_err_push(st, -1, "%s: ov_xml_keyring_write() fails", BACKUP_LOC);
        return 1;
    }
    for (const kel_dd_row *row : kel_dd_backup_whole())
        if (saveWhole(*row, datHome, tmp, st))
            return 1;
    if (kel_zip_create_in(archive, tmp, ".", st, 0600)) {
        kel_err_push(st, -1, "%s: kel_zip_create() fails", BACKUP_LOC);
        return 1;
    }
    if (kel_owned_remove_work_tree(tmp, st)) {
        kel_err_push(st, -1, "%s: %s; kel_rmdir() fails", BACKUP_LOC, tmp.c_str());
        return 1;
    }
    return 0;
}

ov_backup_unpacked ov_backup_unpack(const std::string &archive, const std::string &tmp, kel_zip_extent *extent,
                                    int *err)
{
    backup_stack_ptr st(kel_err_new());
    kel_zip_extent x;
    if (kel_zip_extract(archive, tmp, st.get(), backupEntry, &x)) {
        if (extent)
            *extent = x;
        switch (x.refused) {
        case kel_zip_extent::refusal::ratio:
            return ov_backup_unpacked::tooLarge;
        case kel_zip_extent::refusal::space:
            return ov_backup_unpacked::noSpace;
        case kel_zip_extent::refusal::none:
            break;
        }
        // A system error while an archive that reads is unpacked is the
        // disk's, not the archive's: it is told with its cause.
        const std::optional<int> cause = kel_err_first_errno(st.get());
        if (cause && std::ifstream(archive, std::ios::binary)) {
            if (err)
                *err = *cause;
            return ov_backup_unpacked::notWritten;
        }
        return ov_backup_unpacked::unreadable;
    }
    if (extent)
        *extent = x;
    if (!isDir(kel_dd_path(tmp, KEL_DD_SPOOL)))
        return ov_backup_unpacked::noSpool;
    if (!isFile(itemsIn(tmp)))
        return ov_backup_unpacked::noKeyring;
    return ov_backup_unpacked::ok;
}

std::string ov_backup_refusal(ov_backup_unpacked result, const kel_zip_extent &extent, int err)
{
    switch (result) {
    case ov_backup_unpacked::ok:
        return std::string();
    case ov_backup_unpacked::unreadable:
        return "Die Datei konnte nicht geöffnet werden. Eventuell ist es keine Ovanta Sicherungsdatei oder die "
               "Datei wurde beschädigt.";
    case ov_backup_unpacked::tooLarge:
        return "Diese Datei ist keine Ovanta Sicherungsdatei: entpackt wäre sie " + sizeText(extent.unpacked) +
               " groß, gepackt ist sie " + sizeText(extent.packed) + ".";
    case ov_backup_unpacked::noSpace:
        return "Die Datensicherung kann nicht entpackt werden: sie braucht " + sizeText(extent.unpacked) +
               ", frei sind nur " + sizeText(extent.available) + ".";
    case ov_backup_unpacked::noSpool:
        return "Diese Datei ist keine Ovanta Sicherungsdatei (Verzeichnis spool fehlt).";
    case ov_backup_unpacked::noKeyring:
        return "Diese Datei ist keine Ovanta Sicherungsdatei (fehlender Schlüsselbund).";
    case ov_backup_unpacked::notWritten:
        return "Die Datensicherung wurde nicht entpackt, weil " + kel_errno_cause(err) + "; es wurde nichts verändert.";
    }
    return std::string();
}

std::unique_ptr<ov_xml_keyring> ov_backup_readKeyring(const std::string &tmp, const std::string &key)
{
    backup_stack_ptr st(kel_err_new());
    return ov_xml_keyring_read(itemsIn(tmp), key.c_str(), st.get());
}

bool ov_backup_keyringSound(const ov_xml_keyring &ring)
{
    for (const auto &item : ring.FIRMA_LIST) {
        if (!item->FKN || item->FKN->size() > 6 || !kel_str_isdigit(*item->FKN))
            return false;
    }
    return true;
}

std::vector<ov_restore_row> ov_restore_rows(const ov_xml_keyring &backup, const ov_xml_keyring &user)
{
    std::vector<ov_restore_row> rows;
    for (const auto &item : backup.FIRMA_LIST) {
        ov_restore_row r;
        const std::string fkn = item->FKN.value_or("");
        r.fkn = static_cast<int>(kel_atoll(fkn));
        r.present = ov_xml_keyring_find(&user, r.fkn) != nullptr;
        r.text = fkn + " " + item->NAME.value_or("") + (r.present ? " (vorhanden)" : "");
        rows.push_back(std::move(r));
    }
    return rows;
}

int ov_restore_write(const std::string &tmp, const std::string &datHome, const std::string &backupKey,
                     const char *keyringKey, const std::vector<int> &fkns, kel_el_estack *st,
                     kel_owned_report *report, std::vector<std::string> *kept)
{
    // A run killed before it was done is settled first, by its record.
    if (kel_run_record_recover(datHome, KEL_RESTORE_RECORD, st, nullptr, report)) {
        kel_err_push(st, -1, "%s: kel_run_record_recover() fails", RESTORE_LOC);
        return 1;
    }
    std::unique_ptr<ov_xml_keyring> backup = ov_xml_keyring_read(itemsIn(tmp), backupKey.c_str(), st);
    if (!backup) {
        kel_err_push(st, -1, "%s: ov_xml_keyring_read() fails", RESTORE_LOC);
        return 1;
    }
    const std::string ringPath = kel_dd_path(datHome, KEL_DD_USER, KEL_DD_KEYRING);
    std::unique_ptr<ov_xml_keyring> user = ov_xml_keyring_read(ringPath, keyringKey, st);
    if (!user) {
        kel_err_push(st, -1, "%s: ov_xml_keyring_read() fails", RESTORE_LOC);
        return 1;
    }

    // One company tree to put in place: copied from source into staging,
    // then renamed to target in area.
    struct Tree {
        std::string source, area, staging, target;
    };
    std::vector<Tree> trees;
    auto copyFails = [st] {
        kel_err_push(st, -1, "%s: cpDir() fails", RESTORE_LOC);
        return 1;
    };
    std::set<int> seen;
    for (int fkn : fkns) {
        const ov_xml_key_firma *item = ov_xml_keyring_find(backup.get(), fkn);
        if (!item || ov_xml_keyring_find(user.get(), fkn) || !seen.insert(fkn).second)
            continue;
        user->FIRMA_LIST.push_back(copyOf(*item));
        for (const std::string &area : kel_dd_backup_areas()) {
            Tree t{fknDir(tmp, area, fkn), kel_dd_path(datHome, area), std::string(), fknDir(datHome, area, fkn)};
            t.staging = t.area + "/" + kel_run_record_staging_name(kel_format("%06d", fkn));
            // Every company has its spool tree (a missing one fails the
            // copy); the archive tree only once lists have come.
            if (area != KEL_DD_SPOOL && !isDir(t.source))
                continue;
            if (!isDir(t.source)) {
                kel_err_push(st, -1, "%s: %s; does not exist", CPDIR_LOC, t.source.c_str());
                return copyFails();
            }
            // A tree on disk is the user's, whatever the keyring says of
            // it: it is never replaced, and nothing is changed.
            if (exists(t.target)) {
                kel_err_push(st, -1, "%s: %s; already exist", CPDIR_LOC, t.target.c_str());
                return copyFails();
            }
            trees.push_back(std::move(t));
        }
    }

    kel_run_record record(datHome, KEL_RESTORE_RECORD);
    // Takes back what this call made, as far as it can still prove it its
    // own, through the record.
    auto undo = [&] {
        kel_el_estack *scratch = kel_err_new();
        record.undo(report, scratch);
        kel_err_free(scratch);
        return 1;
    };

    // The trees aside, and a folder made to hold them, are named in the
    // record before they exist, then by identity once made, then with all
    // they hold before the first takes its place.
    std::vector<std::string> areas; // to be made
    for (const Tree &t : trees) {
        if (!isDir(t.area) && std::find(areas.begin(), areas.end(), t.area) == areas.end()) {
            if (record.willMake(t.area, st))
                return 1;
            areas.push_back(t.area);
        }
        if (record.place(t.staging, t.target, st))
            return 1;
    }
    if (record.commitFile(ringPath, st) || record.write(st)) {
        kel_err_push(st, -1, "%s: kel_run_record::write() fails", RESTORE_LOC);
        return undo();
    }
    for (const std::string &area : areas) {
        if (kel_mkdir_synced(area, 0700, st)) {
            kel_err_push(st, -1, "%s: %s; mkdir() fails", RESTORE_LOC, area.c_str());
            return undo();
        }
        if (record.made(area, st)) {
            kel_err_push(st, -1, "%s: %s; lstat() fails", RESTORE_LOC, area.c_str());
            return undo();
        }
    }
    // Each tree's identity is taken as soon as it is made: an undo proves
    // by it what this call made, a name alone proves nothing.
    for (const Tree &t : trees) {
        if (kel_mkdir_synced(t.staging, 0700, st)) {
            kel_err_push(st, -1, "%s: %s; mkdir() fails", RESTORE_LOC, t.staging.c_str());
            return undo();
        }
        if (record.taken(t.staging, st)) {
            kel_err_push(st, -1, "%s: %s; lstat() fails", RESTORE_LOC, t.staging.c_str());
            return undo();
        }
    }
    if (record.write(st)) {
        kel_err_push(st, -1, "%s: kel_run_record::write() fails", RESTORE_LOC);
        return undo();
    }

    for (const Tree &t : trees) {
        if (cpEntries(t.source, t.staging, st)) {
            copyFails();
            return undo();
        }
    }
    if (record.seal(st) || record.write(st)) {
        kel_err_push(st, -1, "%s: kel_run_record::write() fails", RESTORE_LOC);
        return undo();
    }
    // Every tree stands complete and synced: now each takes its place.
    for (const Tree &t : trees) {
        if (kel_io_fault("rename-dir", t.target) || std::rename(t.staging.c_str(), t.target.c_str()) != 0) {
            kel_err_push(st, -1, "%s: %s; %s; %s", RESTORE_LOC, t.staging.c_str(), t.target.c_str(),
                         kel_errno_text("rename()").c_str());
            return undo();
        }
        if (kel_fsync_dir(t.area, st)) {
            kel_err_push(st, -1, "%s: %s; fsync() fails", RESTORE_LOC, t.area.c_str());
            return undo();
        }
    }
    if (ov_xml_keyring_write(user.get(), ringPath, keyringKey, st)) {
        kel_err_push(st, -1, "%s: ov_xml_keyring_write() fails", RESTORE_LOC);
        return undo();
    }
    // The companies are read in; what the backup carried whole follows.
    int rc = restoreWhole(tmp, datHome, kept, st) ? 3 : 0;
    // Done: a record that stays says so by the keyring, and the next start
    // removes it, as it empties the work folder.

    if (record.remove(st)) {
        kel_err_push(st, -1, "%s: kel_run_record::remove() fails", RESTORE_LOC);
        rc = std::max(rc, 2);
    }
    if (kel_owned_remove_work_tree(tmp, st)) {
        kel_err_push(st, -1, "%s: %s; kel_rmdir() fails", RESTORE_LOC, tmp.c_str());
        rc = std::max(rc, 2);
    }
    return rc;
}
