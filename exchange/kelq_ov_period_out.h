// The main window's members that write files of the current company and
// period for the data centre or the EW-Modus operator: the period pack (from
// the run and from the EW-Modus close) and the count file.
// Not the pack's content (ov_run_pack.h), the count (ov_fakt.h) or the run
// dialog.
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

// kelqOV::writeFakt: writes "%d\n" of the count into the period's count file
// below "tmp" (ov_faktPath). 0 when written, and when the period has no
// bookings file or no bookings (nothing written); 1 after pushing the reason
// when the bookings cannot be read ("%s: ov_xml_buchungen_read() fails" on
// top of the reader's) or the file cannot be written ("%s: %s, %s"). The
// caller shows the stack.
int kelq_ovWriteFakt(kelqOV &ov);
