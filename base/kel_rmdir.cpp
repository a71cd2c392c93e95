// Depth-first removal of a directory tree. Every step works relative to an
// open descriptor of the directory and never follows a symbolic link, so a
// link inside the tree (or one swapped in meanwhile) cannot lead outside it.
#include "base/kel_rmdir.h"

#include "base/kel_system.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_directory(int dfd, const dirent *de)
{
    if (de->d_type != DT_UNKNOWN)
        return de->d_type == DT_DIR;
    struct stat sb;
    return ::fstatat(dfd, de->d_name, &sb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(sb.st_mode);
}

// Removes the directory `name` of the directory `parent` (path names it in
// messages) with everything below it. 0 or 1 as kel_rmdir.
int remove_tree_at(int parent, const char *name, const std::string &path, kel_el_estack *st)
{
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        int err = errno;
        ::close(fd);
        errno = err;
        return kel_sys_error(st, KEL_LOC, path.c_str(), "fdopendir()");
    }

    int rc = 0;
    while (rc == 0) {
        errno = 0;
        const dirent *de = ::readdir(dir);
        if (!de) {
            if (errno != 0)
                rc = kel_sys_error(st, KEL_LOC, nullptr, "readdir()");
            break;
        }
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0)
            continue;
        std::string child = path + "/" + de->d_name;
        if (is_directory(fd, de)) {
            if (remove_tree_at(fd, de->d_name, child, st) != 0) {
                int err = errno;
                kel_err_push(st, -1, "%s: kel_rmdir() fails", KEL_LOC);
                errno = err;
                rc = 1;
            }
        } else if (::unlinkat(fd, de->d_name, 0) != 0) {
            // Files, symbolic links and anything else go as entries.
            rc = kel_sys_error(st, KEL_LOC, child.c_str(), "unlink()");
        }
    }

    int err = errno;
    if (::closedir(dir) != 0)
        rc = kel_sys_error(st, KEL_LOC, nullptr, "closedir()");
    else
        errno = err;
    if (rc == 0 && ::unlinkat(parent, name, AT_REMOVEDIR) != 0)
        rc = kel_sys_error(st, KEL_LOC, path.c_str(), "rmdir()");
    return rc;
}

} // namespace

int kel_rmdir(const char *path, kel_el_estack *st)
{
    assert(st);
    // A trailing slash would make the system resolve a link named by path.
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    struct stat sb;
    if (::lstat(dir.c_str(), &sb) != 0)
        return kel_sys_error(st, KEL_LOC, path, "lstat()");
    if (!S_ISDIR(sb.st_mode)) {
        kel_err_push(st, -1, "%s: %s; not a directory", KEL_LOC, path);
        errno = ENOTDIR;
        return 1;
    }
    return remove_tree_at(AT_FDCWD, dir.c_str(), dir, st);
}
