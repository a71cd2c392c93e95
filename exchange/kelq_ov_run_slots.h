// The main window's members of the evaluation run: the balance, the run
// slot (dialog, period marked complete, pack, sending), the reopening of a
// period, and the two ways of sending that leave the program: the browser
// page and the direct upload.
// Not the pack (kelq_ov_period_out.h) and not the document check that a
// direct upload arms (kelq_ov_doc_exchange.h).
#pragma once

#include "datafiles/ov_buchungen.h"

#include <string>

class kelqOV;

// The balance of the bookings: the amounts (BETRAG, absent = 0) of the
// bookings whose SH begins with 'S' less all others.
double ov_runSaldo(const ov_xml_buchungen &b);
// A balance that prints as 0.00 counts as balanced.
bool ov_runBalanced(double saldo);

// kelqOV::saldo: reads the period's bookings and gives their balance. 0, or
// 1 after pushing "%s: ov_xml_buchungen_read() fails" (the caller shows it).
int kelq_ovSaldo(kelqOV &ov, double *out);

// kelqOV::onRun and kelqOV::onRerun.
void kelq_ovOnRun(kelqOV &ov);
void kelq_ovOnRerun(kelqOV &ov);

// Results of the ways of sending.
enum : int {
    KELQ_OV_SENT = 0,
    KELQ_OV_SEND_FAILED = 1, // this program failed; reasons pushed
    KELQ_OV_SEND_TOLD = 2,   // not sent, or not known to be; the user has been
                             // told what became of the pack
};

// kelqOV::onRunWWW: writes the browser page "<datHome>/tmp/<seconds>.html"
// carrying the pack and opens it with the desktop's opener, waiting for its
// verdict (kelq_ovShellOpenChecked). KELQ_OV_SENT once the browser has it;
// KELQ_OV_SEND_TOLD when no browser opened (said so, with kind: the
// evaluation's kind as the run dialog shows it); KELQ_OV_SEND_FAILED.
int kelq_ovOnRunWWW(kelqOV &ov, const std::string &packFile, const std::string &email, const std::string &kind);

// kelqOV::onRunDirekt: writes the request file and uploads it under the
// transfer dialog; a success arms the document check. A cancel, a refusal
// and a request that failed are told here, each saying whether the data
// centre has the pack (no, or not known): KELQ_OV_SEND_TOLD.
int kelq_ovOnRunDirekt(kelqOV &ov, const std::string &packFile, const std::string &email, const std::string &kind);
