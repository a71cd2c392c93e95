// One running program per user: an flock'ed lock file that the kernel frees
// when the process ends, however it ends. Not a lock on data files.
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

    // Opens the lock file (created 0600, never through a link) and locks it
    // without waiting. 0: this process holds the lock; OV_INSTANCE_RUNNING:
    // another process does; 1 after pushing "%s: %s" (location, system text)
    // when the file cannot be opened or locked.
    int acquire(kel_el_estack *st);
    // Gives the lock up (closes the file). Harmless when not held.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
