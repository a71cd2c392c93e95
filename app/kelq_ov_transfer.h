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

// What the user is told when a request that changes nothing (the
// connection test) broke off (kelqOVTransfer::brokeOff). Requests that may
// have changed something say what in their own words.
inline constexpr const char kelq_ovBrokeOffText[] = "Die Verbindung wurde unterbrochen; es wurde nichts geändert.";

// Tells kelq_ovBrokeOffText in the error report, whose details are what the
// caller pushed onto the application's error stack (where and the
// transport's account); the stack is empty afterwards.
void kelq_ovTellBrokeOff();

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
    int timeoutMs = 30000;  // for the whole request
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
    using QObject::QObject;
    // The success flag of the construction; false when the HTTP library
    // could not be set up (the reason is on the stack the factory was given).
    virtual bool isOk() const = 0;
    // Starts the request.
    virtual void start() = 0;
    // Ends the running request at once, as the user's "Abbrechen": it
    // reports its end (a failure) as every request does.
    virtual void cancel() = 0;
    // After ft_complete(true): the request broke off before its whole answer
    // was in (the connection was cut, reset or ran out of time), unlike one
    // that never reached the server or that the user cancelled.
    virtual bool brokeOff() const { return false; }
    // After ft_complete(true): the request never reached the server (no
    // such host, no connection, TLS refused), so nothing of it arrived.
    virtual bool notReached() const { return false; }
    // The HTTP status of the answer; 0 when none came.
    virtual int httpStatus() const { return 0; }
    // After ft_complete(true): the transport's own account of the failure
    // (such as "curl error 18: ..."), for the details; empty when none.
    virtual std::string failureText() const { return std::string(); }

signals:
    // The request has ended; error true when it failed.
    void ft_complete(bool error);
    void ft_status_changed(const QString &status);
};
