// Temporary file, flush, fsync, rename: the write rule of every file the
// program produces.
#include "base/kel_atomic_file.h"

#include "base/kel_cp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

kel_io_fault_fn g_fault = nullptr;

// Between the target's name and mkostemp's six characters.
constexpr std::string_view TEMP_MARK = ".tmp";

bool fault(const char *step)
{
    if (g_fault && g_fault(step)) {
        errno = EIO;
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

void sync_dir(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void kel_io_set_fault_hook(kel_io_fault_fn hook)
{
    g_fault = hook;
}

bool kel_io_fault(const char *step)
{
    return fault(step);
}

int kel_fsync_dir(const std::string &dir, kel_el_estack *st)
{
    int fd = -1;
    if (fault("fsync-dir") || (fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 ||
        ::fsync(fd) != 0) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        errno = e;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, dir.c_str(), kel_errno_text("fsync()").c_str());
        return 1;
    }
    ::close(fd);
    return 0;
}

int kel_mkdir_synced(const std::string &path, mode_t mode, kel_el_estack *st)
{
    if (fault("mkdir") || ::mkdir(path.c_str(), mode) != 0) {
        const int e = errno;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), kel_errno_text("mkdir()").c_str());
        errno = e;
        return 1;
    }
    return kel_fsync_dir(dir_of(path), st);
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
    // The file replaced stays open until the rename is done and synced:
    // only then is it let go of, on a thread of its own. The last reference
    // to a file frees its blocks and cached pages, which for a period's
    // bookings (150 MB at 300,000 bookings) took 25-60 ms that nobody
    // needs to wait for. O_PATH opens nothing (no FIFO or device is
    // touched, no read right needed); a file that is not there needs
    // nothing.
    const int replaced = ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fault("rename") || ::rename(tmp_.c_str(), target_.c_str()) != 0) {
        int e = errno;
        if (replaced >= 0)
            ::close(replaced);
        std::string tmp = tmp_;
        ::unlink(tmp.c_str());
        tmp_.clear();
        errno = e;
        if (st)
            kel_err_push(st, -1, "%s: %s -> %s; %s", KEL_LOC, tmp.c_str(), target_.c_str(),
                         kel_errno_text("rename()").c_str());
        return 1;
    }
    tmp_.clear();
    sync_dir(dir_of(target_));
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
    if (fault("rename") || ::rename(file.c_str(), target.c_str()) != 0)
        return failed("rename()");
    sync_dir(dir_of(target));
    return 0;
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
        sync_dir(dir_of(backup));
        return 0;
    }
    if (errno == EPERM || errno == EXDEV || errno == ENOTSUP || errno == EMLINK || errno == ENOSYS)
        return kel_cp(path.c_str(), backup.c_str(), st, KEL_CP_SOURCE_MODE); // a file system without hard links
    if (st)
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), kel_errno_text("link()").c_str());
    return 1;
}
