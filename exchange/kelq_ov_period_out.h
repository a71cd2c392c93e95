// The main window's members that write files of the current company and
// period for the data centre or the EW-Modus operator: the period pack (from
// the run and from the EW-Modus close).
// Not the pack's content (ov_run_pack.h) or the run dialog.
#pragma once

#include <string>

class kelqOV;

// kelqOV::onRunOut: builds and writes the pack of the window's current
// period to outFile with the return address, the message (NULL: none) and
// the way of sending, under the company's data key (plain without one). 0
// written; 1 on failure: the reasons are on the application's stack, except
// a partner-journal booking without an account, which shows its own box.
int kelq_ovRunOut(kelqOV &ov, const std::string &outFile, const std::string &email, const char *message,
                  const std::string &versandart);
