// Temporary file, flush, fsync, rename: the write rule of every file the
// program produces.
#include "base/kel_atomic_file.h"

#include "base/kel_datadir.h"
#include "base/kel_cp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

kel_io_fault_fn g_fault = nullptr;
int g_fault_errno = EIO;
kel_atomic_file_before_rename *g_before_rename = nullptr;

// Between the target's name and mkostemp's six characters.
constexpr std::string_view TEMP_MARK = ".tmp";

bool fault(const char *step)
{
    if (g_fault && g_fault(step)) {
        errno = g_fault_errno;
        return true;
    }
    return false;
}

std::string dir_of(const std::string &path)
{
    auto pos = path.rfind('/');
    if (pos == std::string::npos)
        return ".";
    if (pos == 0)
        return "/";
    return path.substr(0, pos);
}

// Closes fd on a thread of its own (here when none can be made).
void close_aside(int fd)
{
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error &) {
        ::close(fd);
    }
}

std::string name_of(const std::string &path)
{
    const auto pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Syncs dir (step "fsync-dir"). 0, or -1 with errno set.
int sync_dir(const std::string &dir)
{
    int fd = -1;
    if (fault("fsync-dir") || (fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 || ::fsync(fd) != 0) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        errno = e;
        return -1;
    }
    ::close(fd);
    return 0;
}

// The old file at a target, kept under a second name until its
// replacement is synced into the folder.
struct atomic_kept {
    bool absent = false; // there was nothing at the target
    std::string name;    // the second name; empty when nothing is kept
};

// A file system without hard links says so with one of these.
bool atomic_no_links(int err)
{
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// Gives the file at target a second name in its folder, shaped as a
// temporary of base (a file the program writes there), so that a run killed
// before the name went leaves only what the start-up clean-up removes. The
// same file by a hard link; a copy where the file system has none. false
// with errno when the name cannot be made.
bool atomic_keep_old(const std::string &target, const std::string &base, atomic_kept *kept)
{
    struct stat sb;
    if (::lstat(target.c_str(), &sb) != 0) {
        kept->absent = errno == ENOENT;
        // Whatever else keeps it from being looked at keeps it from being
        // replaced too: the rename reports it.
        return true;
    }
    if (S_ISDIR(sb.st_mode))
        return true; // no file can replace it; the rename says so
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = dir_of(target) + "/." + name_of(base) + std::string(TEMP_MARK);
        for (int i = 0; i < 6; ++i)
            name += alphabet[rd() % (sizeof alphabet - 1)];
        if (::link(target.c_str(), name.c_str()) == 0) {
            kept->name = std::move(name);
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (!atomic_no_links(errno) || !S_ISREG(sb.st_mode))
            return false;
        struct stat taken;
        if (::lstat(name.c_str(), &taken) == 0)
            continue;
        if (kel_cp(target.c_str(), name.c_str(), nullptr, KEL_CP_SOURCE_MODE) != 0)
            return false;
        kept->name = std::move(name);
        return true;
    }
    errno = EEXIST;
    return false;
}

// How putting a file in its target's place ended.
enum class atomic_put { done, keep_failed, rename_failed, sync_failed, sync_failed_kept_new };

// Renames from over target and syncs the folder: the last steps of every
// write. When the sync fails, the target gets back what it held before (the
// kept old file, or no file), and from gets the new file back when
// keep_from (else it is gone). errno is the failing step's. A failure to
// put the old file back leaves the new one at target:
// sync_failed_kept_new, with the kept file under its second name.
atomic_put atomic_put_in_place(const std::string &from, const std::string &target, const std::string &keep_base,
                               bool keep_from)
{
    atomic_kept kept;
    if (!atomic_keep_old(target, keep_base, &kept))
        return atomic_put::keep_failed;
    if (fault("rename") || ::rename(from.c_str(), target.c_str()) != 0) {
        const int e = errno;
        if (!kept.name.empty())
            ::unlink(kept.name.c_str());
        errno = e;
        return atomic_put::rename_failed;
    }
    const std::string dir = dir_of(target);
    if (sync_dir(dir) == 0) {
        // A second name that does not go now goes at the next start, as a
        // temporary: the write is done either way.
        if (!kept.name.empty())
            ::unlink(kept.name.c_str());
        return atomic_put::done;
    }
    const int e = errno;
    bool back = true;
    if (!kept.name.empty()) {
        if (keep_from)
            ::link(target.c_str(), from.c_str());
        back = ::rename(kept.name.c_str(), target.c_str()) == 0;
    } else if (kept.absent) {
        back = (keep_from ? ::rename(target.c_str(), from.c_str()) : ::unlink(target.c_str())) == 0;
    } else {
        back = false;
    }
    // What is in place now should reach the disk as far as it still can.
    sync_dir(dir);
    errno = e;
    return back ? atomic_put::sync_failed : atomic_put::sync_failed_kept_new;
}

// The messages of a failed put, after the location and the source file.
void atomic_put_failed(atomic_put r, const char *loc, const std::string &from, const std::string &target,
                       kel_el_estack *st)
{
    if (!st)
        return;
    switch (r) {
    case atomic_put::done:
        return;
    case atomic_put::keep_failed:
        kel_err_push(st, -1, "%s: %s; %s", loc, target.c_str(), kel_errno_text("link()").c_str());
        return;
    case atomic_put::rename_failed:
        kel_err_push(st, -1, "%s: %s -> %s; %s", loc, from.c_str(), target.c_str(),
                     kel_errno_text("rename()").c_str());
        return;
    case atomic_put::sync_failed:
    case atomic_put::sync_failed_kept_new:
        kel_err_push(st, -1, "%s: %s; %s", loc, dir_of(target).c_str(), kel_errno_text("fsync()").c_str());
        if (r == atomic_put::sync_failed_kept_new)
            kel_err_push(st, -1, "%s: %s; the new file stays in place, its folder not synced", loc, target.c_str());
        return;
    }
}

} // namespace

void kel_io_set_fault_hook(kel_io_fault_fn hook)
{
    g_fault = hook;
}

void kel_io_set_fault_errno(int err)
{
    g_fault_errno = err > 0 ? err : EIO;
}

kel_atomic_file_before_rename::kel_atomic_file_before_rename(std::string target, ready_fn ready, void *ctx)
    : target_(std::move(target)), ready_(ready), ctx_(ctx), outer_(g_before_rename)
{
    g_before_rename = this;
}

kel_atomic_file_before_rename::~kel_atomic_file_before_rename()
{
    g_before_rename = outer_;
}

bool kel_io_fault(const char *step)
{
    return fault(step);
}

int kel_fsync_dir(const std::string &dir, kel_el_estack *st)
{
    if (sync_dir(dir) != 0) {
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, dir.c_str(), kel_errno_text("fsync()").c_str());
        return 1;
    }
    return 0;
}

