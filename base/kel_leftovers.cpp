// The start-up clean-up of a data directory: the run records first, then a
// walk of exactly the folders the program writes into, each entered through
// an open descriptor that never follows a symbolic link.
#include "base/kel_leftovers.h"

#include "base/kel_atomic_file.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"
#include "base/kel_system.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Which temporaries of a folder are the program's: told by the exact name
// of the file each was to become, one the program writes in that folder.
using target_filter = std::function<bool(std::string_view target)>;

bool oneOf(std::string_view target, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (target == n)
            return true;
    return false;
}

bool endsNoCase(std::string_view target, std::string_view tail)
{
    return target.size() > tail.size() &&
           kel_strcasecmp(std::string(target.substr(target.size() - tail.size())).c_str(), std::string(tail).c_str()) ==
               0;
}

bool digitsName(std::string_view name, size_t n)
{
    return name.size() == n && kel_str_isdigit(name);
}

// The settings, tax rates, notes, tax offices, chart templates and the
// update's note.
bool etcTarget(std::string_view t)
{
    return oneOf(t, {"config.xml", "steuer.xml", "notes.xml", "famt.xml", "Konten_KEL.xml", "Konten_GMBH.xml",
                     "Konten_SK03.xml", "Konten_SK04.xml", "Konten_Eigene.xml", "Kostenstellen.xml",
                     "ov_update_note.txt"});
}

// The user file and the keyrings.
bool userTarget(std::string_view t)
{
    return oneOf(t, {"ov.xml", "keyring.xml", "keyring_imp.xml", "keyring_retired.xml"});
}

bool periodTarget(std::string_view t)
{
    return oneOf(t, {"buchungen.xml", "konten.xml", "info.xml", "firma.xml", "kostenstellen.xml", "text.xml"});
}

// The journal's copies: "<8 digits>_<6 digits>.xml".
bool periodBackupTarget(std::string_view t)
{
    return t.size() == 19 && digitsName(t.substr(0, 8), 8) && t[8] == '_' && digitsName(t.substr(9, 6), 6) &&
           t.substr(15) == ".xml";
}

// A received list "<name>.pdf.ov2" and "info.md5".
bool archivTarget(std::string_view t)
{
    return t == "info.md5" || (endsNoCase(t, ".ov2") && endsNoCase(t.substr(0, t.size() - 4), ".pdf"));
}

bool packTarget(std::string_view target)
{
    return endsNoCase(target, ".ov2");
}

bool recordTarget(std::string_view target)
{
    return target == KEL_RESTORE_RECORD || target == KEL_IMPORT_RECORD || target == KEL_DELETE_RECORD ||
           target == KEL_CHANGE_RECORD;
}

// The names in dir (entered without following a link) that are
// directories named by exactly n digits.
std::vector<std::string> digitFolders(const std::string &dir, size_t n)
{
    std::vector<std::string> out;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return out;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return out;
    }
    while (const dirent *de = ::readdir(d)) {
        struct stat sb;
        if (digitsName(de->d_name, n) && ::fstatat(fd, de->d_name, &sb, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(sb.st_mode))
            out.emplace_back(de->d_name);
    }
    ::closedir(d);
    return out;
}

} // namespace

int kel_remove_leftovers(const std::string &datHome, kel_el_estack *st, int *removed, kel_owned_report *report)
{
    if (removed)
        *removed = 0;
    int rc = 0;
    for (const char *record : {KEL_RESTORE_RECORD, KEL_IMPORT_RECORD, KEL_DELETE_RECORD, KEL_CHANGE_RECORD}) {
        int settled = 0;
        if (kel_run_record_recover(datHome, record, st, &settled, report)) {
            kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC);
            rc = 1;
        }
        if (removed)
            *removed += settled;
    }

    struct stat sb;
    if (::stat(datHome.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode))
        return 1;
    // The data directory itself as the user named it, link or not; below it
    // nothing is entered through a link.
    auto temporaries = [&](const std::string &rel, const target_filter &ours) {
        if (kel_owned_remove_temporaries(datHome, rel, ours, removed, st))
            rc = 1;
    };
    temporaries(".", recordTarget);
    temporaries("etc", etcTarget);
    temporaries("etc/user", userTarget);
    for (const std::string &c : digitFolders(datHome + "/spool", 6)) {
        for (const std::string &p : digitFolders(datHome + "/spool/" + c, 8)) {
            const std::string period = "spool/" + c + "/" + p;
            temporaries(period, periodTarget);
            temporaries(period + "/backup", periodBackupTarget);
        }
    }
    for (const std::string &c : digitFolders(datHome + "/archiv", 6))
        for (const std::string &p : digitFolders(datHome + "/archiv/" + c, 8))
            for (const std::string &seq : digitFolders(datHome + "/archiv/" + c + "/" + p, 4))
                temporaries("archiv/" + c + "/" + p + "/" + seq, archivTarget);
    temporaries("backup", packTarget);
    temporaries("mail", packTarget);
    // Only emptied: a data directory the start-up refuses gets nothing new.
    if (::lstat((datHome + "/tmp").c_str(), &sb) == 0 && kel_owned_renew_work_folder(datHome + "/tmp", st))
        rc = 1;
    return rc;
}

int kel_renew_dir(const std::string &path, kel_el_estack *st)
{
    return kel_owned_renew_work_folder(path, st);
}
