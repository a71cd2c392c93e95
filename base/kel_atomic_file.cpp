// Temporary file, flush, fsync, rename: the write rule of every file the
// program produces.
#include "base/kel_atomic_file.h"

#include "base/kel_cp.h"
#include "base/kel_datadir.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

kel_io_fault_fn g_fault = nullptr;
kel_io_write_fn g_write = nullptr;
int g_fault_errno = EIO;
unsigned g_fs_without = 0;

// Between the target's name and mkostemp's six characters.
constexpr std::string_view TEMP_MARK = ".tmp";

// A replaced file at least this large is let go of by the release thread:
// freeing the blocks and cached pages of a period's bookings (150 MB at
// 300,000 bookings) took 25-60 ms that no commit needs to wait for. A
// smaller one is freed where it goes, in no time worth a thread.
constexpr off_t RELEASE_ASIDE = 4 << 20;

bool fault(const char *step)
{
    if (g_fault && g_fault(step)) {
        errno = g_fault_errno;
        return true;
    }
    return false;
}

// A step that starts a write of path.
bool fault_at(const char *step, const std::string &path)
{
    if (g_write)
        g_write(step, path);
    return fault(step);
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

std::string name_of(const std::string &path)
{
    const auto pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// The one thread that closes the replaced files held open, in turn: made
// with the first of them, it lives as long as the process.
class release_thread {
public:
    void close_aside(int fd)
    {
        std::unique_lock<std::mutex> l(m_);
        if (!started_) {
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error &) {
                l.unlock();
                ::close(fd);
                return;
            }
            started_ = true;
        }
        fds_.push_back(fd);
        cv_.notify_all();
    }

    void wait_idle()
    {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return fds_.empty() && !busy_; });
    }

private:
    [[noreturn]] void run()
    {
        ::pthread_setname_np(::pthread_self(), "kel-release");
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return !fds_.empty(); });
            const int fd = fds_.front();
            fds_.pop_front();
            busy_ = true;
            l.unlock();
            ::close(fd);
            l.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<int> fds_;
    bool busy_ = false;
    bool started_ = false;
};

