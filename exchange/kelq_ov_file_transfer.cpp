// The transfer object and its worker thread: the worker performs the
// blocking request and posts events; the object, on the GUI thread, turns
// them into signals. Nothing else is shared between the two threads.
// Not the request (kel_ft_request.cpp).
#include "exchange/kelq_ov_file_transfer.h"

#include "base/kel_err.h"
#include "base/kel_format.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#define CTOR_LOC KEL_LOC_FN("kelqDizoFileTransfer::kelqDizoFileTransfer")

namespace {

// The request's own account of its status (the signal's text, for logs and
// callers that read it); the user reads kelq_ovTransferStatusSaid of it.
constexpr const char *kFtStarted = "started a ";
constexpr const char *kFtFinished = "finished a ";
constexpr const char *kFtCanceled = "canceled a ";
constexpr const char *kFtRequestOn = " request on ";
constexpr const char *kFtTimeout = "timeout for request on ";

std::optional<std::string> copy(const char *s)
{
    return s ? std::optional<std::string>(s) : std::nullopt;
}

const char *text(const std::optional<std::string> &s)
{
    return s ? s->c_str() : nullptr;
}

// Every transfer object alive (GUI thread only), so that a quit can end
// their requests instead of waiting on the network.
std::vector<kelqDizoFileTransfer *> &liveTransfers()
{
    static std::vector<kelqDizoFileTransfer *> live;
    return live;
}

int clampInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX));
}

} // namespace

// ---- event ----

kelqDizoFileTransferEvent *kelqDizoFileTransferEvent::finished(std::optional<std::string> errorText, Ending how)
{
    auto *e = new kelqDizoFileTransferEvent(FtEventFinished);
    e->text_ = std::move(errorText);
    e->how_ = how;
    return e;
}

kelqDizoFileTransferEvent *kelqDizoFileTransferEvent::progress(int done, int total, bool reading)
{
    auto *e = new kelqDizoFileTransferEvent(FtEventProgress);
    e->a_ = done;
    e->b_ = total;
    e->reading_ = reading;
    return e;
}

kelqDizoFileTransferEvent *kelqDizoFileTransferEvent::status(int status)
{
    auto *e = new kelqDizoFileTransferEvent(FtEventStatus);
    e->a_ = status;
    return e;
}

// ---- worker ----

kelqDizoFileTransferWorker::kelqDizoFileTransferWorker(QObject *receiver, std::string url, const char *localFile,
                                                       const char *responseFile, bool post, int timeoutMs,
                                                       const char *proxyHost, int proxyPort, const char *proxyUser,
                                                       const char *proxyPassword, const char *caFile)
    : receiver_(receiver), url_(std::move(url)), localFile_(copy(localFile)), responseFile_(copy(responseFile)),
      proxyUser_(copy(proxyUser)), proxyPassword_(copy(proxyPassword)), caFile_(copy(caFile)), post_(post),
      timeoutMs_(timeoutMs)
{
    if (proxyHost)
        proxy_ = kel_format("%s:%d", proxyHost, proxyPort);
}

void kelqDizoFileTransferWorker::postProgress(int64_t done, int64_t total, bool reading)
{
    // libcurl calls back often with unchanged counts; one event per change.
    if (done == lastDone_ && total == lastTotal_ && reading == lastReading_)
        return;
    lastDone_ = done;
    lastTotal_ = total;
    lastReading_ = reading;
    QCoreApplication::postEvent(receiver_,
                                kelqDizoFileTransferEvent::progress(clampInt(done), clampInt(total), reading));
}

void kelqDizoFileTransferWorker::run()
{
    using Ev = kelqDizoFileTransferEvent;
    QCoreApplication::postEvent(receiver_, Ev::status(Ev::FtStatusStarted));
    int rc;
    if (post_)
        rc = kel_ft_post(url_.c_str(), text(localFile_), text(responseFile_), text(proxy_), text(proxyUser_),
                         text(proxyPassword_), text(caFile_), &kel_ft_progress_cb, this, timeoutMs_, &result_,
                         &abort_, how_);
    else
        rc = kel_ft_get(url_.c_str(), text(localFile_), text(proxy_), text(proxyUser_), text(proxyPassword_),
                        text(caFile_), &kel_ft_progress_cb, this, timeoutMs_, &result_, &abort_, how_);
    if (rc == 0) {
        QCoreApplication::postEvent(receiver_, Ev::status(Ev::FtStatusFinished));
        QCoreApplication::postEvent(receiver_, Ev::finished(std::nullopt, {false, false, result_.httpStatus}));
        return;
    }
    if (kel_ft_canceled(result_))
        QCoreApplication::postEvent(receiver_, Ev::status(Ev::FtStatusCanceled));
    else if (kel_ft_timed_out(result_))
        QCoreApplication::postEvent(receiver_, Ev::status(Ev::FtStatusTimeout));
    QCoreApplication::postEvent(receiver_,
                                Ev::finished(kel_format("curl error %d: %s", kel_ft_last_code(result_),
                                                        kel_ft_error_buffer(result_)),
                                             {kel_ft_broke_off(result_), kel_ft_not_reached(result_),
                                              result_.httpStatus, kel_ft_timed_out(result_), result_.answerErrno}));
}

int kel_ft_progress_cb(void *worker, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow)
{
    auto *w = static_cast<kelqDizoFileTransferWorker *>(worker);
    // A POST's answer comes once its request is out: from then on its bytes
    // are the progress.
    const bool answering = !w->isPost() || (dlnow > 0 || dltotal > 0);
    if (answering) {
        if (dltotal != 0 || (w->isPost() && dlnow > 0))
            w->postProgress(dlnow, dltotal, true);
    } else if (ultotal != 0) {
        w->postProgress(ulnow, ultotal, false);
    }
    return 0;
}