int kel_mkdir_synced(const std::string &path, mode_t mode, kel_el_estack *st)
{
    if (kel_dd_check_write(path, st))
        return 1;
    if (fault("mkdir") || ::mkdir(path.c_str(), mode) != 0) {
        const int e = errno;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), kel_errno_text("mkdir()").c_str());
        errno = e;
        return 1;
    }
    if (sync_dir(dir_of(path)) != 0) {
        // Not made, as far as this call can tell: a folder whose name a
        // power cut may take back goes again while it is still empty.
        const int e = errno;
        ::rmdir(path.c_str());
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, dir_of(path).c_str(), kel_errno_text("fsync()").c_str());
        errno = e;
        return 1;
    }
    return 0;
}

kel_atomic_file::kel_atomic_file(std::string target, mode_t mode)
    : target_(std::move(target)), mode_(mode)
{
}

kel_atomic_file::~kel_atomic_file()
{
    discard();
}

int kel_atomic_file::open(kel_el_estack *st)
{
    discard();
    failed_ = false;
    written_ = started_ = 0;
    if (kel_dd_check_write(target_, st))
        return 1;
    std::string base = target_;
    auto slash = base.rfind('/');
    std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    tmp_ = dir_of(target_) + "/." + name + std::string(TEMP_MARK) + "XXXXXX";
    std::string buf = tmp_;
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, target_.c_str(), kel_errno_text("open()").c_str());
        tmp_.clear();
        return 1;
    }
    tmp_ = buf;
    ::fchmod(fd, mode_);
    fp_ = ::fdopen(fd, "wb");
    if (!fp_) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp_.c_str());
        tmp_.clear();
        errno = e;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, target_.c_str(), kel_errno_text("fdopen()").c_str());
        return 1;
    }
    return 0;
}

int kel_atomic_file::write(const void *data, size_t size, kel_el_estack *st)
{
    if (!fp_ || failed_)
        return 1;
    if (size == 0)
        return 0;
    if (fault("write") || std::fwrite(data, 1, size, fp_) != size) {
        failed_ = true;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, tmp_.c_str(), kel_errno_text("fwrite()").c_str());
        return 1;
    }
    written_ += size;
    // The disk starts on what is written while the rest is made: the
    // fsync of commit() then waits for the last piece only, not for the
    // whole file (a period's bookings are some hundred megabytes). Only a
    // start: whether it all reached the disk is for fsync to say.
    if (written_ - started_ >= WRITE_AHEAD) {
        if (std::fflush(fp_) != 0) {
            failed_ = true;
            if (st)
                kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, tmp_.c_str(), kel_errno_text("fflush()").c_str());
            return 1;
        }
        ::sync_file_range(::fileno(fp_), static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                          SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
    return 0;
}

