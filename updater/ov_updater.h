// The updater: replaces the program's own files, which the running program
// cannot replace, once the program has ended, and starts it again. Reads its
// options and the update directory's index, checks each entry by the same
// rules as the update dialog, and installs all changed files or none.
// Not the files of the data directory or the updater itself: the running
// program installs those.
#pragma once

#include "base/kel_err.h"
#include "exchange/ov_update_outcome.h"
#include "exchange/ov_update_rules.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ovUpdaterArgs {
    std::optional<std::string> proxy;     // "host[:port]" (-p with -c)
    std::optional<std::string> proxyUser; // -a
    std::optional<std::string> proxyPassword; // from the environment only
    std::string url;                      // the update directory
    std::string programHome;              // where bin/ovanta2 lives
    std::string dataHome;                 // OV_DAT_HOME, else <programHome>/data
};

// "usage: ov_update [-p host[:port] -c [-a user]] <update url> <program directory>"
extern const char *const ov_updaterUsage;

// The updater's line on standard error after an update that did not
// install, by what the program's files are now.
std::string ov_updaterFailedLine(ovUpdateFilesAfter files);

// The options and arguments (argv without the program name): "-p" and "-c"
// together or not at all, "-a" only with them, then exactly the update URL
// (http or https) and the absolute program directory. None, with *error
// saying why, for anything else. The password and the data directory are not
// read here.
std::optional<ovUpdaterArgs> ov_updaterParse(const std::vector<std::string> &args, std::string *error);

// Waits up to waitMs for the program's single-instance lock and, when the
// data directory exists, its lock (ovInstanceLock::acquireData: a program
// on the same data directory under another runtime directory holds it),
// polling; both are then held by *lock and *dataLock. 0: held; 1 after
// pushing when the program still runs after waitMs or a lock cannot be
// taken, with neither held.
class ovInstanceLock;
int ov_updaterWaitForLock(ovInstanceLock *lock, ovInstanceLock *dataLock, const std::string &dataHome, int waitMs,
                          kel_el_estack *st);

// One update: finishes or undoes what an earlier install left (its
// records), fetches "<url>/.index.xml", marks the program's entries that
// differ (only when the index's version is newer than this client's), then
// records every name it will make (base/kel_update_record.h), downloads,
// unpacks and checks every file (SIZE and MD5) before it installs any. Each
// file goes in the way every file is written: the new one, synced, replaces
// the old one in one rename, with the old one kept before as ".dlbk" (a
// hard link, else a copy) and its mode (new files 0755 with FL_EXE, else
// 0644); FL_DEL entries move to ".dlbk". So whenever the updater ends, every
// file is the old or the new one, and the record says which to put back:
// the next run or program start undoes an install that did not finish.
// Any failure undoes what this run did and removes its downloads. An
// install that finished keeps its backups, recorded, until the next start.
class ovUpdater {
public:
    explicit ovUpdater(ovUpdaterArgs args);
    ~ovUpdater();
    ovUpdater(const ovUpdater &) = delete;
    ovUpdater &operator=(const ovUpdater &) = delete;

    // *installed counts the entries that changed. 0, or 1 after pushing; an
    // index naming a file outside its directory changes nothing. The note
    // for the program's next start (exchange/ov_update_outcome.h) is
    // written before any file of the update changes, with the files the
    // update brings, and again, with the reason, when the run does not
    // install (nothing to install included).
    int run(int *installed, kel_el_estack *st);
    // After a run that failed: the line for standard error saying what the
    // program's files are now (ov_updaterFailedLine).
    std::string failedLine() const;
    // After a run that installed, when its program cannot start (detail:
    // why, for the note's details): puts back every file it replaced, added
    // or removed (the ".dlbk" renamed over the new file), and removes the
    // directories it made, through its record; it notes that the new
    // version could not start before it puts back the first file, and again
    // after, with what the files are then. 0, or 1 after pushing what could
    // not be put back (also when the record is gone meanwhile).
    int rollBack(const std::string &detail, kel_el_estack *st);
    // After rollBack, when its note could not be written (a full disk): the
    // environment entry that tells the program started next what the
    // roll-back left (OV_UPDATE_ROLLED_BACK_VARIABLE); none when noted.
    std::optional<std::string> unnotedRollBack() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Starts "<programHome>/bin/ovanta2" in a session of its own, with OV_HOME
// set to programHome, OV_DAT_HOME to dataHome (the data directory the
// updater used, which need not be in any settings file) and without
// OV_PROXY_PASSWORD, and watches it for up
// to watchMs: 0 when it runs (or ended on its own); 1 after pushing why it
// could not start: the start failed ("%s: %s; %s" with posix_spawn()'s
// error), or it ended within watchMs by a signal or with the shell's codes
// for a program that cannot be run (126, 127). *why (when given) receives
// that cause with the program's path, for the note's details. rolledBack
// (ovUpdater::unnotedRollBack) joins the environment; an entry of that
// name the updater inherited never does.
int ov_updaterStartProgram(const std::string &programHome, const std::string &dataHome, int watchMs, std::string *why,
                           kel_el_estack *st, const std::optional<std::string> &rolledBack = std::nullopt);
