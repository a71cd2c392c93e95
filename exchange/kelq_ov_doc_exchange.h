// The main window's document exchange with the data centre: the check
// cycle that asks, company by company, how many evaluation lists wait, the
// question, the download of every company's list packs under their MD5,
// their filing and confirmation, the summary and the lists browser on the
// last pack; and the polling that a direct upload arms.
// One cycle at a time: a check asked for while a check request is pending,
// the question is open or a download runs is only remembered, and starts
// from the first company once that has ended. Every cycle ends: it re-arms
// while waiting, signals a quiet caller, or says what went wrong.
// Not the transfer (kelq_ov_file_transfer) and not the filing itself
// (ov_archive_file.h); no state of the window's beyond kelqOVDocState.
#pragma once

#include <string>

class kelqOV;

// kelqOV::docCheck: one step of a cycle (the company at the document
// state's index), or a remembered cycle while one is busy.
void kelq_ovDocCheck(kelqOV &ov);
// kelqOV::docCheckComplete: the pending check request has ended; reads its
// answer and goes on with the next company. A request that broke off
// (kelqOVTransfer::brokeOff) is told and ends the cycle.
void kelq_ovDocCheckComplete(kelqOV &ov, bool error);
// kelqOV::docDownload: downloads, files and confirms the waiting packs of
// every company; a pack that cannot be filed is told in the summary with
// its reason and the others go on. The summary lists every pack with its
// outcome; the selection names the last pack filed; showBrowser opens the
// lists browser on it unless the download stopped.
void kelq_ovDocDownload(kelqOV &ov, bool showBrowser);
// Files a list pack (ov_archiveFilesSave) and keeps its MD5 for the
// confirmation and the reason of a refusal for the summary; tells nobody.
// The neighbour entry filesSave is this, telling a refusal in a box.
int kelq_ovFilesSave(kelqOV &ov, const std::string &pack, const std::string &home, const std::string &key);
// Why the last filing (kelq_ovFilesSave) refused its pack
// (OV_ARCHIVE_REFUSED); empty otherwise.
std::string kelq_ovFilingRefusal(kelqOV &ov);
// The last cycle ended on a failure that it told the user (an unusable URL,
// a request that could not start, broke off, or left no readable answer);
// a quiet caller then has nothing more to say.
bool kelq_ovDocCycleFailed(kelqOV &ov);
// After a successful direct upload: unless the window waits for documents
// already, it waits from now on and checks from the first company after the
// re-check interval.
void kelq_ovDocArmAfterUpload(kelqOV &ov);
