// The exchange entries of the neighbour table.
#include "exchange/ov_exchange_register.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_transfer.h"
#include "base/kel_err.h"
#include "base/kel_update_record.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "exchange/kelq_ov_file_transfer.h"
#include "exchange/kelq_ov_listen.h"
#include "exchange/kelq_ov_period_out.h"
#include "exchange/kelq_ov_run_slots.h"
#include "exchange/kelq_ov_update_start.h"
#include "exchange/ov_archive_file.h"
#include "exchange/ov_update_outcome.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>

namespace {

// The updater watches a started program for a few seconds; the outcome
// waits for at most this long beyond.
constexpr int kOutcomeRetryMs = 500;
constexpr int kOutcomeRetries = 40;

// How the last update ended, once: the sentence, and the technical detail
// apart from it, below a line and in small print.
void tellUpdateOutcome(const ovUpdateTold &told)
{
    kelq_ovTell(!told.installed, told.text, told.detail);
}

// While the updater still watches this program's start it may yet take
// the update back: the outcome is told once it has let go.
void tellUpdateOutcomeWhenSettled(kelqOV &ov, int triesLeft)
{
    if (ov_updateRecordHeld(ov.ovHome()) && triesLeft > 0) {
        QPointer<kelqOV> w(&ov);
        QTimer::singleShot(kOutcomeRetryMs, &ov, [w, triesLeft] {
            if (w)
                tellUpdateOutcomeWhenSettled(*w, triesLeft - 1);
        });
        return;
    }
    if (const std::optional<ovUpdateTold> told = ov_updateTakeOutcome(ov.ovHome(), ov.datHome()))
        tellUpdateOutcome(*told);
}

// The start says how the last update ended, once. What an install left
// below both homes the program's start settled already, under the data
// directory's lock and before anything read them (ov_cleanUpKilledRuns);
// what it had to leave waits for the next start.
int updateCleanup(kelqOV &ov)
{
    tellUpdateOutcomeWhenSettled(ov, kOutcomeRetries);
    return 0;
}

// Whoever hands the program a pack to file (the desktop's opener, the lists
// browser) hears a refusal in the words of the download's summary; the pack's
// own fault is no internal error.
int filePackOrSayWhy(kelqOV &ov, const std::string &pack, const std::string &datHome, const std::string &key)
{
    const int mark = kelqApp->errorStack()->n;
    const int seq = kelq_ovFilesSave(ov, pack, datHome, key);
    if (seq != OV_ARCHIVE_REFUSED)
        return seq;
    kel_err_pop_to(kelqApp->errorStack(), mark);
    const std::string why = kelq_ovFilingRefusal(ov);
    kelq_errorBox("%s", QString::fromStdString(why.empty() ? "Die Datei ist keine OV2 Datei" : why)
                            .toHtmlEscaped()
                            .toUtf8()
                            .constData());
    return KELQ_OV_PACK_REFUSED;
}

} // namespace

void ov_exchangeRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    n.newFileTransfer = &kelq_ovNewFileTransfer;
    n.onRunOut = &kelq_ovRunOut;
    n.writeFakt = &kelq_ovWriteFakt;
    n.onRun = &kelq_ovOnRun;
    n.onRerun = &kelq_ovOnRerun;
    n.docCheck = &kelq_ovDocCheck;
    n.docCheckComplete = &kelq_ovDocCheckComplete;
    n.docDownload = &kelq_ovDocDownload;
    n.filesSave = &filePackOrSayWhy;
    n.listen = &kelq_ovListen;
    n.ovUpdateCleanup = &updateCleanup;
    n.ovUpdate = &kelq_ovUpdate;
    n.on_ov_update = &kelq_ovOnOvUpdate;
    n.on_ov_update_found_updates = &kelq_ovOnOvUpdateFoundUpdates;
    n.on_ov_update_error = &kelq_ovOnOvUpdateError;
}
