// The single-instance locks: flock(LOCK_EX|LOCK_NB) on a per-user lock file
// and on one inside the data directory.
// Plain C++: the updater builds this file in to wait for the program.
#include "app/ov_instance_lock.h"
#include "base/kel_datadir.h"

#include "base/kel_errno_cause.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

ovInstanceLockFaultFn g_fault = nullptr;

// The call's errno from the seam, or 0 to make it.
int injected(const char *call)
{
    return g_fault ? g_fault(call) : 0;
}

int openLock(const std::string &path, int flags, const char *call)
{
    if (const int err = injected(call)) {
        errno = err;
        return -1;
    }
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int flockNow(int fd)
{
    if (const int err = injected("flock")) {
        errno = err;
        return -1;
    }
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

// Why the data directory's lock cannot be taken, as the user reads it.
std::string dataLockReason(const std::string &datHome, int err)
{
    std::string why;
    switch (err) {
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
        why = "Das Dateisystem des Datenverzeichnisses unterstützt keine Dateisperren.";
        break;
    case ELOOP:
        why = "Die Sperrdatei .kelOvantaMutex.lock im Datenverzeichnis ist ein symbolischer Verweis.";
        break;
    default:
        why = "Die Sperrdatei .kelOvantaMutex.lock kann nicht angelegt werden, weil " + kel_errno_cause(err) + ".";
        break;
    }
    return "Das Datenverzeichnis " + datHome + " kann nicht gesperrt werden.\n" + why +
           "\nOhne Sperre könnten zwei Programme zugleich dieselben Daten ändern; Ovanta wird beendet.";
}

// The lock file cannot be opened for writing.
bool notWritable(int err)
{
    return err == EROFS || err == EACCES || err == EPERM;
}

// The data directory itself cannot be written (a read-only file system or
// snapshot, no write permission), as against a lock file that another user
// made and keeps to himself in a directory both may write.
bool directoryWritable(const std::string &datHome)
{
    if (const int err = injected("access")) {
        errno = err;
        return false;
    }
    return ::faccessat(AT_FDCWD, datHome.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string lockFileReason(const std::string &datHome, int err)
{
    return "Das Datenverzeichnis " + datHome + " kann nicht gesperrt werden.\n"
           "Die Sperrdatei .kelOvantaMutex.lock im Datenverzeichnis kann nicht geöffnet werden; sie gehört "
           "vermutlich einem anderen Benutzer (Systemfehler " + std::to_string(err) + ": " + std::strerror(err) +
           ").\nOhne Sperre könnten zwei Programme zugleich dieselben Daten ändern; Ovanta wird beendet.";
}

} // namespace

void ov_instanceLockSetFaultHook(ovInstanceLockFaultFn hook)
{
    g_fault = hook;
}

std::string ovInstanceLock::path()
{
    const char *run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run)
        return std::string(run) + "/kelOvantaMutex.lock";
    // The temporary directory as the toolkit names it: $TMPDIR without a
    // trailing slash, else /tmp.
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + "/kelOvantaMutex-" + std::to_string(::getuid()) + ".lock";
}

std::string ovInstanceLock::dataPath(const std::string &datHome)
{
    std::string dir = datHome;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return kel_dd_path(dir, KEL_DD_HOME, KEL_DD_LOCK);
}

// Locks the open fd without waiting: 0 held (fd kept), OV_INSTANCE_RUNNING,
// or -1 with errno (fd closed either way unless held).
int ovInstanceLock::lockFd(int fd)
{
    while (flockNow(fd) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd);
        errno = err;
        return err == EWOULDBLOCK ? OV_INSTANCE_RUNNING : -1;
    }
    fd_ = fd;
    return 0;
}

int ovInstanceLock::acquire(const std::string &lockPath, kel_el_estack *st)
{
    release();
    const int fd = openLock(lockPath, O_RDWR | O_CREAT, "open");
    if (fd < 0) {
        kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("open()").c_str());
        return 1;
    }
    const int rc = lockFd(fd);
    if (rc < 0) {
        kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_win_error_text("flock()", errno).c_str());
        return 1;
    }
    return rc;
}

int ovInstanceLock::acquireData(const std::string &datHome, std::string *reason)
{
    release();
    const std::string lockPath = dataPath(datHome);
    int fd = openLock(lockPath, O_RDWR | O_CREAT, "open");
    if (fd < 0 && notWritable(errno)) {
        // Only where nobody can write the directory may a start go on
        // without the lock; a lock file held read-only keeps writers off
        // all the same.
        const bool writable = directoryWritable(datHome);
        fd = openLock(lockPath, O_RDONLY, "open-ro");
        if (fd < 0 && writable) {
            *reason = lockFileReason(datHome, errno);
            return 1;
        }
        if (fd < 0 && (notWritable(errno) || errno == ENOENT))
            return 0;
    }
    if (fd < 0) {
        *reason = dataLockReason(datHome, errno);
        return 1;
    }
    const int rc = lockFd(fd);
    if (rc < 0) {
        *reason = dataLockReason(datHome, errno);
        return 1;
    }
    return rc;
}

void ovInstanceLock::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
