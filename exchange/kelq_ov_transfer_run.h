// What every request of the evaluation exchange takes from the settings (the
// transfer URL, the proxy), the test of a request URL, and the two runs of
// the transfer dialog: the upload of a period and the download of an answer.
// Not the transfer itself (kelq_ov_file_transfer) nor its dialog.
#pragma once

#include <QUrl>

#include <optional>
#include <string>

class kelqOV;
struct ov_xml_config;

// The settings' USRV when set, else the built-in transfer URL.
std::string kelq_ovTransferUrl(const ov_xml_config *c);

// The proxy of the settings, only when USE_PROXY is present and not empty
// (the port is atoi of PROXY_PORT); otherwise none at all.
struct kelqOVProxy {
    std::optional<std::string> host;
    int port = 0;
    std::optional<std::string> user;
    std::optional<std::string> password;
};
kelqOVProxy kelq_ovProxyOf(const ov_xml_config *c);

// The limit of one request and the interval of the document re-check.
int kelq_ovRequestTimeoutMs();
int kelq_ovDocRecheckMs();

// The transfer URL with the query (values already safe).
QUrl kelq_ovRequestUrl(const ov_xml_config *c, const std::string &query);
// A URL a request may go to: valid, http or https, with a host.
bool kelq_ovUrlUsable(const QUrl &url);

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
};

// How a request under the transfer dialog ended. The outcomes told in
// plain words (BROKE_OFF to REFUSED) leave nothing on the application's
// stack; detail is their technical account for "Einzelheiten:".
struct kelqOVRequestEnd {
    int outcome = KELQ_OV_TRANSFER_OK;
    int httpStatus = 0; // of the answer; 0 when none came
    std::string detail;
};

// The outcome of a transfer object's request that failed (ft_complete(true)):
// BROKE_OFF, NOT_REACHED or LOST.
int kelq_ovFailureOutcome(bool brokeOff, bool notReached);

// The cause of a request that failed or was not answered as asked, as the
// clause a sentence that tells it begins with: "Das Rechenzentrum war nicht
// erreichbar", "Die Verbindung wurde unterbrochen", "Die Anfrage an das
// Rechenzentrum ist fehlgeschlagen", "Das Rechenzentrum hat keine gültige
// Antwort gegeben" (REFUSED). Empty for the other outcomes.
std::string kelq_ovCause(int outcome);

// What the data centre answered, for the details: "Antwort des
// Rechenzentrums: "<first line>"" (in double quotes, at most 511
// characters; "(leer)" for none), with " (HTTP-Status <status>)" unless the
// status is 200 or unknown.
std::string kelq_ovAnswerDetail(int httpStatus, const std::optional<std::string> &firstLine);

// Uploads the request file as type "abr_raw" with the e-mail (sent as
// given, also when empty), the company and datalen, under the transfer
// dialog; the data centre's answer must begin with "ok" (else REFUSED).
kelqOVRequestEnd kelq_ovUpload(kelqOV &ov, const std::string &url, const std::string &requestFile,
                               const std::string &email, int fkn, long datalen);

// Posts the request URL under the transfer dialog; the answer goes to
// answerFile, which the caller reads (never REFUSED: the answer is the
// caller's to judge).
kelqOVRequestEnd kelq_ovDownload(kelqOV &ov, const QUrl &url, const std::string &answerFile);
