// Building the URLs of the transfer script's requests: the one encoder of
// query values, the rule that a request URL must satisfy, and the query of
// an upload.
// Not the requests: kelq_ov_file_transfer.h sends them.
#pragma once

#include <QString>
#include <QUrl>

#include <string>
#include <string_view>

// value (UTF-8) ready for a query: every byte of its ISO-8859-1 form
// outside A-Z a-z 0-9 @ . _ - becomes "%XX" (upper-case hex), so e-mail
// addresses, numbers and digests stay as they are. A character outside
// ISO-8859-1 is encoded by its UTF-8 bytes.
std::string kelq_ovQueryValue(std::string_view value);

// A request may go to url: valid, scheme http or https, with a host.
bool kelq_ovTransferUrlOk(const QUrl &url);

// The upload's query: "type=%s", "&email=%s" when email is given (also
// when empty), "&fkn=%06d" when fkn is not 0, "&datalen=%ld" when datalen
// is not 0; every value encoded, no length limit.
QString kelq_ovUploadQuery(const char *type, const char *email, int fkn, long datalen);
