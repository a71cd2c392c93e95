// The start-up clean-up of a data directory: the run records first, then a
// walk of exactly the folders the program writes into, each entered through
// an open descriptor that never follows a symbolic link.
#include "base/kel_leftovers.h"

#include "base/kel_atomic_file.h"
#include "base/kel_rmdir.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"
#include "base/kel_system.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct dir_closer {
    void operator()(DIR *d) const { ::closedir(d); }
};
using dir_ptr = std::unique_ptr<DIR, dir_closer>;

// Which temporaries of a folder are the program's: told by the name of the
// file each was to become.
using target_filter = std::function<bool(std::string_view target)>;

bool anyTarget(std::string_view)
{
    return true;
}

bool packTarget(std::string_view target)
{
    return target.size() > 4 && kel_strcasecmp(std::string(target.substr(target.size() - 4)).c_str(), ".ov2") == 0;
}

bool recordTarget(std::string_view target)
{
    return target == KEL_RESTORE_RECORD || target == KEL_IMPORT_RECORD;
}

bool digitsName(std::string_view name, size_t n)
{
    return name.size() == n && kel_str_isdigit(name);
}

// ".new-" and n digits: a tree the program builds aside.
bool stagingName(std::string_view name, size_t n)
{
    return name.substr(0, KEL_NEW_TREE_PREFIX.size()) == KEL_NEW_TREE_PREFIX &&
           digitsName(name.substr(KEL_NEW_TREE_PREFIX.size()), n);
}

// One folder of the walk: its descriptor, path and entries, read in full
// first (removing while reading may skip entries).
class folder {
public:
    // Opens name below parent (AT_FDCWD with a path) as a directory, never
    // through a link unless follow (the data directory itself, as the user
    // named it). A missing folder is no failure: ok() is then false and
    // nothing is pushed.
    folder(int parent, const std::string &name, std::string path, kel_el_estack *st, int *rc, bool follow = false)
        : path_(std::move(path))
    {
        const int fd =
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            // Absent, or a link or file of that name: not a folder to enter.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                *rc |= kel_sys_error(st, KEL_LOC, path_.c_str(), "open()");
            return;
        }
        dir_.reset(::fdopendir(fd));
        if (!dir_) {
            const int err = errno;
            ::close(fd);
            errno = err;
            *rc |= kel_sys_error(st, KEL_LOC, path_.c_str(), "fdopendir()");
            return;
        }
        for (;;) {
            errno = 0;
            const dirent *de = ::readdir(dir_.get());
            if (!de) {
                if (errno != 0) {
                    *rc |= kel_sys_error(st, KEL_LOC, path_.c_str(), "readdir()");
                    dir_.reset();
                }
                break;
            }
            const std::string_view n = de->d_name;
            if (n != "." && n != "..")
                names_.emplace_back(n);
        }
    }
    bool ok() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_.get()); }
    const std::string &path() const { return path_; }
    const std::vector<std::string> &names() const { return names_; }
    std::string child(const std::string &name) const { return path_ + "/" + name; }
    // The entry's kind, never through a link; 0 when it is gone.
    mode_t kind(const std::string &name) const
    {
        struct stat sb;
        return ::fstatat(fd(), name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 ? sb.st_mode & S_IFMT : 0;
    }

private:
    std::string path_;
    dir_ptr dir_;
    std::vector<std::string> names_;
};

struct sweep {
    kel_el_estack *st;
    int *removed;
    int rc = 0;

    void count()
    {
        if (removed)
            ++*removed;
    }

    // The temporaries in f whose targets pass the filter.
    void temporaries(const folder &f, const target_filter &ours)
    {
        for (const std::string &n : f.names()) {
            if (!kel_atomic_file_is_temp_name(n) || f.kind(n) != S_IFREG)
                continue;
            // "." + target + ".tmp" + six characters
            if (!ours(std::string_view(n).substr(1, n.size() - 1 - 4 - 6)))
                continue;
            if (::unlinkat(f.fd(), n.c_str(), 0) != 0) {
                if (errno != ENOENT)
                    rc |= kel_sys_error(st, KEL_LOC, f.child(n).c_str(), "unlink()");
            } else {
                count();
            }
        }
    }

