// Settings and transfer-dialog runs shared by the upload and the document
// exchange.
#include "exchange/kelq_ov_transfer_run.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "base/kel_datadir.h"
#include "datafiles/ov_config.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_file_transfer_dialog.h"
#include "exchange/kelq_ov_transfer_url.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

#include <QDialog>

#include <cstdlib>

namespace {

// Only a value that is present and not empty counts, so an empty USRV or USE_PROXY in the settings
// is read as absent.
bool set(const std::optional<std::string> &s)
{
    return s && !s->empty();
}

} // namespace

std::string kelq_ovTransferUrl(const ov_xml_config *c)
{
    // A null settings object and an empty USRV both fall back to the built-in transfer URL.
    return c && set(c->USRV) ? *c->USRV : std::string(kelq_ovBuiltinTransferUrl);
}

kelqOVProxy kelq_ovProxyOf(const ov_xml_config *c)
{
    kelqOVProxy p;
    // Without settings, or with USE_PROXY absent or empty, every field stays absent and the port
    // 0, so the dialog gets null proxy strings from textOrNull.
    if (!c || !set(c->USE_PROXY))
        return p;
    p.host = c->PROXY_SERVER;
    // atoi gives 0 for text that is not a number: "8080" becomes 8080, "abc" becomes 0, the same
    // as an absent PROXY_PORT.
    p.port = c->PROXY_PORT ? std::atoi(c->PROXY_PORT->c_str()) : 0;
    p.user = c->PROXY_USER;
    p.password = c->PROXY_PASSWORD;
    return p;
}

int kelq_ovRequestTimeoutMs()
{
    // The timing is read again on every call; nothing is cached here.
    return kelq_ovExchangeTiming().requestTimeoutMs;
}

int kelq_ovDocRecheckMs()
{
    return kelq_ovExchangeTiming().docRecheckMs;
}

QUrl kelq_ovRequestUrl(const ov_xml_config *c, const std::string &query)
{
    QUrl url(QString::fromStdString(kelq_ovTransferUrl(c)));
    // setQuery replaces any query the configured URL already carries with the given one.
    url.setQuery(QString::fromStdString(query));
    return url;
}

bool kelq_ovUrlUsable(const QUrl &url)
{
    return kelq_ovTransferUrlOk(url);
}

std::string kelq_ovCauseOf(const kelqOVRequestEnd &end)
{
    return kelq_ovCause(end.outcome, end.err);
}

namespace {

// Transfer dialogs running now (nested ones count each).
int g_requestsRunning = 0;

const char *textOrNull(const std::optional<std::string> &s)
{
    // Absent becomes null, which is how the dialog's constructor takes a missing proxy host, user
    // or password.
    return s ? s->c_str() : nullptr;
}

// Runs the dialog to its end: cancelled (rejected), failed or done. What is
// told in plain words takes its reasons off the application's stack. A
// check of the exchange asked for meanwhile goes on once it has ended.
kelqOVRequestEnd runDialog(kelqOV &ov, kelqOVFileTransferDialog *dlg, int stackMark)
{
    kelqOVRequestEnd end;
    // The counter is raised around exec, so kelq_ovRequestRunning is true for as long as the
    // dialog's own event loop runs; a dialog opened inside it adds one more.
    ++g_requestsRunning;
    const int result = dlg->exec();
    --g_requestsRunning;
    // The results are read off the dialog here, before it is deleted below.
    end.httpStatus = dlg->httpStatus();
    end.sent = dlg->sent();
    // The order decides: a rejected dialog is a cancel even if the whole request went out (sent
    // records that), then a success, then a refusal, then a failure the dialog described,
    // classified by how it broke off; anything else is a plain failure.
    if (result != QDialog::Accepted)
        end.outcome = KELQ_OV_TRANSFER_CANCELLED;
    else if (dlg->transferOk())
        end.outcome = KELQ_OV_TRANSFER_OK;
    else if (dlg->refused())
        end.outcome = KELQ_OV_TRANSFER_REFUSED;
    else if (!dlg->failureText().empty())
        end.outcome = kelq_ovFailureOutcome(dlg->brokeOff(), dlg->notReached(), dlg->timedOut(), dlg->answerErrno());
    else
        end.outcome = KELQ_OV_TRANSFER_FAILED;
    // err is kept for every outcome, not only for the one it explains.
    end.err = dlg->answerErrno();
    // A refusal is detailed by the HTTP status and the answer's line, a plain failure gets no
    // detail, and every other outcome takes the dialog's failure text.
    if (end.outcome == KELQ_OV_TRANSFER_REFUSED)
        end.detail = kelq_ovAnswerDetail(end.httpStatus, dlg->answerLine());
    else if (end.outcome != KELQ_OV_TRANSFER_FAILED)
        end.detail = dlg->failureText();
    delete dlg;
    // Every outcome but a plain failure is told in words, so the reasons pushed since the mark are
    // dropped; a plain failure leaves them on the stack for the caller to show.
    if (end.outcome != KELQ_OV_TRANSFER_FAILED)
        kel_err_pop_to(kelqApp->errorStack(), stackMark);
    // Only now, with the dialog gone and the counter lowered, may a document check asked for
    // meanwhile go on.
    kelq_ovDocAfterRequest(ov);
    return end;
}

} // namespace

bool kelq_ovRequestRunning()
{
    return g_requestsRunning > 0;
}

kelqOVRequestEnd kelq_ovUpload(kelqOV &ov, const std::string &url, const std::string &requestFile,
                               const std::string &email, int fkn, long datalen)
{
    const kelqOVProxy p = kelq_ovProxyOf(ov.config());
    const std::string tmpDir = kel_dd_path(ov.datHome(), KEL_DD_TMP);
    // The mark is taken before the dialog is built, so reasons its constructor pushes also fall
    // within what runDialog pops.
    const int mark = kelqApp->errorStack()->n;
    // runDialog owns the dialog from here and deletes it once it has ended.
    return runDialog(ov,
                     new kelqOVFileTransferDialog(&ov, url.c_str(), requestFile.c_str(), "abr_raw", email.c_str(),
                                                  fkn, tmpDir.c_str(), datalen, textOrNull(p.host), p.port,
                                                  textOrNull(p.user), textOrNull(p.password)),
                     mark);
}

kelqOVRequestEnd kelq_ovDownload(kelqOV &ov, const QUrl &url, const std::string &answerFile)
{
    const kelqOVProxy p = kelq_ovProxyOf(ov.config());
    // Same mark rule as the upload; a download has no e-mail, company or length.
    const int mark = kelqApp->errorStack()->n;
    return runDialog(ov,
                     new kelqOVFileTransferDialog(&ov, url, answerFile.c_str(), textOrNull(p.host), p.port,
                                                  textOrNull(p.user), textOrNull(p.password)),
                     mark);
}
