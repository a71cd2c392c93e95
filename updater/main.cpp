// The updater program "bin/ov_update": waits for the program to end, updates
// its files, and starts it again. Exit 0 updated or nothing to do, 1 failed
// (the old files in place), 2 wrong arguments.
#include "app/ov_instance_lock.h"
#include "updater/ov_updater.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// How long the program may take to end.
constexpr int kLockWaitMs = 120000;

// Tests shorten the wait with OV_UPDATE_LOCK_WAIT_MS; it never grows.
int lockWaitMs()
{
    const char *v = std::getenv("OV_UPDATE_LOCK_WAIT_MS");
    if (!v || !*v)
        return kLockWaitMs;
    char *end = nullptr;
    const long ms = std::strtol(v, &end, 10);
    return *end || ms < 0 || ms > kLockWaitMs ? kLockWaitMs : static_cast<int>(ms);
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    std::optional<ovUpdaterArgs> args = ov_updaterParse(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!args) {
        std::fprintf(stderr, "ov_update: %s\n%s\n", error.c_str(), ov_updaterUsage);
        return 2;
    }
    // The password comes only from the environment and goes no further.
    if (const char *pw = std::getenv("OV_PROXY_PASSWORD"))
        args->proxyPassword = pw;
    ::unsetenv("OV_PROXY_PASSWORD");
    const char *dat = std::getenv("OV_DAT_HOME");
    args->dataHome = dat && *dat ? dat : args->programHome + "/data";

    std::unique_ptr<kel_el_estack, void (*)(kel_el_estack *)> st(kel_err_new(), kel_err_free);
    ovInstanceLock lock;
    if (ov_updaterWaitForLock(&lock, lockWaitMs(), st.get())) {
        std::fprintf(stderr, "ov_update: the program did not end; nothing was changed\n");
        kel_err_print(st.get(), stderr);
        return 1;
    }
    int installed = 0;
    const int rc = ov_updaterRun(*args, &installed, st.get());
    if (rc) {
        std::fprintf(stderr, "ov_update: the update failed; the program's files are unchanged\n");
        kel_err_print(st.get(), stderr);
    } else {
        std::fprintf(stderr, "ov_update: %d file(s) updated\n", installed);
    }
    lock.release();
    if (ov_updaterStartProgram(args->programHome, st.get())) {
        kel_err_print(st.get(), stderr);
        return 1;
    }
    return rc;
}
