// The main window's side of the online update: where the update directory
// is, the one update dialog of the window and when it runs (silently at
// start, from the menu), what happens with its findings, and the start of
// the external updater, which always ends the program. Reached through the
// neighbour table. Not the dialog itself (kelq_ov_update.h).
#pragma once

#include <optional>
#include <string>

class kelqOV;
class kelqOVUpdate;

// "<base>/<platform>" of the deployment's update directory; empty when the
// base was set empty.
std::string kelq_ovUpdateUrl();
// Replaces the deployment's base URL (none: back to it; empty: no update
// directory, so a check does not start); for tests and the scripted runs
// that point the update at a fake.
void kelq_ovSetUpdateBase(std::optional<std::string> base);
// A certificate file the update server's certificate must chain to, besides
// the system's (none: the system's only); for tests with a TLS fake.
void kelq_ovSetUpdateCaFile(std::optional<std::string> caFile);

// The window's update dialog, or NULL before the first check.
kelqOVUpdate *kelq_ovUpdateDialog(kelqOV &ov);

// A check, silent or interactive. A check or installation already under way
// is not started again: an interactive call shows it instead.
void kelq_ovUpdate(kelqOV &ov, bool silent);
void kelq_ovOnOvUpdate(kelqOV &ov);
// The silent check found updates: a beep, then the info box while the
// journal is open, else the dialog on its summary. Both come unasked and run
// under the box guard (ui/kelq_box_guard.h); the menu's dialog does not.
void kelq_ovOnOvUpdateFoundUpdates(kelqOV &ov);
// The silent check failed: the dialog on its error, under the box guard.
void kelq_ovOnOvUpdateError(kelqOV &ov);
// After an accepted dialog: when it asks for the updater, notes the update
// for the next start (ov_updateNoteWrite, exchange/ov_update_outcome.h),
// starts the updater and ends the program (exit code 0, also when the start
// failed and was reported; the note then goes). A note that cannot be
// written starts nothing: a plain box says so and the program goes on.
void kelq_ovUpdateComplete(kelqOV &ov);
// Starts the updater detached. 0, or 1 after pushing "%s: %s; '%s'; %s"
// (updater, arguments, reason); the proxy password never appears.
int kelq_ovStartOvUpdate(kelqOV &ov);