    // The folder below f as a directory, with its temporaries swept.
    void tempFolder(const folder &f, const std::string &name, const target_filter &ours)
    {
        folder sub(f.fd(), name, f.child(name), st, &rc);
        if (sub.ok())
            temporaries(sub, ours);
    }

    void stagingTree(const folder &f, const std::string &name)
    {
        if (f.kind(name) != S_IFDIR)
            return;
        if (kel_rmdir(f.child(name).c_str(), st)) {
            kel_err_push(st, -1, "%s: kel_rmdir() fails", KEL_LOC);
            rc = 1;
        } else {
            count();
        }
    }

    // "spool" and "archiv": the restore's trees aside, then each company.
    void area(const folder &root, const char *name, const std::function<void(const folder &)> &company)
    {
        folder a(root.fd(), name, root.child(name), st, &rc);
        if (!a.ok())
            return;
        for (const std::string &n : a.names()) {
            if (stagingName(n, 6)) {
                stagingTree(a, n);
            } else if (digitsName(n, 6)) {
                folder c(a.fd(), n, a.child(n), st, &rc);
                if (c.ok())
                    company(c);
            }
        }
    }

    void spoolCompany(const folder &c)
    {
        for (const std::string &n : c.names()) {
            if (stagingName(n, 8)) {
                stagingTree(c, n);
            } else if (digitsName(n, 8)) {
                folder period(c.fd(), n, c.child(n), st, &rc);
                if (!period.ok())
                    continue;
                temporaries(period, anyTarget);
                tempFolder(period, "backup", anyTarget);
            }
        }
    }

    void archivCompany(const folder &c)
    {
        for (const std::string &n : c.names()) {
            if (!digitsName(n, 8))
                continue;
            folder period(c.fd(), n, c.child(n), st, &rc);
            if (!period.ok())
                continue;
            for (const std::string &seq : period.names())
                if (digitsName(seq, 4))
                    tempFolder(period, seq, anyTarget);
        }
    }
};

} // namespace

int kel_remove_leftovers(const std::string &datHome, kel_el_estack *st, int *removed)
{
    if (removed)
        *removed = 0;
    sweep s{st, removed};
    for (const char *record : {KEL_RESTORE_RECORD, KEL_IMPORT_RECORD}) {
        int settled = 0;
        if (kel_run_record_recover(datHome, record, st, &settled)) {
            kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC);
            s.rc = 1;
        }
        if (removed)
            *removed += settled;
    }

    folder root(AT_FDCWD, datHome, datHome, st, &s.rc, true);
    if (!root.ok())
        return 1;
    s.temporaries(root, recordTarget);
    s.tempFolder(root, "etc", anyTarget);
    {
        folder etc(root.fd(), "etc", root.child("etc"), st, &s.rc);
        if (etc.ok())
            s.tempFolder(etc, "user", anyTarget);
    }
    s.area(root, "spool", [&s](const folder &c) { s.spoolCompany(c); });
    s.area(root, "archiv", [&s](const folder &c) { s.archivCompany(c); });
    s.tempFolder(root, "backup", packTarget);
    s.tempFolder(root, "mail", packTarget);
    // Only emptied: a data directory the start-up refuses gets nothing new.
    struct stat sb;
    if (::fstatat(root.fd(), "tmp", &sb, AT_SYMLINK_NOFOLLOW) == 0 && kel_renew_dir(root.child("tmp"), st))
        s.rc = 1;
    return s.rc;
}

int kel_renew_dir(const std::string &path, kel_el_estack *st)
{
    struct stat sb;
    if (::lstat(path.c_str(), &sb) == 0) {
        if (S_ISDIR(sb.st_mode))
            kel_rmdir(path.c_str(), st);
        else
            kel_unlink(path.c_str(), st);
    }
    if (::lstat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode))
        return 0; // partly emptied: what stayed could not be removed
    if (::mkdir(path.c_str(), 0700) != 0)
        return kel_sys_error(st, KEL_LOC, path.c_str(), "mkdir()");
    return 0;
}
