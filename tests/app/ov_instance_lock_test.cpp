// The data directory's lock when the directory cannot be written or cannot
// be locked. The tests may run as root, where permission bits stop no
// write, and cannot mount a read-only file system: the seam of the lock
// gives open() and flock() the results such directories give (EROFS,
// EACCES, ENOLCK); the real file calls run in every other step.
#include "app/ov_instance_lock.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct LockFaults {
    int open = 0, openRo = 0, flock = 0;
    int access = 0; // the data directory cannot be written
};
LockFaults g_lockFaults;

int lockFault(const char *call)
{
    if (std::strcmp(call, "open") == 0)
        return g_lockFaults.open;
    if (std::strcmp(call, "open-ro") == 0)
        return g_lockFaults.openRo;
    if (std::strcmp(call, "access") == 0)
        return g_lockFaults.access;
    return std::strcmp(call, "flock") == 0 ? g_lockFaults.flock : 0;
}

class DataLockSeam {
public:
    explicit DataLockSeam(LockFaults f)
    {
        g_lockFaults = f;
        ov_instanceLockSetFaultHook(&lockFault);
    }
    ~DataLockSeam() { ov_instanceLockSetFaultHook(nullptr); }
};

bool lockedByOther(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

} // namespace

TEST(DataDirectoryLock, ADirectoryNobodyCanWriteStartsAsBefore)
{
    const struct {
        const char *what;
        LockFaults faults;
        bool lockFile; // the lock file exists from an earlier start
        bool held;
    } cases[] = {
        {"writable", {}, false, true},
        {"read-only file system, lock file there", {EROFS, 0, 0, EROFS}, true, true},
        {"read-only file system, no lock file", {EROFS, ENOENT, 0, EROFS}, false, false},
        {"no write permission, lock file there", {EACCES, 0, 0, EACCES}, true, true},
        {"no write permission, lock file unreadable", {EACCES, EACCES, 0, EACCES}, true, false},
        {"no write permission, no lock file", {EACCES, ENOENT, 0, EACCES}, false, false},
        // Another user's lock file that others may read, in a directory
        // both write: held read-only, it keeps the other start off.
        {"writable, another user's lock file readable", {EACCES, 0, 0, 0}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dat;
        const std::string lockPath = ovInstanceLock::dataPath(dat.path());
        if (c.lockFile)
            dat.write(".kelOvantaMutex.lock", "");
        ovInstanceLock lock;
        std::string why;
        {
            DataLockSeam seam(c.faults);
            EXPECT_EQ(lock.acquireData(dat.path(), &why), 0);
        }
        EXPECT_EQ(why, "");
        EXPECT_EQ(lock.held(), c.held);
        // A lock taken read-only keeps a writer off all the same.
        EXPECT_EQ(lockedByOther(lockPath), c.held);
        lock.release();
    }
}

TEST(DataDirectoryLock, ALockThatCannotBeTakenIsSaidPlainly)
{
    const struct {
        const char *what;
        LockFaults faults;
        const char *reason;
    } cases[] = {
        {"file system without locks", {0, 0, ENOLCK}, "Das Dateisystem des Datenverzeichnisses unterstützt keine Dateisperren."},
        {"read-only and without locks", {EROFS, 0, ENOLCK}, "unterstützt keine Dateisperren"},
        {"lock file is a link", {ELOOP, 0, 0}, "ist ein symbolischer Verweis"},
        {"disk full", {ENOSPC, 0, 0}, "kann nicht angelegt werden, weil der Datenträger voll ist."},
        {"quota full", {EDQUOT, 0, 0}, "weil der Speicherplatz Ihres Benutzers auf dem Datenträger erschöpft ist."},
        {"read or write error", {EIO, 0, 0}, "weil der Datenträger einen Lese- oder Schreibfehler gemeldet hat."},
        {"anything else", {ENAMETOOLONG, 0, 0}, "weil ein Systemfehler aufgetreten ist (36: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dat;
        dat.write(".kelOvantaMutex.lock", "");
        ovInstanceLock lock;
        std::string why;
        {
            DataLockSeam seam(c.faults);
            EXPECT_EQ(lock.acquireData(dat.path(), &why), 1);
        }
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(why.rfind("Das Datenverzeichnis " + dat.path() + " kann nicht gesperrt werden.\n", 0), 0u) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(why.find("Ovanta wird beendet."), std::string::npos) << why;
        EXPECT_EQ(why.find("Interner Fehler"), std::string::npos) << why;
        EXPECT_FALSE(lockedByOther(ovInstanceLock::dataPath(dat.path())));
    }
}

// A directory two users may write, with the other user's lock file kept to
// himself (0600): the start does not go on without the lock, where its
// clean-up would remove what the other start is using.
TEST(DataDirectoryLock, AnotherUsersLockFileInAWritableDirectoryIsRefused)
{
    for (int err : {EACCES, EPERM}) {
        SCOPED_TRACE(err);
        ov_test::TempDir dat;
        dat.write(".kelOvantaMutex.lock", "");
        ovInstanceLock lock;
        std::string why;
        {
            DataLockSeam seam({err, err, 0, 0});
            EXPECT_EQ(lock.acquireData(dat.path(), &why), 1);
        }
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(why.rfind("Das Datenverzeichnis " + dat.path() + " kann nicht gesperrt werden.\n", 0), 0u) << why;
        EXPECT_NE(why.find("gehört vermutlich einem anderen Benutzer"), std::string::npos) << why;
        EXPECT_NE(why.find("Ovanta wird beendet."), std::string::npos) << why;
    }
}

TEST(DataDirectoryLock, ASecondHolderIsTheRunningInstance)
{
    ov_test::TempDir dat;
    ovInstanceLock first, second;
    std::string why;
    ASSERT_EQ(first.acquireData(dat.path(), &why), 0);
    EXPECT_EQ(second.acquireData(dat.path(), &why), OV_INSTANCE_RUNNING);
    // A reader of a directory it cannot write meets the writer too.
    {
        DataLockSeam seam({EACCES, 0, 0});
        EXPECT_EQ(second.acquireData(dat.path(), &why), OV_INSTANCE_RUNNING);
    }
    EXPECT_EQ(why, "");
    first.release();
    EXPECT_EQ(second.acquireData(dat.path(), &why), 0);
}
