// Starting another program without waiting for it: the PDF viewer of the
// settings and the updater that replaces the program's files. The program
// gets its arguments as a vector, never through a shell, and secrets travel
// in its environment, not on its command line. A test replaces the starter.
// Not the shell's "open" (kelq_ov_shell.h), which lets the desktop choose.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct kelqOVLaunch {
    std::string program;
    std::vector<std::string> args;
    // Added to (or replacing in) the running program's environment.
    std::vector<std::pair<std::string, std::string>> env;
};

// Starts the program detached. 0, or an errno value when it cannot be
// started (ENOENT when it does not exist, EACCES when it may not run).
int kelq_ovStartDetached(const kelqOVLaunch &launch);

// Replaces the starter (an empty function restores the real one). Returns
// the one it replaces.
using kelqOVLaunchFn = std::function<int(const kelqOVLaunch &launch)>;
kelqOVLaunchFn kelq_ovSetLaunchHook(kelqOVLaunchFn fn);
