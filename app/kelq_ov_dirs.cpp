// Company and period directories: names, recognition, counts, creation.
#include "app/kelq_ov_dirs.h"

#include "app/kelq_ov_dir_rename.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_errno_cause.h"
#include "base/kel_format.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"
#include "base/kel_system.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Set only through kelq_ov_setWritableProbeHook; while it is null, dirsWriteBlocked relies on
// faccessat and statvfs alone.
kelqOVWritableProbeFn g_dirsWritableProbe = nullptr;

// errno of a write into folder that cannot succeed, 0 when one can.
int dirsWriteBlocked(const std::string &folder)
{
    // A non-zero errno from the hook decides the folder at once, before the real checks run; a
    // zero falls through to them.
    if (g_dirsWritableProbe)
        if (const int err = g_dirsWritableProbe(folder))
            return err;
    // AT_EACCESS tests with the effective user and group. Only EROFS, EACCES and EPERM count as
    // blocked; any other failure, such as ENOENT, gives 0, so the folder is not reported here.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EROFS || errno == EACCES || errno == EPERM ? errno : 0;
    // A file system without room takes no new file either (a file system
    // that reports no sizes at all is not taken for full).
    struct statvfs vs;
    // If statvfs itself fails, the folder is not taken as full. Example: f_blocks 1000 with
    // f_bavail 0 gives ENOSPC, and so does f_files 500 with f_favail 0.
    if (::statvfs(folder.c_str(), &vs) == 0
        && ((vs.f_blocks > 0 && vs.f_bavail == 0) || (vs.f_files > 0 && vs.f_favail == 0)))
        return ENOSPC;
    return 0;
}

} // namespace

std::string kelq_ov_periodName(int jahr, int von, int bis)
{
    // Example: jahr 2016, von 1, bis 1 gives "20160100"; von 1, bis 3 gives "20160103".
    return kel_format("%04d%02d%02d", jahr, von, bis == von ? 0 : bis);
}

// FKN is padded to six digits (42 becomes "000042"). The year and months are left unpadded, so von
// 1 is stored as "1".
std::unique_ptr<ov_xml_info> kelq_ov_newPeriodInfo(int fkn, int von, int bis, int jahr, const std::string &now)
{
    auto info = ov_xml_info_new();
    info->FKN = kel_format("%06d", fkn);
    info->ZR_JAHR = kel_format("%d", jahr);
    info->ZR_VON = kel_format("%d", von);
    info->ZR_BIS = kel_format("%d", bis);
    info->CREATE = now;
    auto log = ov_xml_info_log_new();
    log->ACTION = "create";
    log->TIMESTAMP = now;
    info->LOG_LIST.push_back(std::move(log));
    return info;
}

// A non-zero bis always shows the month range, even when it equals von. Example: fkn 42, von 1,
// bis 3, jahr 2016 gives "000042 / <name> 01-03.2016".
std::string kelq_ov_createdCaption(int fkn, const std::string &name, int von, int bis, int jahr)
{
    if (bis != 0)
        return kel_format("k.e.l. Ovanta - %06d / %s %02d-%02d.%04d", fkn, name.c_str(), von, bis, jahr);
    return kel_format("k.e.l. Ovanta - %06d / %s %02d.%04d", fkn, name.c_str(), von, jahr);
}

std::string kelq_ov_firmaDir(const std::string &datHome, int fkn)
{
    return kel_dd_company(datHome, fkn);
}

std::string kelq_ov_zrDir(const std::string &datHome, int fkn, int jahr, int von, int bis)
{
    return kelq_ov_firmaDir(datHome, fkn) + "/" + kelq_ov_periodName(jahr, von, bis);
}

