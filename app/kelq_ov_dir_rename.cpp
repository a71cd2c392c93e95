// No-replace renames of company and period directories, and byte copies of
// files for undoing a change.
#include "app/kelq_ov_dir_rename.h"

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "base/kel_system.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

int renameError(kel_el_estack *st, const char *loc, const std::string &from, const std::string &to)
{
    const int err = errno;
    if (st)
        kel_err_push(st, -1, "%s: %s; %s; %s", loc, from.c_str(), to.c_str(), kel_errno_text("rename()").c_str());
    errno = err;
    return 1;
}

// The folder and the name of a path, for kel_owned.h.
std::pair<std::string, std::string> keptFileSplit(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string dirRenameFolderOf(const std::string &path)
{
    return keptFileSplit(path).first;
}

// The rename alone, never over anything at to: 0, or -1 with errno set.
int dirRenameFree(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // Without the flag: an empty directory of our own at `to` makes an
    // existing name fail, and rename(2) may then replace only that.
    struct stat sb;
    if (::lstat(from.c_str(), &sb) != 0)
        return -1;
    if (!S_ISDIR(sb.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (::mkdir(to.c_str(), 0700) != 0)
        return -1;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        ::rmdir(to.c_str());
        errno = err;
        return -1;
    }
    return 0;
}

} // namespace

int kelq_ov_renameNoReplace(const std::string &from, const std::string &to, kel_el_estack *st)
{
    if (kel_io_fault("rename-dir", to) || dirRenameFree(from, to) != 0)
        return renameError(st, KEL_LOC, from, to);
    // The new name stands only once its folder (and the old name's) is
    // synced: a rename that a power cut may take back is taken back now,
    // so that the caller's "failed, nothing changed" holds.
    const std::string toDir = dirRenameFolderOf(to), fromDir = dirRenameFolderOf(from);
    if (kel_fsync_dir(toDir, st) == 0 && (fromDir == toDir || kel_fsync_dir(fromDir, st) == 0))
        return 0;
    const int err = errno;
    if (dirRenameFree(to, from) != 0 && st)
        kel_err_push(st, -1, "%s: %s; %s; %s", KEL_LOC, to.c_str(), from.c_str(), kel_errno_text("rename()").c_str());
    kel_el_estack *scratch = kel_err_new();
    kel_fsync_dir(fromDir, scratch);
    kel_err_free(scratch);
    errno = err;
    return 1;
}

int kelq_ov_copyFile(const std::string &path, kelqOVFileCopy *copy, kel_el_estack *st)
{
    copy->path = path;
    copy->bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
    struct stat sb;
    if (::fstat(fd, &sb) == 0)
        copy->mode = sb.st_mode & 07777;
    char buf[65536];
    for (;;) {
        const ssize_t n = kel_read(fd, buf, sizeof buf);
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return kel_sys_error(st, KEL_LOC, path.c_str(), "read()");
        }
        copy->bytes.append(buf, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buf)
            break;
    }
    ::close(fd);
    return 0;
}

int kelq_ov_restoreFile(const kelqOVFileCopy &copy, kel_el_estack *st)
{
    return kel_write_file_atomic(copy.path, copy.bytes, st, copy.mode);
}

kelqOVKeptFile::kelqOVKeptFile(const std::string &path)
{
    kept_ = kelq_ov_copyFile(path, &copy_, nullptr) == 0;
    struct stat sb;
    absent_ = !kept_ && ::lstat(path.c_str(), &sb) != 0 && errno == ENOENT;
}

void kelqOVKeptFile::written()
{
    if (!absent_)
        return;
    const auto [dir, name] = keptFileSplit(copy_.path);
    made_ = kel_owned_identify(dir, name, true);
    if (made_ && made_->kind != 'f')
        made_.reset();
}

int kelqOVKeptFile::putBack(kel_el_estack *st) const
{
    if (!kept_) {
        if (!made_)
            return 0;
        const auto [dir, name] = keptFileSplit(copy_.path);
        kel_owned_report stayed;
        if (kel_owned_remove_file(dir, name, *made_, &stayed, st))
            return 1;
        if (!stayed.empty()) {
            kel_err_push(st, -1, "%s: %s; not the file the change wrote", KEL_LOC, copy_.path.c_str());
            return 1;
        }
        return 0;
    }
    kelqOVFileCopy now;
    if (kelq_ov_copyFile(copy_.path, &now, nullptr) == 0 && now.bytes == copy_.bytes && now.mode == copy_.mode)
        return 0;
    return kelq_ov_restoreFile(copy_, st);
}
