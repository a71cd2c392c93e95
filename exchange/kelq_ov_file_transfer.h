// The transfer object: one HTTP request (GET, or a POST of one file) run on
// a worker thread of its own, reported back as signals on the GUI thread.
// The worker posts events; the object turns them into signals.
// Not the request itself (exchange/ft/kel_ft_request.h) and no window: the
// progress dialog is kelq_ov_file_transfer_dialog.h.
#pragma once

#include "app/kelq_ov_transfer.h"
#include "exchange/ft/kel_ft_request.h"

#include <QEvent>
#include <QThread>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

struct kel_el_estack;
class kelqDizoFileTransfer;

// How a request ended besides its error text: a failure that broke off
// (kel_ft_broke_off), never reached the server (kel_ft_not_reached), stood
// still too long (kel_ft_timed_out) or could not write its answer here (the
// errno of that), and the answer's HTTP status (0: none).
struct kelqDizoFileTransferEnding {
    bool brokeOff = false;
    bool notReached = false;
    int httpStatus = 0;
    bool timedOut = false;
    int answerErrno = 0;
};

// What the worker tells the object: the end of the request (with the error
// text of a failure), progress, or a status.
class kelqDizoFileTransferEvent : public QEvent {
public:
    enum : int { FtEventFinished = 1001, FtEventProgress = 1002, FtEventStatus = 1003 };
    enum : int { FtStatusStarted = 100, FtStatusFinished = 101, FtStatusCanceled = 102, FtStatusTimeout = 103 };

    using Ending = kelqDizoFileTransferEnding;
    static kelqDizoFileTransferEvent *finished(std::optional<std::string> errorText, Ending how = {});
    // reading: the bytes of the answer, else those of the request sent.
    static kelqDizoFileTransferEvent *progress(int done, int total, bool reading);
    static kelqDizoFileTransferEvent *status(int status);

    const std::optional<std::string> &errorText() const { return text_; }
    bool brokeOff() const { return how_.brokeOff; }
    const Ending &ending() const { return how_; }
    int done() const { return a_; }
    int total() const { return b_; }
    bool reading() const { return reading_; }
    int statusCode() const { return a_; }

private:
    explicit kelqDizoFileTransferEvent(int type) : QEvent(static_cast<QEvent::Type>(type)) {}
    std::optional<std::string> text_;
    Ending how_;
    int a_ = 0;
    int b_ = 0;
    bool reading_ = false;
};

// The thread of one request. It holds its own copies of every text and the
// request's result record, and posts its events to the receiver.
class kelqDizoFileTransferWorker : public QThread {
public:
    kelqDizoFileTransferWorker(QObject *receiver, std::string url, const char *localFile, const char *responseFile,
                               bool post, int timeoutMs, const char *proxyHost, int proxyPort, const char *proxyUser,
                               const char *proxyPassword, const char *caFile);
    // How the answer goes into its file (before the thread starts).
    void setAnswerHow(kel_ft_answer_how how) { how_ = how; }

    bool isPost() const { return post_; }
    const std::string &url() const { return url_; }
    // The request's outcome; read only after the thread has finished.
    const kel_ft_result &result() const { return result_; }

    // Posts progress (called by the request on this thread).
    void postProgress(int64_t done, int64_t total, bool reading);
    // Ends the running request at once (any thread).
    void abort() { abort_.request(); }

protected:
    void run() override;

private:
    QObject *receiver_;
    std::string url_;
    std::optional<std::string> localFile_, responseFile_, proxy_, proxyUser_, proxyPassword_, caFile_;
    bool post_;
    int timeoutMs_;
    kel_ft_result result_;
    kel_ft_abort abort_;
    kel_ft_answer_how how_ = kel_ft_answer_how::fresh;
    int64_t lastDone_ = -1, lastTotal_ = -1;
    bool lastReading_ = false;
};