bool kelq_ov_isFile(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// Only errors of permission get a text; for any other errno the caller must say something itself.
std::optional<std::string> kelq_ov_cannotEnter(const std::string &datHome, const std::string &dir, int err)
{
    if (err != EACCES && err != EPERM)
        return std::nullopt;
    return "Ovanta kann das Datenverzeichnis " + datHome + " nicht lesen: Ihr Benutzer hat keine Berechtigung für "
           "den Ordner " + dir + ".\nBitte lassen Sie die Zugriffsrechte des Datenverzeichnisses für Ihren Benutzer "
           "einrichten, oder starten Sie Ovanta mit dem Benutzer, dem die Daten gehören.";
}

// Both datHome and folder appear in the text exactly as given.
std::optional<std::string> kelq_ov_cannotMake(const std::string &datHome, const std::string &folder,
                                              const std::string &holds, int err)
{
    std::string cause;
    if (err == EROFS)
        cause = "es liegt auf einem schreibgeschützten Datenträger";
    else if (err == EACCES || err == EPERM)
        cause = "Ihr Benutzer hat keine Schreibberechtigung";
    else
        return std::nullopt;
    return "Ovanta kann im Datenverzeichnis " + datHome + " nicht schreiben (" + cause + "): der Ordner " + folder +
           " für " + holds + " fehlt und kann nicht angelegt werden.";
}

bool kelq_ov_isDir(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

void kelq_ov_setWritableProbeHook(kelqOVWritableProbeFn hook)
{
    g_dirsWritableProbe = hook;
}

// The folders are checked in this order, and the first blocked one is returned.
std::optional<kelqOVUnwritable> kelq_ov_unwritableFolder(const std::string &datHome)
{
    for (const char *name : {KEL_DD_HOME, KEL_DD_ETC, KEL_DD_USER, KEL_DD_SPOOL, KEL_DD_MAIL, KEL_DD_TMP,
                             KEL_DD_BACKUPS, KEL_DD_ARCHIV}) {
        // The data directory itself is always probed; every other folder is probed only when it
        // exists as a directory.
        const std::string folder = kel_dd_path(datHome, name);
        // The four the start requires are checked by it; the others only
        // when they are there (the start makes "mail" and "tmp").
        if (name != KEL_DD_HOME && !kelq_ov_isDir(folder))
            continue;
        if (const int err = dirsWriteBlocked(folder))
            return kelqOVUnwritable{folder, err};
    }
    return std::nullopt;
}

// Missing folders are skipped rather than reported, so an empty list or a list of absent folders
// gives none.
std::optional<kelqOVUnwritable> kelq_ov_unwritableOf(const std::vector<std::string> &folders)
{
    for (const std::string &folder : folders)
        if (kelq_ov_isDir(folder))
            if (const int err = dirsWriteBlocked(folder))
                return kelqOVUnwritable{folder, err};
    return std::nullopt;
}

namespace {

// Why u cannot be written, as a clause that names the folder.
std::string dirsCause(const kelqOVUnwritable &u)
{
    return kel_errno_cause_at(u.err, kel_errno_folder(u.folder));
}

// A full disk is the disk's, not the company's or the program's: it takes
// nothing new until there is room again.
std::string dirsFullText(const std::string &folder, bool dataDir = false)
{
    return (dataDir ? "Der Datenträger des Datenverzeichnisses " : "Der Datenträger des Ordners ") + folder +
           " ist voll: Ovanta kann dort nichts speichern, bis wieder Platz frei ist.";
}

} // namespace

std::string kelq_ov_unwritableSentence(const std::string &datHome, const kelqOVUnwritable &u)
{
    // For a folder inside the data directory, the cause names that folder; for the data directory
    // itself, the whole sentence comes from kel_errno_sentence_at.
    if (u.folder != datHome)
        return "Das Datenverzeichnis " + datHome + " kann nicht beschrieben werden: " + dirsCause(u) + ".";
    return kel_errno_sentence_at(u.err, kel_errno_data_dir(datHome));
}

std::string kelq_ov_readOnlyText(const std::string &datHome, const kelqOVUnwritable &u)
{
    return kelq_ov_unwritableSentence(datHome, u) + " Das Programm ist nur zum Lesen geöffnet.";
}

std::string kelq_ov_unwritableText(const std::string &datHome, const kelqOVUnwritable &u)
{
    // A full disk gets the wording for the disk. The data-directory variant is used only when the
    // full folder is datHome itself.
    if (u.err == ENOSPC)
        return dirsFullText(u.folder, u.folder == datHome);
    return "Ovanta kann im Datenverzeichnis " + datHome + " nichts speichern: " + dirsCause(u) + ".";
}

std::string kelq_ov_companyReadOnlyText(int fkn, const kelqOVUnwritable &u)
{
    if (u.err == ENOSPC)
        return dirsFullText(u.folder);
    return kel_format("Die Firma %06d kann nicht geändert werden: ", fkn) + dirsCause(u) +
           ". Mit den anderen Firmen arbeitet das Programm wie gewohnt.";
}

std::string kelq_ov_ewUnwritableText(const std::string &datHome, const kelqOVUnwritable &u)
{
    return kelq_ov_unwritableSentence(datHome, u) + " Im EW-Modus muss Ovanta dort schreiben; das Programm wird "
                                                    "beendet.";
}

// Any entry kind passes the name test first, but only directories (links followed) are kept.
std::vector<std::string> kelq_ov_digitDirs(const std::string &dir, size_t digits)
{
    std::vector<std::string> out;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return out;
    // "." and ".." never match, because their length is not `digits`.
    while (struct dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != digits || !kel_str_isdigit(name.c_str()))
            continue;
        if (kelq_ov_isDir(dir + "/" + name))
            out.push_back(std::move(name));
    }
    ::closedir(d);
    // All names have the same length and are pure digits, so sorting as text also sorts them
    // numerically.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> kelq_ov_firmaDirs(const std::string &datHome)
{
    return kelq_ov_digitDirs(kel_dd_path(datHome, KEL_DD_SPOOL), 6);
}

std::vector<std::string> kelq_ov_zrDirs(const std::string &datHome, int fkn)
{
    return kelq_ov_digitDirs(kelq_ov_firmaDir(datHome, fkn), 8);
}

int kelq_ov_firmaCount(const std::string &datHome)
{
    return static_cast<int>(kelq_ov_firmaDirs(datHome).size());
}

int kelq_ov_zrCount(const std::string &datHome, int fkn)
{
    return static_cast<int>(kelq_ov_zrDirs(datHome, fkn).size());
}

int kelq_ov_zrCreate(const std::string &datHome, int fkn, int von, int bis, int jahr, kel_el_estack *st)
{
    const std::string firma = kelq_ov_firmaDir(datHome, fkn);
    // EEXIST is accepted for any entry named like the company. If that entry is a plain file, the
    // next mkdir fails instead and its errno text is pushed.
    if (::mkdir(firma.c_str(), 0700) != 0 && errno != EEXIST) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC_FN("kelqOV:zrCreate"), firma.c_str(),
                     kel_errno_text("mkdir()").c_str());
        return 1;
    }
    // mkdir decides "exists" in one step, for any kind of entry of that name.
    const std::string zr = firma + "/" + kelq_ov_periodName(jahr, von, bis);
    // The period's mkdir must create a new entry; an existing one of any kind is reported as
    // "existiert bereits".
    if (::mkdir(zr.c_str(), 0700) != 0) {
        if (errno == EEXIST)
            kel_err_push(st, -1, "%s: Das Verzeichnis %s existiert bereits!", KEL_LOC_FN("kelqOV:zrCreate"),
                         zr.c_str());
        else
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC_FN("kelqOV:zrCreate"), zr.c_str(),
                         kel_errno_text("mkdir()").c_str());
        return 1;
    }
    return 0;
}

