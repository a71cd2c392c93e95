// The shell's "open" for files the program hands to other programs: the
// browser upload page here, and the lists browser's documents. The desktop's
// opener decides what opens a file; when it cannot (no program for the file,
// no desktop at all) the caller learns it, so that the user is told.
// A test replaces the opener (a recorder, or a real browser started its own
// way). Not a process launcher of our own (kelq_ov_launch.h).
#pragma once

#include <functional>
#include <string>

// How the desktop's opener ended when it did not open the file: its exit
// status (-1 when it crashed) and the last line it wrote to its error output.
struct kelqOVOpenFailure {
    int status = 0;
    std::string message;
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

// The line the callers push for a failed opener: "%s: %s" with the location
// and "xdg-open (<status>; <message>)".
std::string kelq_ovOpenFailureText(const char *location, const kelqOVOpenFailure &failure);

// Replaces the opener (an empty function restores the desktop's). Returns
// the one it replaces. A replacement answers at once and never calls back.
using kelqOVShellOpenFn = std::function<int(const std::string &path)>;
kelqOVShellOpenFn kelq_ovSetShellOpenHook(kelqOVShellOpenFn fn);