// The request's progress callback (worker thread): a GET posts its
// download; a POST its upload, then, once its answer comes, the answer's
// bytes (a download's packs are a POST's answer); a total of 0 posts
// nothing. The user's cancel is answered by the request itself
// (kel_ft_abort), not here.
int kel_ft_progress_cb(void *worker, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);

// One request. Created without parent and not started; the caller checks
// isOk(), connects, starts and deletes it. Deleting it waits until the
// request has ended (at once after cancel()). A request ends by itself once
// it stands still (kel_ft_request's rule), never while its bytes flow; when
// the program quits, every request still running is ended at once, so that
// no quit waits on the network. A slot connected to one of its signals
// releases it with deleteLater(), never with delete.
//
// Signals after start(): ft_status_changed("started a POST request on
// <url>"), progress, then either "finished a …" and ft_complete(false), or
// (time-out: ft_timeout() and "timeout for request on <url>"; cancel:
// "canceled a …") ft_complete(true) with errorText() "curl error %d: %s".
class kelqDizoFileTransfer : public kelqOVTransfer {
    Q_OBJECT
public:
    enum : int { FtModePost = 1, FtModeGet = 2 };

    // url: its FullyEncoded text is sent as it stands. localFile: POST: the
    // file sent (NULL or missing: "0"); GET: the answer file. mode: 1 POST,
    // any other value GET. responseFile: the POST's answer file. Every text
    // may be NULL. A proxy host makes the proxy "%s:%d" (host, port). When
    // libcurl cannot be set up: "%s: curl error: code=%d" on st and isOk()
    // false.
    kelqDizoFileTransfer(kel_el_estack *st, const QUrl &url, const char *localFile, int mode, int timeoutMs,
                         const char *responseFile, const char *proxyHost, int proxyPort, const char *proxyUser,
                         const char *proxyPassword, const char *caFile);
    ~kelqDizoFileTransfer() override;

    bool isOk() const override { return ok_; }
    // Starts the worker once; later calls and calls on an object that is
    // not ok do nothing.
    void startRequest() override;
    // How the answer goes into its file (kel_ft_answer_how); before start().
    void setAnswerHow(kel_ft_answer_how how) { worker_->setAnswerHow(how); }
    // The user's "Abbrechen": the running request ends at once (status
    // "canceled a …", ft_complete(true)) and its answer file is removed.
    void cancelRequest() override;
    // True from start() until ft_complete.
    bool hasPendingRequests() const { return pending_; }
    // The last request's error text; none after success.
    const std::optional<std::string> &errorText() const { return errorText_; }
    // The last request failed after it got under way: cut, reset, timed out.
    bool brokeOff() const override { return how_.brokeOff; }
    bool notReached() const override { return how_.notReached; }
    bool timedOut() const override { return how_.timedOut; }
    int answerErrno() const override { return how_.answerErrno; }
    int httpStatus() const override { return how_.httpStatus; }
    std::string failureText() const override { return errorText_.value_or(std::string()); }
    // The URL text as sent.
    const std::string &urlText() const { return worker_->url(); }

    // Ends every request still running at once (the program quits).
    static void endAll();

signals:
    void ft_timeout();
    void ft_send_transfer_progress(int done, int total);
    void ft_read_transfer_progress(int done, int total);

protected:
    bool event(QEvent *e) override;

private:
    std::unique_ptr<kelqDizoFileTransferWorker> worker_;
    kel_el_estack *st_;
    bool ok_ = false;
    bool pending_ = false;
    bool started_ = false;
    kelqDizoFileTransferEvent::Ending how_;
    std::optional<std::string> errorText_;
};

// The neighbour table's factory: args mapped onto the constructor.
kelqOVTransfer *kelq_ovNewFileTransfer(kel_el_estack *st, const kelqOVTransferArgs &args);

// The status line the user reads for a text of ft_status_changed, which
// stays the request's own English account: "Übertragung mit <url> läuft...",
// "… beendet", "… abgebrochen", "Zeitüberschreitung bei der Übertragung mit
// <url>". A text of another form comes back as it is.
QString kelq_ovTransferStatusSaid(const QString &status);