bool kelq_ov_ewZrIsNewer(int zJahr, int zVon, int zBis, int jahr, int von, int bis)
{
    // The number is jahr*10000 + von*100 + bis, with bis written 0 when it equals von. Example:
    // 2016/01-12 gives 20160112, which is greater than 2016/01-01 = 20160100.
    auto number = [](int j, int v, int b) { return (static_cast<long long>(j) * 100 + v) * 100 + (b == v ? 0 : b); };
    return number(zJahr, zVon, zBis) > number(jahr, von, bis);
}

// Only paths are worked out here; nothing on disk is touched until createFirma or createStaging
// runs.
kelqOVZRBuild::kelqOVZRBuild(std::string datHome, int fkn, int von, int bis, int jahr)
    : firmaDir_(kelq_ov_firmaDir(datHome, fkn))
{
    const std::string name = kelq_ov_periodName(jahr, von, bis);
    target_ = firmaDir_ + "/" + name;
    tmp_ = firmaDir_ + "/" + kel_run_record_staging_name(name);
}

// An object dropped without keep() takes back what it created, whether or not commit() succeeded.
kelqOVZRBuild::~kelqOVZRBuild()
{
    if (!kept_)
        abort();
}

namespace {

// Always returns 1, so callers can write `return zrBuildFailed(...)`.
int zrBuildFailed(const std::string &path, const char *call, kel_el_estack *st)
{
    const std::string text = kel_errno_text(call);
    kel_err_push(st, -1, "%s: %s; %s", KEL_LOC_FN("kelqOV:zrCreate"), path.c_str(), text.c_str());
    return 1;
}

// With no '/', rfind gives npos and npos+1 wraps to 0, so the whole path comes back. Example:
// "a/b/000042" gives "000042".
std::string lastNameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

int kelqOVZRBuild::createFirma(kel_el_estack *st)
{
    // Each directory made is synced into its parent, so that a keyring item
    // written after commit() never names a period a power cut took back.
    const std::string spool = firmaDir_.substr(0, firmaDir_.rfind('/'));
    struct stat sb;
    // stat follows links, so a link to an existing directory counts as the company directory and
    // is not created.
    if (::stat(firmaDir_.c_str(), &sb) != 0) {
        if (kel_io_fault("mkdir", firmaDir_) || ::mkdir(firmaDir_.c_str(), 0700) != 0)
            return zrBuildFailed(firmaDir_, "mkdir()", st);
        createdFirma_ = true;
        // The identity is taken right after mkdir, so that abort() later removes only this
        // directory and not one that took its name.
        firmaId_ = kel_owned_identify(spool, lastNameOf(firmaDir_), false);
        if (kel_fsync_dir(spool, nullptr))
            return zrBuildFailed(spool, "fsync()", st);
    }
    // lstat does not follow links, so even a dangling link at the period's name counts as
    // existing.
    if (::lstat(target_.c_str(), &sb) == 0) {
        kel_err_push(st, -1, "%s: Das Verzeichnis %s existiert bereits!", KEL_LOC_FN("kelqOV:zrCreate"),
                     target_.c_str());
        return 1;
    }
    return 0;
}

int kelqOVZRBuild::createStaging(kel_el_estack *st)
{
    // A fresh name: mkdir fails rather than take anything that is there.
    if (kel_io_fault("mkdir", tmp_) || ::mkdir(tmp_.c_str(), 0700) != 0)
        return zrBuildFailed(tmp_, "mkdir()", st);
    // Set before the identity and the sync, so abort() still sees the directory when a later step
    // of this method fails.
    created_ = true;
    tmpId_ = kel_owned_identify(firmaDir_, lastNameOf(tmp_), false);
    if (kel_fsync_dir(firmaDir_, nullptr))
        return zrBuildFailed(firmaDir_, "fsync()", st);
    return 0;
}

int kelqOVZRBuild::commit(kel_el_estack *st)
{
    // What was built, so that taking it back later spares anything else.
    kel_el_estack *scratch = kel_err_new();
    // If the manifest cannot be taken, built_ is emptied and its messages go to the scratch stack,
    // which is then discarded.
    if (kel_owned_take_manifest(firmaDir_, lastNameOf(tmp_), &built_, scratch))
        built_.clear();
    kel_err_free(scratch);
    // The period stands only once its name is synced, which the rename
    // sees to (or takes it back).
    if (kelq_ov_renameNoReplace(tmp_, target_, st) != 0) {
        // errno is still the one kept by kelq_ov_renameNoReplace, because no call in between has
        // changed it.
        if (errno == EEXIST || errno == ENOTEMPTY) {
            // The rename's line stays below: a folder put in the way is
            // told with its cause, not as the program's fault.
            kel_err_push(st, -1, "%s: Das Verzeichnis %s existiert bereits!", KEL_LOC_FN("kelqOV:zrCreate"),
                         target_.c_str());
        } else {
            kel_err_push(st, -1, "%s: %s; kelq_ov_renameNoReplace() fails", KEL_LOC_FN("kelqOV:zrCreate"),
                         target_.c_str());
        }
        return 1;
    }
    // From here on, abort() removes the tree under the period's name instead of the temporary one.
    committed_ = true;
    return 0;
}

void kelqOVZRBuild::abort()
{
    kel_el_estack *scratch = kel_err_new();
    // Nothing is removed when the identity could not be taken, because kel_owned only removes by
    // identity.
    if (created_ && tmpId_) {
        // Before commit() the tree never left its hidden, random name.
        if (committed_)
            kel_owned_remove_tree(firmaDir_, lastNameOf(target_), *tmpId_, &built_, nullptr, scratch);
        else
            kel_owned_remove_tree(firmaDir_, lastNameOf(tmp_), *tmpId_, nullptr, nullptr, scratch);
    }
    // The flags are cleared so that a second abort(), for example from the destructor, removes
    // nothing again.
    created_ = committed_ = false;
    // The company directory is removed only if this object created it.
    if (createdFirma_ && firmaId_) {
        const std::string spool = firmaDir_.substr(0, firmaDir_.rfind('/'));
        kel_owned_remove_dir(spool, lastNameOf(firmaDir_), *firmaId_, nullptr, scratch); // only when empty
    }
    createdFirma_ = false;
    kel_err_free(scratch);
}
