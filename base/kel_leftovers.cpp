// The start-up sweep of a data tree: a depth-first walk relative to open
// directory descriptors that never follows a symbolic link, so a link in the
// tree cannot lead the removal outside it.
#include "base/kel_leftovers.h"

#include "base/kel_atomic_file.h"
#include "base/kel_rmdir.h"
#include "base/kel_system.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct dir_closer {
    void operator()(DIR *d) const { ::closedir(d); }
};

bool is_new_tree_name(std::string_view name)
{
    return name.size() > KEL_NEW_TREE_PREFIX.size() && name.substr(0, KEL_NEW_TREE_PREFIX.size()) == KEL_NEW_TREE_PREFIX;
}

// Sweeps the directory at path, opened relative to parent as name. 0 or 1
// as kel_remove_leftovers.
int sweep(int parent, const char *name, const std::string &path, kel_el_estack *st, int *removed)
{
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return kel_sys_error(st, KEL_LOC, path.c_str(), "open()") != 0;
    std::unique_ptr<DIR, dir_closer> dir(::fdopendir(fd));
    if (!dir) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return kel_sys_error(st, KEL_LOC, path.c_str(), "fdopendir()") != 0;
    }
    // Read the whole listing first: removing while reading may skip entries.
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent *de = ::readdir(dir.get());
        if (!de) {
            if (errno != 0)
                return kel_sys_error(st, KEL_LOC, path.c_str(), "readdir()") != 0;
            break;
        }
        const std::string_view n = de->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    int rc = 0;
    for (const std::string &n : names) {
        const std::string child = path + "/" + n;
        struct stat sb;
        if (::fstatat(fd, n.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                rc |= kel_sys_error(st, KEL_LOC, child.c_str(), "lstat()") != 0;
            continue;
        }
        if (S_ISDIR(sb.st_mode) && is_new_tree_name(n)) {
            if (kel_rmdir(child.c_str(), st) != 0) {
                kel_err_push(st, -1, "%s: kel_rmdir() fails", KEL_LOC);
                rc = 1;
            } else if (removed) {
                ++*removed;
            }
        } else if (S_ISDIR(sb.st_mode)) {
            rc |= sweep(fd, n.c_str(), child, st, removed);
        } else if (S_ISREG(sb.st_mode) && kel_atomic_file_is_temp_name(n)) {
            if (::unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT)
                rc |= kel_sys_error(st, KEL_LOC, child.c_str(), "unlink()") != 0;
            else if (removed)
                ++*removed;
        }
    }
    return rc;
}

} // namespace

int kel_remove_leftovers(const std::string &root, kel_el_estack *st, int *removed)
{
    if (removed)
        *removed = 0;
    return sweep(AT_FDCWD, root.c_str(), root, st, removed);
}
