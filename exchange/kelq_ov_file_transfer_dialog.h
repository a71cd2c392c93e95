// The transfer progress window: runs one request of the transfer object
// under a modal window with a progress bar, a status line and "Abbrechen",
// and tells its caller afterwards whether the request succeeded. The upload
// form builds its query and judges the data centre's one-line answer; the
// download form leaves the answer file to its caller.
// Not the request (kelq_ov_file_transfer.h).
#pragma once

#include "ui/kelq_dialog.h"

#include <QUrl>

#include <optional>
#include <string>

class kelqOV;
class kelQLabel;
class kelqDizoFileTransfer;
class QProgressBar;
class QPushButton;

class kelqOVFileTransferDialog : public kelQDialog {
    Q_OBJECT
public:
    // Upload: posts localFile to url with the query of type, email (NULL:
    // none), fkn and datalen (kelq_ov_transfer_url.h); the answer goes to
    // "<tmpDir>/ft_<seconds>.tmp", which the dialog reads and removes.
    kelqOVFileTransferDialog(kelqOV *parent, const char *url, const char *localFile, const char *type,
                             const char *email, int fkn, const char *tmpDir, long datalen, const char *proxyHost,
                             int proxyPort, const char *proxyUser, const char *proxyPassword);
    // Download: posts "0" to url (query included) and leaves the answer in
    // responseFile for the caller.
    kelqOVFileTransferDialog(kelqOV *parent, const QUrl &url, const char *responseFile, const char *proxyHost,
                             int proxyPort, const char *proxyUser, const char *proxyPassword);
    // Waits for a request still running.
    ~kelqOVFileTransferDialog() override;

    // After exec(): Rejected when the user cancelled, else Accepted and this
    // tells whether the request succeeded (an upload: and was answered
    // "ok"). A request that could not start ends the window at once as a
    // failure, its reason on the application's error stack.
    bool transferOk() const { return !error_; }
    // After a failure: the request broke off before its whole answer was in
    // (kelqOVTransfer::brokeOff); its account is on the application's stack.
    bool brokeOff() const { return brokeOff_; }
    // After a failure: the request never reached the server
    // (kelqOVTransfer::notReached).
    bool notReached() const { return notReached_; }
    // After a failure: the request stood still too long
    // (kelqOVTransfer::timedOut).
    bool timedOut() const { return timedOut_; }
    // After a failure: the answer could not be written here; its errno.
    int answerErrno() const { return answerErrno_; }
    // After a failed request: the transport's account ("curl error %d: %s").
    const std::string &failureText() const { return failureText_; }
    // After an upload that came back whole: the data centre did not accept
    // it, answerLine() holds the first line of its answer (nullopt: an
    // empty answer). Its reason is on the application's stack as well.
    bool refused() const { return refused_; }
    const std::optional<std::string> &answerLine() const { return answerLine_; }
    // The HTTP status of the answer; 0 when none came.
    int httpStatus() const { return httpStatus_; }
    // The whole request went out (its last byte was sent), whatever became
    // of its answer: a cancel after it may come too late for the server.
    bool sent() const { return sent_; }

    // What the window shows.
    QProgressBar *progressBar() const { return bar_; }
    kelQLabel *statusLabel() const { return status_; }
    QPushButton *cancelButton() const { return cancel_; }
    // The whole status text; the label may show it shortened.
    const QString &statusText() const { return statusText_; }
    // The upload's answer file ("" for a download).
    const std::string &responseFile() const { return responseFile_; }

public slots:
    // "Abbrechen": ends the running request at once (what it had written
    // goes with it), removes the upload's answer file, rejects.
    void on_cancel();
    void on_ft_status_changed(const QString &text);
    // End of an upload: judges and removes the answer file.
    void on_ft_complete(bool error);
    // End of a download.
    void on_ft_complete2(bool error);
    void on_ft_send_transfer_progress(int done, int total);
    // A download's answer coming in: the bar shows its bytes.
    void on_ft_read_transfer_progress(int done, int total);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildLayout(kelqOV *parent);
    void startTransfer(const QUrl &url, const char *localFile, const char *responseFile, const char *proxyHost,
                       int proxyPort, const char *proxyUser, const char *proxyPassword, bool upload);
    // Keeps how the request ended (status, broke off, not reached, the
    // transport's account).
    void noteEnding(bool error);
    // Ends the window with result now, or as soon as it is shown.
    void finish(int result);
    void showStatus();

    QProgressBar *bar_ = nullptr;
    kelQLabel *status_ = nullptr;
    QPushButton *cancel_ = nullptr;
    std::string responseFile_;
    bool error_ = false;
    bool brokeOff_ = false;
    bool notReached_ = false;
    bool timedOut_ = false;
    int answerErrno_ = 0;
    bool refused_ = false;
    bool sent_ = false;
    int httpStatus_ = 0;
    std::string failureText_;
    std::optional<std::string> answerLine_;
    QUrl url_;
    kelqDizoFileTransfer *transfer_ = nullptr;
    QString statusText_;
    int pendingResult_ = -1; // the result waiting for the window to show
};