// Never destroyed: the thread may still wait on it while the process ends.
release_thread &releases()
{
    static auto *r = new release_thread;
    return *r;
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

// A file system without hard links says so with one of these.
bool atomic_no_links(int err)
{
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

int link_file(const std::string &from, const std::string &to)
{
    if (g_fs_without & KEL_IO_NO_LINKS) {
        errno = EPERM;
        return -1;
    }
    return ::link(from.c_str(), to.c_str());
}

// Makes to's open file a clone of from's (the file system shares their
// blocks until either is written). -1 with errno where it cannot.
int clone_file(int from, int to)
{
    if (g_fs_without & KEL_IO_NO_CLONES) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::ioctl(to, FICLONE, from);
}

// Swaps the names of two files in one step. -1 with errno (EINVAL,
// ENOSYS, ENOTSUP: the file system cannot).
int exchange(const std::string &a, const std::string &b)
{
    if (g_fs_without & KEL_IO_NO_EXCHANGE) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

bool cannot_exchange(int err)
{
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

// A hard link to target in folder, named as a temporary of base. Empty
// with errno when none can be made.
std::string link_as_temp(const std::string &target, const std::string &folder, const std::string &base)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = folder + "/." + name_of(base) + std::string(TEMP_MARK);
        for (int i = 0; i < 6; ++i)
            name += alphabet[rd() % (sizeof alphabet - 1)];
        if (link_file(target, name) == 0)
            return name;
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// A hard link to target beside it, named as a temporary of base.
std::string link_aside(const std::string &target, const std::string &base)
{
    return link_as_temp(target, dir_of(target), base);
}

// The old files whose second name did not go when their write was done
// (the name a temporary of the target's, the file the one replaced), by
// identity: each write tries them again first, and a start removes them
// as temporaries.
struct atomic_left_entry {
    std::string path, target;
    struct stat id;
    int err;
};

// A freed inode number is soon given to the next new file, so the number
// alone does not say it is still the same file: its size and times do.
bool same_left_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::mutex &left_mutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::vector<atomic_left_entry> &left_entries()
{
    static auto *v = new std::vector<atomic_left_entry>;
    return *v;
}

// Removes the old file's second name (step "unlink-kept"); one that stays
// is remembered for the next write.
void drop_kept(const std::string &kept, const std::string &target)
{
    struct stat sb;
    const bool known = ::lstat(kept.c_str(), &sb) == 0;
    if (!fault("unlink-kept") && ::unlink(kept.c_str()) == 0)
        return;
    const int e = errno;
    if (e == ENOENT || !known)
        return;
    std::lock_guard<std::mutex> l(left_mutex());
    left_entries().push_back({kept, target, sb, e});
}

// Tries the remembered second names again; a name that holds another file
// now is not this program's to remove, and is forgotten.
void retry_left()
{
    std::lock_guard<std::mutex> l(left_mutex());
    std::vector<atomic_left_entry> &v = left_entries();
    for (auto it = v.begin(); it != v.end();) {
        struct stat sb;
        if (::lstat(it->path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || !same_left_file(sb, it->id)) {
            it = v.erase(it);
            continue;
        }
        if (!fault("unlink-kept") && ::unlink(it->path.c_str()) == 0) {
            it = v.erase(it);
            continue;
        }
        it->err = errno;
        ++it;
    }
}

// How putting a file in its target's place ended.
enum class atomic_put { done, keep_failed, rename_failed, sync_failed, sync_failed_kept_new };

// Renames from to target only where nothing has that name: -1 with
// EEXIST otherwise. A file system that cannot say so in the rename gets a
// hard link, which fails the same way.
int rename_new(const std::string &from, const std::string &target)
{
    if (!(g_fs_without & KEL_IO_NO_EXCHANGE)) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (!cannot_exchange(errno))
            return -1;
    }
    if (link_file(from, target) != 0)
        return -1;
    ::unlink(from.c_str());
    return 0;
}

// How the old file at a target keeps a name until the folder is synced.
enum class atomic_keep {
    // from is a temporary of target: the two swap names in one step, so
    // that at every moment target holds the old or the new file and the
    // other has the temporary's name, which goes where the temporary goes.
    // No other name is ever made: where the file system cannot swap,
    // nothing keeps the old file.
    swap,
    // A hard link named as a temporary of from, which the caller's
    // clean-up removes; where the file system has no links, nothing.
    link,
    // Nothing is replaced: where target has a name the put fails (EEXIST).
    no_replace,
};

// Puts from in target's place and syncs the folder: the last steps of every
// write. When the sync fails, the target gets back what it held before (the
// kept old file, or no file), and from gets the new file back when
// keep_from (else it goes). errno is the failing step's. When the old file
// cannot be put back the new one stays: sync_failed_kept_new. A large
// replaced file is let go of on the release thread once its last name is
// gone.
atomic_put atomic_put_in_place(const std::string &from, const std::string &target, atomic_keep how, bool keep_from)
{
    const bool fresh = how == atomic_keep::no_replace;
    struct stat sb;
    const bool had = !fresh && ::lstat(target.c_str(), &sb) == 0;
    // Nothing at all, not a name whose looking-at failed otherwise: the
    // rename reports that.
    const bool absent = fresh || (!had && errno == ENOENT);
    // No file can replace a folder: the rename says so.
    const bool keepable = had && !S_ISDIR(sb.st_mode);
    int replaced = -1;
    if (keepable && S_ISREG(sb.st_mode) && sb.st_size >= RELEASE_ASIDE)
        replaced = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    auto fail = [&](atomic_put r) {
        const int e = errno;
        if (replaced >= 0)
            ::close(replaced);
        errno = e;
        return r;
    };
    if (fault("rename"))
        return fail(atomic_put::rename_failed);
    std::string kept; // the old file's second name while the folder is synced
    bool swapped = false;
    if (keepable && how == atomic_keep::swap) {
        swapped = exchange(from, target) == 0;
        if (swapped)
            kept = from;
        else if (!cannot_exchange(errno))
            return fail(atomic_put::rename_failed);
    } else if (keepable) {
        kept = link_aside(target, from);
        if (kept.empty() && !atomic_no_links(errno))
            return fail(atomic_put::keep_failed);
    }
    if (!swapped && (fresh ? rename_new(from, target) : ::rename(from.c_str(), target.c_str())) != 0) {
        const int e = errno;
        if (!kept.empty())
            ::unlink(kept.c_str());
        errno = e;
        return fail(atomic_put::rename_failed);
    }
    const std::string dir = dir_of(target);
    if (sync_dir(dir) == 0) {
        // A second name that does not go now goes at the next write and at
        // the next start, as a temporary: the write is done either way.
        if (!kept.empty())
            drop_kept(kept, target);
        if (replaced >= 0)
            releases().close_aside(replaced);
        return atomic_put::done;
    }
    const int e = errno;
    bool back = true;
    if (swapped) {
        back = exchange(from, target) == 0;
        if (back && !keep_from)
            ::unlink(from.c_str());
    } else if (!kept.empty()) {
        if (keep_from)
            link_file(target, from);
        back = ::rename(kept.c_str(), target.c_str()) == 0;
    } else if (absent) {
        back = (keep_from ? ::rename(target.c_str(), from.c_str()) : ::unlink(target.c_str())) == 0;
    } else {
        back = false;
    }
    // What is in place now should reach the disk as far as it still can.
    sync_dir(dir);
    errno = e;
    return fail(back ? atomic_put::sync_failed : atomic_put::sync_failed_kept_new);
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

void kel_io_set_fs_without(unsigned what)
{
    g_fs_without = what;
}

void kel_atomic_file_wait_released()
{
    releases().wait_idle();
}

std::optional<kel_atomic_left> kel_atomic_file_left_behind(const std::string &target)
{
    std::lock_guard<std::mutex> l(left_mutex());
    for (const atomic_left_entry &e : left_entries())
        if (e.target == target)
            return kel_atomic_left{e.path, e.err};
    return std::nullopt;
}

bool kel_io_fault(const char *step, const std::string &path)
{
    return fault_at(step, path);
}

void kel_io_set_write_hook(kel_io_write_fn hook)
{
    g_write = hook;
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
    if (fault_at("mkdir", path) || ::mkdir(path.c_str(), mode) != 0) {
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
    retry_left();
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
    int fd = fault_at("open", target_) ? -1 : ::mkostemp(buf.data(), O_CLOEXEC);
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
    return finish(atomic_keep_how::replace, st);
}

int kel_atomic_file::commit_new(kel_el_estack *st)
{
    return finish(atomic_keep_how::no_replace, st);
}

int kel_atomic_file::finish(atomic_keep_how how, kel_el_estack *st)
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
    const std::string tmp = tmp_;
    if (before_ && before_(tmp) != 0) {
        // The refusal's reason is on the stack already, with the call that
        // failed; nothing was renamed.
        const int e = errno ? errno : EIO;
        ::unlink(tmp.c_str());
        tmp_.clear();
        errno = e;
        if (st)
            kel_err_push(st, -1, "%s: %s; not put in place", KEL_LOC, target_.c_str());
        return 1;
    }
    const atomic_put put = atomic_put_in_place(
        tmp, target_, how == atomic_keep_how::replace ? atomic_keep::swap : atomic_keep::no_replace, false);
    if (put != atomic_put::done) {
        const int e = errno;
        // Where the old file could not take its name back it keeps the
        // temporary's, which the start-up clean-up removes.
        if (put != atomic_put::sync_failed_kept_new)
            ::unlink(tmp.c_str());
        tmp_.clear();
        errno = e;
        atomic_put_failed(put, KEL_LOC, tmp, target_, st);
        return 1;
    }
    tmp_.clear();
    return 0;
}

void kel_atomic_file::discard()
{
    // A write given up before its end: the test seam hears that the write
    // it waits to fail never comes to its bytes.
    if (g_write && !tmp_.empty())
        g_write("discard", target_);
    if (fp_) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    if (!tmp_.empty()) {
        ::unlink(tmp_.c_str());
        tmp_.clear();
    }
}

int kel_write_file_atomic(const std::string &path, std::string_view data, kel_el_estack *st, mode_t mode,
                          kel_atomic_before_rename before)
{
    kel_atomic_file f(path, mode);
    f.before_rename(std::move(before));
    if (f.open(st) != 0)
        return 1;
    if (f.write(data, st) != 0)
        return 1;
    return f.commit(st);
}

bool kel_atomic_file_name_fits(const std::string &dir, std::string_view name)
{
    // "." + name + ".tmp" + six characters: the longest name the writer makes.
    const size_t temp = 1 + name.size() + TEMP_MARK.size() + 6;
    std::string probe = dir.empty() ? std::string(".") : dir;
    long nameMax = -1, pathMax = -1;
    for (;;) {
        errno = 0;
        nameMax = ::pathconf(probe.c_str(), _PC_NAME_MAX);
        if (nameMax >= 0 || errno != ENOENT)
            break;
        const size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos || probe == "/")
            break;
        probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
    }
    pathMax = ::pathconf(probe.c_str(), _PC_PATH_MAX);
    if (nameMax <= 0)
        nameMax = 255;
    if (pathMax <= 0)
        pathMax = 4096;
    return temp <= static_cast<size_t>(nameMax) && dir.size() + 1 + temp < static_cast<size_t>(pathMax);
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
    const int fd = fault_at("install", target) ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
    const atomic_put put = atomic_put_in_place(file, target, atomic_keep::link, true);
    if (put == atomic_put::rename_failed)
        return failed("rename()");
    atomic_put_failed(put, KEL_LOC, file, target, st);
    return put == atomic_put::done ? 0 : 1;
}

int kel_keep_backup(const std::string &path, const std::string &backup, kel_el_estack *st)
{
    // An older backup gives way first; path keeps its content throughout,
    // so an interruption here loses nothing that is in use.
    if (fault_at("link", backup) || (::unlink(backup.c_str()) != 0 && errno != ENOENT)) {
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, backup.c_str(), kel_errno_text("unlink()").c_str());
        return 1;
    }
    if (link_file(path, backup) == 0) {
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

int kel_keep_copy(const std::string &path, const std::string &copy, kel_el_estack *st)
{
    // A clone costs no bytes and owes nothing to how path is written later.
    const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), kel_errno_text("open()").c_str());
        return 1;
    }
    {
        kel_atomic_file clone(copy);
        if (clone.open(st) != 0) {
            ::close(from);
            return 1;
        }
        if (clone_file(from, ::fileno(clone.stream())) == 0) {
            ::close(from);
            return clone.commit(st);
        }
    }
    ::close(from);
    if (kel_dd_check_write(copy, st))
        return 1;
    // A second name of the same bytes, put in copy's place as every write
    // puts a file there.
    const std::string link = link_as_temp(path, dir_of(copy), copy);
    if (link.empty()) {
        if (atomic_no_links(errno))
            return kel_cp(path.c_str(), copy.c_str(), st);
        if (st)
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), kel_errno_text("link()").c_str());
        return 1;
    }
    const atomic_put put = atomic_put_in_place(link, copy, atomic_keep::swap, false);
    if (put != atomic_put::done) {
        const int e = errno;
        if (put != atomic_put::sync_failed_kept_new)
            ::unlink(link.c_str());
        errno = e;
        atomic_put_failed(put, KEL_LOC, link, copy, st);
        return 1;
    }
    // A rename between two names of one file leaves both (copy was already
    // this very file): the temporary's goes.
    struct stat sb;
    if (::lstat(link.c_str(), &sb) == 0)
        ::unlink(link.c_str());
    return 0;
}
