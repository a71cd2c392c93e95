// The main window's document exchange with the data centre: the check
// cycle that asks, company by company, how many evaluation lists wait, the
// question, the download of every company's list packs under their MD5,
// their filing and confirmation, the summary and the lists browser on the
// last pack; and the polling that a direct upload arms.
// One cycle at a time: a check asked for while a check request is pending,
// the question is open or a download runs is only remembered, and starts
// from the first company once that has ended. Every cycle ends: it re-arms
// while waiting, signals a quiet caller, or says what went wrong. Only valid
// answers count; a cycle that found nothing but could not ask every company
// never says that nothing waits.
// Not the transfer (kelq_ov_file_transfer) and not the filing itself
// (ov_archive_file.h); no state of the window's beyond kelqOVDocState.
#pragma once

#include <string>

class kelqOV;

// kelqOV::docCheck: one step of a cycle (the company at the document
// state's index), or a remembered cycle while one is busy.
void kelq_ovDocCheck(kelqOV &ov);
// kelqOV::docCheckComplete: the pending check request has ended; reads its
// answer and goes on with the next company. An answer that is no count (an
// HTTP status other than 2xx, anything ov_docCheckValue refuses) leaves the
// company unknown; a request that failed (broke off, not reached, lost)
// does too and ends the cycle. A quiet cycle (the lists browser's) that
// found nothing then tells the user why, in an error box; an automatic one
// (the start's, the polling) only in the status bar, and the polling goes
// on.
void kelq_ovDocCheckComplete(kelqOV &ov, bool error);
// kelqOV::docDownload: downloads, files and confirms the waiting packs of
// every company; a pack that cannot be filed is told in the summary with
// its reason and the others go on. The summary gives every pack a line that
// names it (its number, company, period, a provisional mark, the lists
// filed) with its outcome, under a heading that says whether all, some or
// none were filed; a download or confirmation that failed on its way ends
// it, and the summary then says what that means for the packs. The
// selection names the last pack filed; showBrowser opens the lists browser
// on it unless the download stopped.
void kelq_ovDocDownload(kelqOV &ov, bool showBrowser);
// Files a list pack (ov_archiveFilesSave) and keeps its MD5 for the
// confirmation and the reason of a refusal for the summary; tells nobody.
// The neighbour entry filesSave is this, telling a refusal in a box.
int kelq_ovFilesSave(kelqOV &ov, const std::string &pack, const std::string &home, const std::string &key);
// Why the last filing (kelq_ovFilesSave) refused its pack
// (OV_ARCHIVE_REFUSED); empty otherwise.
std::string kelq_ovFilingRefusal(kelqOV &ov);
// The last cycle ended without knowing what waits, and said so (an unusable
// URL, a request that could not start, failed or got no valid answer, an
// unreadable answer); a quiet caller then has nothing more to say.
bool kelq_ovDocCycleFailed(kelqOV &ov);
// A request under the transfer dialog has ended: a check asked for while it
// ran starts now, from the first company.
void kelq_ovDocAfterRequest(kelqOV &ov);
// After a successful direct upload: unless the window waits for documents
// already, it waits from now on and checks from the first company after the
// re-check interval.
void kelq_ovDocArmAfterUpload(kelqOV &ov);
