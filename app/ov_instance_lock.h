// One running program per user and one per data directory: flock'ed lock
// files that the kernel frees when the process ends, however it ends. The
// per-user file lets the updater wait for the program; the one inside the
// data directory keeps two writers off one data tree whatever their
// environment. Not a lock on single data files.
#pragma once

#include "base/kel_err.h"

#include <string>

// Result of ovInstanceLock::acquire when another instance holds the lock
// (the code the other platform gives for an existing named object).
inline constexpr int OV_INSTANCE_RUNNING = 183;

class ovInstanceLock {
public:
    ovInstanceLock() = default;
    ~ovInstanceLock() { release(); }
    ovInstanceLock(const ovInstanceLock &) = delete;
    ovInstanceLock &operator=(const ovInstanceLock &) = delete;

    // "$XDG_RUNTIME_DIR/kelOvantaMutex.lock", or without a runtime directory
    // "kelOvantaMutex-<uid>.lock" in the temporary directory.
    static std::string path();
    // The lock file of a data directory: "<datHome>/.kelOvantaMutex.lock".
    static std::string dataPath(const std::string &datHome);

    // Opens the lock file at path() (created 0600, never through a link)
    // and locks it without waiting. 0: this process holds the lock;
    // OV_INSTANCE_RUNNING: another process does; 1 after pushing "%s: %s"
    // (location, system text) when the file cannot be opened or locked.
    int acquire(kel_el_estack *st) { return acquire(path(), st); }
    // The same for the lock file at lockPath.
    int acquire(const std::string &lockPath, kel_el_estack *st);
    // The data directory's lock at dataPath(datHome), which must exist.
    // A lock file that cannot be opened for writing is locked opened
    // read-only. Only where the directory itself cannot be written (a
    // read-only file system or snapshot, no write permission) and the lock
    // file cannot be opened at all (or there is none) is nothing locked: no
    // instance can write there either, and the start goes on without
    // removing anything. In a directory this user may write, a lock file
    // that cannot be opened (another user's, kept to himself) is refused. 0: held, or needed by nobody (held()
    // tells); OV_INSTANCE_RUNNING: another process holds it; 1 with *reason
    // a plain German text of why the lock cannot be taken (a file system
    // without locks, a lock file that is a link, ...), for the user, its
    // lines separated by "\n".
    int acquireData(const std::string &datHome, std::string *reason);
    // Gives the lock up (closes the file). Harmless when not held.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int lockFd(int fd);
    int fd_ = -1;
};

// Test seam: when set, called before each system call of the locks
// ("open", "open-ro", "flock", and "access", whether the data directory
// can be written); a non-zero result is taken as that call's
// errno (EROFS, EACCES, ENOLCK, ...), the call is not made. Production code
// never sets it.
using ovInstanceLockFaultFn = int (*)(const char *call);
void ov_instanceLockSetFaultHook(ovInstanceLockFaultFn hook);