// ---- transfer object ----

kelqDizoFileTransfer::kelqDizoFileTransfer(kel_el_estack *st, const QUrl &url, const char *localFile, int mode,
                                           int timeoutMs, const char *responseFile, const char *proxyHost,
                                           int proxyPort, const char *proxyUser, const char *proxyPassword,
                                           const char *caFile)
    : st_(st)
{
    worker_ = std::make_unique<kelqDizoFileTransferWorker>(
        this, url.toString(QUrl::FullyEncoded).toStdString(), localFile, responseFile, mode == FtModePost, timeoutMs,
        proxyHost, proxyPort, proxyUser, proxyPassword, caFile);
    const int rc = kel_ft_global_init();
    if (rc != 0) {
        kel_err_push(st_, -1, "%s: curl error: code=%d", CTOR_LOC, rc);
        return;
    }
    ok_ = true;
    liveTransfers().push_back(this);
    static bool quitHooked = false;
    if (!quitHooked && QCoreApplication::instance()) {
        quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &kelqDizoFileTransfer::endAll);
    }
}

kelqDizoFileTransfer::~kelqDizoFileTransfer()
{
    auto &live = liveTransfers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The request ends by itself once it stands still, or at once after a
    // cancel; the worker may not outlive the object its events go to.
    worker_->wait();
}

void kelqDizoFileTransfer::endAll()
{
    // A quit never waits on the network: every request ends now, and its
    // thread with it, before the objects around it go.
    const std::vector<kelqDizoFileTransfer *> live = liveTransfers();
    for (kelqDizoFileTransfer *t : live)
        t->worker_->abort();
    for (kelqDizoFileTransfer *t : live)
        t->worker_->wait();
}

void kelqDizoFileTransfer::cancelRequest()
{
    worker_->abort();
}

void kelqDizoFileTransfer::startRequest()
{
    if (!ok_ || started_)
        return;
    started_ = true;
    pending_ = true;
    worker_->start();
}

bool kelqDizoFileTransfer::event(QEvent *e)
{
    using Ev = kelqDizoFileTransferEvent;
    const int type = e->type();
    if (type != Ev::FtEventFinished && type != Ev::FtEventProgress && type != Ev::FtEventStatus)
        return kelqOVTransfer::event(e);
    auto *ev = static_cast<Ev *>(e);
    const char *method = worker_->isPost() ? "POST" : "GET";
    switch (type) {
    case Ev::FtEventFinished:
        pending_ = false;
        errorText_ = ev->errorText();
        how_ = ev->ending();
        emit ft_complete(errorText_.has_value());
        break;
    case Ev::FtEventProgress:
        if (ev->reading())
            emit ft_read_transfer_progress(ev->done(), ev->total());
        else
            emit ft_send_transfer_progress(ev->done(), ev->total());
        break;
    case Ev::FtEventStatus: {
        std::string status;
        switch (ev->statusCode()) {
        case Ev::FtStatusStarted:
            status = kel_format("%s%s%s", kFtStarted, method, kFtRequestOn);
            break;
        case Ev::FtStatusFinished:
            status = kel_format("%s%s%s", kFtFinished, method, kFtRequestOn);
            break;
        case Ev::FtStatusCanceled:
            status = kel_format("%s%s%s", kFtCanceled, method, kFtRequestOn);
            break;
        case Ev::FtStatusTimeout:
            status = kFtTimeout;
            emit ft_timeout();
            break;
        default:
            break;
        }
        emit ft_status_changed(QString::fromStdString(status + worker_->url()));
        break;
    }
    }
    return true;
}

QString kelq_ovTransferStatusSaid(const QString &status)
{
    // Each form of the request's account and the words the user reads for
    // it around the URL; a running request's line ends in "...".
    struct Said {
        const char *prefix; // the account's words before the URL (no method: any)
        bool method;        // the prefix is followed by "POST"/"GET" and kFtRequestOn
        const char *before;
        const char *after;
    };
    static const Said forms[] = {
        {kFtStarted, true, "Übertragung mit ", " läuft..."},
        {kFtFinished, true, "Übertragung mit ", " beendet"},
        {kFtCanceled, true, "Übertragung mit ", " abgebrochen"},
        {kFtTimeout, false, "Zeitüberschreitung bei der Übertragung mit ", ""},
    };
    for (const Said &f : forms) {
        QString head = QString::fromLatin1(f.prefix);
        if (!status.startsWith(head))
            continue;
        if (f.method) {
            const QString on = QString::fromLatin1(kFtRequestOn);
            const QString post = head + QStringLiteral("POST") + on;
            const QString get = head + QStringLiteral("GET") + on;
            if (status.startsWith(post))
                head = post;
            else if (status.startsWith(get))
                head = get;
            else
                continue;
        }
        return QString::fromUtf8(f.before) + status.mid(head.size()) + QString::fromUtf8(f.after);
    }
    return status;
}

kelqOVTransfer *kelq_ovNewFileTransfer(kel_el_estack *st, const kelqOVTransferArgs &a)
{
    auto c = [](const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; };
    auto given = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
    const QUrl url(QString::fromStdString(a.url), QUrl::TolerantMode);
    const bool post = a.mode == kelqDizoFileTransfer::FtModePost;
    // A GET writes its answer into what the constructor calls the local file.
    return new kelqDizoFileTransfer(st, url, post ? given(a.localFile) : given(a.answerFile), a.mode, a.timeoutMs,
                                    post ? given(a.answerFile) : nullptr, c(a.proxyHost), a.proxyPort, c(a.proxyUser),
                                    c(a.proxyPassword), c(a.caFile));
}
