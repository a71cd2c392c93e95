// The shell's "open" for files the program hands to other programs: the
// browser upload page here, and the lists browser's documents. The desktop's
// opener decides what opens a file; when it cannot (no program for the file,
// no desktop at all) the caller learns it, so that the user is told.
// A test replaces the opener (a recorder, or a real browser started its own
// way). Not a process launcher of our own (kelq_ov_launch.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

// How the desktop's opener ended when it did not open the file: its exit
// status (-1 when it crashed) and the last line it wrote to its error output;
// or, when it could not start at all (started false), the errno value and
// the system's text for it.
struct kelqOVOpenFailure {
    int status = 0;
    std::string message;
    bool started = true;
};
using kelqOVOpenFailedFn = std::function<void(const kelqOVOpenFailure &failure)>;

// Opens the file with the desktop's program for it, without waiting for
// that program: the desktop's opener ("xdg-open", found on PATH) runs in the
// background and lives on when the program ends. 0 once the opener runs, or
// an errno value when it cannot be started (ENOENT when there is none).
// When the opener ends with an exit status other than 0, failed (when given)
// is called with it on the GUI thread, however long after; it must not rely
// on the window that asked still being there.
int kelq_ovShellOpen(const std::string &path, kelqOVOpenFailedFn failed = {});

// Opens the file as kelq_ovShellOpen does, but waits, under the wait cursor
// and deaf to the user's input, until the opener has shown whether it
// could: nullopt when it ended with status 0 or still runs after verdictMs
// (an opener stays with the browser it started); otherwise how it failed.
// Its end after verdictMs is not heard: it is then the
// end of the program it started.
std::optional<kelqOVOpenFailure> kelq_ovShellOpenChecked(const std::string &path, int verdictMs);

// The line the callers push for a failed opener: "%s: %s" with the location
// and kelq_ovOpenFailureDetail.
std::string kelq_ovOpenFailureText(const char *location, const kelqOVOpenFailure &failure);
// The opener's account of a failure: "xdg-open (<status>; <message>)", the
// same form for one that could not start (the errno value, its text).
std::string kelq_ovOpenFailureDetail(const kelqOVOpenFailure &failure);

// Replaces the opener (an empty function restores the desktop's). Returns
// the one it replaces. A replacement answers at once and never calls back.
using kelqOVShellOpenFn = std::function<int(const std::string &path)>;
kelqOVShellOpenFn kelq_ovSetShellOpenHook(kelqOVShellOpenFn fn);
