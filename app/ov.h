// The program start: application objects, single instance, command line,
// locale, file-type registration, font, main window and event loop.
// Not the start-up sequence of the main window (password, key chain,
// company and period), which runs once the window exists.
#pragma once

// Runs the program with the command line and ends the process with its exit
// code: 0 after "B&eenden" or a normal close and for a second start, 2 after
// "&Pause", 1 after a failure. Never returns.
[[noreturn]] void ov_start(int argc, char **argv);
