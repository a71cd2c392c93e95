// What every request of the evaluation exchange takes from the settings (the
// transfer URL, the proxy), the test of a request URL, and the two runs of
// the transfer dialog: the upload of a period and the download of an answer.
// Not the transfer itself (kelq_ov_file_transfer) nor its dialog.
#pragma once

#include "app/kelq_ov_transfer.h"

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

// How a request under the transfer dialog ended. The outcomes told in
// plain words (BROKE_OFF to REFUSED) leave nothing on the application's
// stack; detail is their technical account for "Einzelheiten:".
struct kelqOVRequestEnd {
    int outcome = KELQ_OV_TRANSFER_OK;
    int httpStatus = 0; // of the answer; 0 when none came
    std::string detail;
    bool sent = false; // the whole request went out (a cancel may have come too late)
    int err = 0;       // NOT_SAVED: why the answer could not be written here
};

// The clause that tells why the request ended as it did (kelq_ovCause).
std::string kelq_ovCauseOf(const kelqOVRequestEnd &end);

// A request under the transfer dialog is under way: the exchange's own
// checks wait until it has ended (a question must not come up over it).
bool kelq_ovRequestRunning();

// Uploads the request file as type "abr_raw" with the e-mail (sent as
// given, also when empty), the company and datalen, under the transfer
// dialog; the data centre's answer must begin with "ok" (else REFUSED).
kelqOVRequestEnd kelq_ovUpload(kelqOV &ov, const std::string &url, const std::string &requestFile,
                               const std::string &email, int fkn, long datalen);

// Posts the request URL under the transfer dialog; the answer goes to
// answerFile, which the caller reads (never REFUSED: the answer is the
// caller's to judge).
kelqOVRequestEnd kelq_ovDownload(kelqOV &ov, const QUrl &url, const std::string &answerFile);