int kel_atomic_file::commit(kel_el_estack *st)
{
    if (!fp_) {
        if (st)
            kel_err_push(st, -1, "%s: %s; file not open", KEL_LOC, target_.c_str());
        return 1;
    }
    const char *step = nullptr;
    if (failed_ || std::ferror(fp_))
        step = "fwrite()";
    else if (fault("flush") || std::fflush(fp_) != 0)
        step = "fflush()";
    else if (fault("fsync") || ::fsync(::fileno(fp_)) != 0)
        step = "fsync()";
    if (step) {
        int e = errno;
        discard();
        errno = e;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, target_.c_str(), kel_errno_text(step).c_str());
        return 1;
    }
    FILE *fp = fp_;
    fp_ = nullptr;
    // Closed whether or not a fault is made up for a test.
    const bool faulted = fault("close");
    if (std::fclose(fp) != 0 || faulted) {
        int e = errno;
        ::unlink(tmp_.c_str());
        tmp_.clear();
        errno = e;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, target_.c_str(), kel_errno_text("fclose()").c_str());
        return 1;
    }
    // The watcher is taken off while it runs: what it writes itself (a
    // record) is no write it waits for.
    kel_atomic_file_before_rename *watch = g_before_rename;
    if (watch && watch->target_ == target_) {
        g_before_rename = watch->outer_;
        const bool refused = watch->ready_(watch->ctx_, tmp_) != 0;
        g_before_rename = watch;
        if (refused) {
            const int e = errno ? errno : EIO;
            std::string tmp = tmp_;
            ::unlink(tmp.c_str());
            tmp_.clear();
            errno = e;
            if (st)
                kel_err_push(st, -1, "%s: %s -> %s; %s", KEL_LOC, tmp.c_str(), target_.c_str(),
                             kel_errno_text("rename()").c_str());
            return 1;
        }
    }
    // The file replaced stays open until its replacement is in place and
    // synced and its kept second name is gone: only then is it let go of,
    // on a thread of its own. The last reference to a file frees its
    // blocks and cached pages, which for a period's bookings (150 MB at
    // 300,000 bookings) took 25-60 ms that nobody needs to wait for. O_PATH
    // opens nothing (no FIFO or device is touched, no read right needed); a
    // file that is not there needs nothing.
    const int replaced = ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const std::string tmp = tmp_;
    const atomic_put put = atomic_put_in_place(tmp, target_, target_, false);
    if (put != atomic_put::done) {
        const int e = errno;
        if (replaced >= 0)
            ::close(replaced);
        ::unlink(tmp.c_str());
        tmp_.clear();
        errno = e;
        atomic_put_failed(put, KEL_LOC, tmp, target_, st);
        return 1;
    }
    tmp_.clear();
    if (replaced >= 0)
        close_aside(replaced);
    return 0;
}

void kel_atomic_file::discard()
{
    if (fp_) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    if (!tmp_.empty()) {
        ::unlink(tmp_.c_str());
        tmp_.clear();
    }
}

int kel_write_file_atomic(const std::string &path, std::string_view data, kel_el_estack *st, mode_t mode)
{
    kel_atomic_file f(path, mode);
    if (f.open(st) != 0)
        return 1;
    if (f.write(data, st) != 0)
        return 1;
    return f.commit(st);
}

bool kel_atomic_file_is_temp_name(std::string_view name)
{
    constexpr size_t suffix = 6;
    if (name.size() < 1 + 1 + TEMP_MARK.size() + suffix || name[0] != '.')
        return false;
    const std::string_view tail = name.substr(name.size() - suffix);
    for (char c : tail)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return name.substr(name.size() - suffix - TEMP_MARK.size(), TEMP_MARK.size()) == TEMP_MARK;
}

int kel_atomic_install(const std::string &file, const std::string &target, kel_el_estack *st)
{
    auto failed = [&](const char *step) {
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, file.c_str(), kel_errno_text(step).c_str());
        return 1;
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failed("open()");
    if (fault("fsync") || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return failed("fsync()");
    }
    ::close(fd);
    // The old file's second name is a temporary of file, which the
    // caller's clean-up knows; the caller may keep its own copy of target.
    const atomic_put put = atomic_put_in_place(file, target, file, true);
    if (put == atomic_put::rename_failed)
        return failed("rename()");
    atomic_put_failed(put, KEL_LOC, file, target, st);
    return put == atomic_put::done ? 0 : 1;
}

int kel_keep_backup(const std::string &path, const std::string &backup, kel_el_estack *st)
{
    // An older backup gives way first; path keeps its content throughout,
    // so an interruption here loses nothing that is in use.
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, backup.c_str(), kel_errno_text("unlink()").c_str());
        return 1;
    }
    if (::link(path.c_str(), backup.c_str()) == 0) {
        // A backup that a power cut may take back is none.
        if (sync_dir(dir_of(backup)) != 0) {
            const int e = errno;
            ::unlink(backup.c_str());
            errno = e;
            if (st)
                kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, dir_of(backup).c_str(), kel_errno_text("fsync()").c_str());
            return 1;
        }
        return 0;
    }
    if (atomic_no_links(errno))
        return kel_cp(path.c_str(), backup.c_str(), st, KEL_CP_SOURCE_MODE);
    if (st)
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), kel_errno_text("link()").c_str());
    return 1;
}
