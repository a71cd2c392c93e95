// Temporary file, flush, fsync, rename: the write rule of every file the
// program produces.
#include "base/kel_atomic_file.h"

#include "base/kel_cp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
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
    bool refused = false;
    if (watch && watch->target_ == target_) {
        g_before_rename = watch->outer_;
        refused = watch->ready_(watch->ctx_, tmp_) != 0;
        g_before_rename = watch;
        if (refused && errno == 0)
            errno = EIO;
    }
    if (refused || fault("rename") || ::rename(tmp_.c_str(), target_.c_str()) != 0) {
        int e = errno;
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
