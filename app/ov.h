// The program start: application objects, single instance (per user and per
// data directory), command line, locale, file-type registration, font, main
// window and event loop.
// Not the start-up sequence of the main window (password, key chain,
// company and period), which runs once the window exists.
#pragma once

#include <functional>
#include <string>

class kelqEWApplication;
class kelqOV;
class ovInstanceLock;
struct ovArgs;

// Runs the program with the command line and ends the process with its exit
// code: 0 after "B&eenden" or a normal close and for a second start, 2 after
// "&Pause", 1 after a failure. Never returns.
[[noreturn]] void ov_start(int argc, char **argv);

// The start of ov_start up to its event loop: the application objects, the
// instance locks taken into lock (per user) and dataLock (the data
// directory; the process ends when another instance holds one), stale
// leftovers swept, the command line, locale, file type and font, and the main
// window, shown, with its start-up sequence queued and quit() connected to
// its end. A failure ends the process as ov_start does. The benchmarks
// start the program through it and run the event loop themselves.
struct ovStarted {
    kelqEWApplication *frame;
    kelqOV *window;
};
ovStarted ov_startWindow(int argc, char **argv, ovInstanceLock &lock, ovInstanceLock &dataLock, int *exitCode);

// What killed runs left: runs settled by their records (a change of a
// company or period first), temporaries and trees aside in the program's
// own folders, "tmp" emptied, then update installs finished or undone
// through their records (the one place a start does that), before anything
// reads the program's or the data directory's files. Runs under the data
// directory's lock, before anything else of this process writes there.
// Nothing is lost when one cannot be removed or is left recorded for the
// next start, so that goes to standard error only. An update install that
// broke off with files of it not in place is told through what this
// returns, once the configured font is in use; what became of a change, what
// a record named and could not be proved the run's, and a record set aside,
// the window's start tells after the login (kelq_ovKeepKilledChanges), when
// the keyring has put the companies' folders right.
std::function<void()> ov_cleanUpKilledRuns(const std::string &ovHome, const std::string &datHome);

// Start step: when "<datHome>/etc/config.xml" exists and names a FONT_SIZE,
// the application font and the normal font become "MS Sans Serif" of that
// size (the toolkit's default size when it is not positive; the normal font
// of normal weight), shown in the application's own family. A missing file,
// a failed read or no FONT_SIZE leave both fonts alone; nothing is reported.
void ov_applyConfigFont(const std::string &datHome);

// The main window of a start with these parsed options, shown, and with its
// start-up sequence queued; it writes its exit code to *exitCode, which must
// outlive it. The start uses it, and so do scripted runs of the program that
// share one application object. NULL never comes back: the caller tests
// isOk().
kelqOV *ov_newMainWindow(const ovArgs &args, int *exitCode);
