// Runs a multi-step write of the program in a child process that is killed
// (SIGKILL) at the n-th step of the write seam: the safe-write steps and
// the tree steps of kel_io_fault. What it leaves on disk is what a kill -9
// at that moment leaves. The child touches only what the work touches and
// ends with _exit, so nothing of the test process (its toolkit objects, its
// sanitizer reports) runs twice.
#pragma once

#include "base/kel_atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov_test {

enum class KillRun {
    killed,   // ended at step n
    finished, // the work returned 0 before step n came
    failed,   // the work returned non-zero, or the child died otherwise
};

inline KillRun runKilledAt(int n, const std::function<int()> &work)
{
    static int left;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return KillRun::failed;
    if (pid == 0) {
        left = n;
        kel_io_set_fault_hook([](const char *) {
            if (--left == 0)
                ::kill(::getpid(), SIGKILL);
            return 0;
        });
        ::_exit(work() == 0 ? 0 : 1);
    }
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got != pid)
        return KillRun::failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return KillRun::killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? KillRun::finished : KillRun::failed;
}

} // namespace ov_test
