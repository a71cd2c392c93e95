// The updater program "bin/ov_update": waits for the program to end (its
// per-user lock and the data directory's), finishes or undoes an install
// that was interrupted, updates its files, and starts it again on the data
// directory it used; when the updated program cannot start within the watch,
// it puts the previous files back and starts the previous program. However
// the update ends, the program's next start tells how from the note the
// updater wrote before it changed anything (exchange/ov_update_outcome.h).
// Exit 0 updated or nothing to do, 1 failed (the old files in place), 2
// wrong arguments.
#include "app/ov_instance_lock.h"
#include "base/kel_update_record.h"
#include "updater/ov_updater.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// How long the program may take to end, and how long the started program
// is watched for a start that fails at once.
constexpr int kLockWaitMs = 120000;
constexpr int kStartWatchMs = 3000;

// Tests shorten a wait with its variable (OV_UPDATE_LOCK_WAIT_MS,
// OV_UPDATE_START_WATCH_MS); it never grows.
int waitMs(const char *variable, int longest)
{
    const char *v = std::getenv(variable);
    if (!v || !*v)
        return longest;
    char *end = nullptr;
    const long ms = std::strtol(v, &end, 10);
    return *end || ms < 0 || ms > longest ? longest : static_cast<int>(ms);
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
    ovInstanceLock lock, dataLock;
    if (ov_updaterWaitForLock(&lock, &dataLock, args->dataHome, waitMs("OV_UPDATE_LOCK_WAIT_MS", kLockWaitMs),
                              st.get())) {
        std::fprintf(stderr, "ov_update: the program did not end; nothing was changed\n");
        kel_err_print(st.get(), stderr);
        return 1;
    }
    ovUpdater updater(*args);
    int installed = 0;
    const int rc = updater.run(&installed, st.get());
    if (rc) {
        std::fprintf(stderr, "%s\n", updater.failedLine().c_str());
        kel_err_print(st.get(), stderr);
    } else {
        std::fprintf(stderr, "ov_update: %d file(s) updated\n", installed);
    }
    // Until the watch is over the install stays undoable: the new program's
    // start leaves a held record to the updater.
    ovUpdateRecordHold programRecord, dataRecord;
    if (!rc && installed > 0) {
        programRecord.hold(args->programHome);
        dataRecord.hold(args->dataHome);
    }
    dataLock.release();
    lock.release();
    std::string why;
    if (!ov_updaterStartProgram(args->programHome, args->dataHome, waitMs("OV_UPDATE_START_WATCH_MS", kStartWatchMs),
                                &why, st.get()))
        return rc;
    kel_err_print(st.get(), stderr);
    if (rc || installed == 0)
        return 1;

    // The new program cannot start: the old one comes back, starts, and
    // tells the user at once why the update did not take.
    std::fprintf(stderr, "ov_update: the updated program cannot start; the previous files are put back\n");
    if (ov_updaterWaitForLock(&lock, &dataLock, args->dataHome, 2000, st.get()) == 0) {
        updater.rollBack(why, st.get());
        dataLock.release();
        lock.release();
    }
    programRecord.release();
    dataRecord.release();
    kel_err_print(st.get(), stderr);
    // A roll-back the disk had no room to note is passed to the program.
    if (ov_updaterStartProgram(args->programHome, args->dataHome, waitMs("OV_UPDATE_START_WATCH_MS", kStartWatchMs),
                               nullptr, st.get(), updater.unnotedRollBack()))
        kel_err_print(st.get(), stderr);
    return 1;
}
