// The shell's "open" for files the program hands to other programs: the
// browser upload page here, and the lists browser's documents. A test
// replaces it (a recorder, or a real browser started its own way).
// Not a process launcher of our own: the desktop decides what opens a file.
#pragma once

#include <functional>
#include <string>

// Opens the file with the desktop's program for it. 0, or an errno value
// when it cannot be opened (ENOENT when nothing opens it).
int kelq_ovShellOpen(const std::string &path);

// Replaces the opener (an empty function restores the desktop's). Returns
// the one it replaces.
using kelqOVShellOpenFn = std::function<int(const std::string &path)>;
kelqOVShellOpenFn kelq_ovSetShellOpenHook(kelqOVShellOpenFn fn);
