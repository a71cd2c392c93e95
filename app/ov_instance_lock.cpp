// The single-instance locks: flock(LOCK_EX|LOCK_NB) on a per-user lock file
// and on one inside the data directory.
// Plain C++: the updater builds this file in to wait for the program.
#include "app/ov_instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    return dir + "/.kelOvantaMutex.lock";
}

int ovInstanceLock::acquire(const std::string &lockPath, kel_el_estack *st)
{
    release();
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("open()").c_str());
        return 1;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return OV_INSTANCE_RUNNING;
        kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_win_error_text("flock()", err).c_str());
        return 1;
    }
    fd_ = fd;
    return 0;
}

void ovInstanceLock::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
