// Leftovers of an update removed at the next start. Entries are tested with
// lstat: a link is a name in its directory, never a way into another one.
#include "exchange/ov_update_cleanup.h"

#include "base/kel_rmdir.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool endsWithNoCase(std::string_view name, std::string_view tail)
{
    return name.size() > tail.size() &&
           strncasecmp(name.data() + name.size() - tail.size(), tail.data(), tail.size()) == 0;
}

bool beginsWithNoCase(const std::string &name, const char *head)
{
    return strncasecmp(name.c_str(), head, std::char_traits<char>::length(head)) == 0;
}

} // namespace

bool ov_updateIsLeftover(std::string_view name)
{
    return endsWithNoCase(name, ".dl") || endsWithNoCase(name, ".dlgz") || endsWithNoCase(name, ".dlbk");
}

int ov_updateCleanup(bool documents, const std::string &dir, kel_el_estack *st)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        struct stat sb;
        if (::lstat(path.c_str(), &sb) != 0)
            continue;
        if (!S_ISDIR(sb.st_mode)) {
            if (ov_updateIsLeftover(name))
                ::unlink(path.c_str());
            continue;
        }
        if (beginsWithNoCase(name, "spool") || beginsWithNoCase(name, "archiv") || (!documents && name == "data"))
            continue;
        if (ov_updateIsLeftover(name)) {
            if (kel_rmdir(path.c_str(), st)) {
                kel_err_push(st, -1, "%s: kel_rmdir() fails", KEL_LOC_FN("kelqOVUpdate::cleanup"));
                return 1;
            }
        } else if (ov_updateCleanup(documents, path, st)) {
            kel_err_push(st, -1, "%s: cleanup() fails", KEL_LOC_FN("kelqOVUpdate::cleanup"));
            return 1;
        }
    }
    return 0;
}

int ov_updateCleanupHomes(bool documents, const std::string &programHome, const std::string &dataHome,
                          kel_el_estack *st)
{
    if ((documents && ov_updateCleanup(documents, dataHome, st)) || ov_updateCleanup(documents, programHome, st)) {
        kel_err_push(st, -1, "%s: cleanup() fails", KEL_LOC_FN("kelqOVUpdate::cleanupHomes"));
        return 1;
    }
    return 0;
}
