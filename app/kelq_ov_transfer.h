// The seam between the main window's forms and the HTTP transfer object of
// the evaluation exchange: what one request is given and how it reports its
// end. The exchange registers a factory in the neighbour table
// (kelq_ov_neighbours.h); tests register a fake there.
// Not the transfer itself: no HTTP and no worker thread live here.
#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>

// Outcomes of a request of the exchange.
enum : int {
    KELQ_OV_TRANSFER_OK = 0,
    KELQ_OV_TRANSFER_FAILED = 1,    // could not start, or this computer failed;
                                    // the reason is on the application's stack
    KELQ_OV_TRANSFER_CANCELLED = 2, // the user pressed "Abbrechen"
    KELQ_OV_TRANSFER_BROKE_OFF = 3, // it broke off before its whole answer was
                                    // in (cut, reset, out of time)
    KELQ_OV_TRANSFER_NOT_REACHED = 4, // it never reached the server
    KELQ_OV_TRANSFER_LOST = 5,      // it failed otherwise, possibly after the
                                    // server had it
    KELQ_OV_TRANSFER_REFUSED = 6,   // the server answered, but not as asked
    KELQ_OV_TRANSFER_TIMED_OUT = 7, // it got under way and then stood still
                                    // too long (less than about 1 KiB in 30 s)
    KELQ_OV_TRANSFER_NOT_SAVED = 8, // its answer could not be written here
                                    // (a full disk, ...): this computer's, not
                                    // the network's; the errno goes with it
};

// The outcome of a transfer object's request that failed (ft_complete(true)):
// NOT_SAVED when its answer could not be written here (answerErrno), else
// NOT_REACHED, TIMED_OUT, BROKE_OFF or LOST.
int kelq_ovFailureOutcome(bool brokeOff, bool notReached, bool timedOut = false, int answerErrno = 0);

// The cause of a request that failed or was not answered as asked, as the
// clause a sentence that tells it begins with: "Das Rechenzentrum war nicht
// erreichbar", "Die Verbindung wurde unterbrochen", "Zeitüberschreitung: Die
// Verbindung zum Rechenzentrum stand zu lange still", "Die Anfrage an das
// Rechenzentrum ist fehlgeschlagen", "Das Rechenzentrum hat keine gültige
// Antwort gegeben" (REFUSED), "Die Antwort des Rechenzentrums konnte nicht
// gespeichert werden, weil <the cause of err>" (NOT_SAVED). Empty for the
// other outcomes.
std::string kelq_ovCause(int outcome, int err = 0);

// What the data centre answered, for the details: "Antwort des
// Rechenzentrums: "<first line>"" (in double quotes, at most 511
// characters; "(leer)" for none), with " (HTTP-Status <status>)" unless the
// status is 200 or unknown.
std::string kelq_ovAnswerDetail(int httpStatus, const std::optional<std::string> &firstLine);

// A message box (error, or information when error is false) whose text is
// html, followed, when detail is not empty, below a line and in small print
// by "Einzelheiten:" and the detail (plain text, blanks and line feeds
// kept). What
// happened stands in the sentence; the technical account apart below it.
void kelq_ovTellHtml(bool error, const std::string &html, const std::string &detail);
// The same for a plain sentence (escaped for rich text).
void kelq_ovTell(bool error, const std::string &sentence, const std::string &detail);

// The limit of the settings' connection test (30000 ms); tests shorten it.
int &kelq_ovServerTestTimeoutMs();

// One request as the transfer object's constructor takes it.
struct kelqOVTransferArgs {
    std::string url;        // the whole URL, query included
    std::string localFile;  // POST: sent as the one form part "file_content"
    int mode = 1;           // 1 POST, 2 GET
    int timeoutMs = 30000;  // the request ends once it stands still this long
    std::string answerFile; // the reply body is written here
    std::optional<std::string> proxyHost; // none: no proxy
    int proxyPort = 0;
    std::optional<std::string> proxyUser;
    std::optional<std::string> proxyPassword;
    std::optional<std::string> caFile; // none: no certificate file
};

// One HTTP request, run away from the GUI thread; its signals arrive on the
// GUI thread. Deleting the object is safe only after ft_complete.
class kelqOVTransfer : public QObject {
    Q_OBJECT
public:
    explicit kelqOVTransfer(QObject *parent = nullptr);
    // The success flag of the construction; false when the HTTP library
    // could not be set up (the reason is on the stack the factory was given).
    virtual bool isOk() const = 0;
    // Starts the request.
    void start();
    // Ends the running request at once, as the user's "Abbrechen": it
    // reports its end (a failure) as every request does.
    void cancel();
    // After ft_complete(true): the request broke off before its whole answer
    // was in (the connection was cut, reset or ran out of time), unlike one
    // that never reached the server or that the user cancelled.
    virtual bool brokeOff() const { return false; }
    // After ft_complete(true): the request never reached the server (no
    // such host, no connection, TLS refused), so nothing of it arrived.
    virtual bool notReached() const { return false; }
    // After ft_complete(true): the request got under way and then stood
    // still too long.
    virtual bool timedOut() const { return false; }
    // After ft_complete(true): the answer could not be written here; the
    // system's error number of that, 0 otherwise.
    virtual int answerErrno() const { return 0; }
    // The HTTP status of the answer; 0 when none came.
    virtual int httpStatus() const { return 0; }
    // After ft_complete(true): the transport's own account of the failure
    // (such as "curl error 18: ..."), for the details; empty when none.
    virtual std::string failureText() const { return std::string(); }

signals:
    // The request has ended; error true when it failed.
    void ft_complete(bool error);
    void ft_status_changed(const QString &status);

protected:
    virtual void startRequest() = 0;
    virtual void cancelRequest() = 0;

private:
    // The user's act that started (or cancelled) the request: its end, on
    // the network's time, is still the work of that act, so that a box it
    // brings up is one the user asked for, unless the user did anything
    // since.
    quint64 act_ = 0;
};
