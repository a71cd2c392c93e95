// Settings and transfer-dialog runs shared by the upload and the document
// exchange.
#include "exchange/kelq_ov_transfer_run.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "datafiles/ov_config.h"
#include "ui/kelq_msg.h"

#include <cstdlib>

namespace {

bool set(const std::optional<std::string> &s)
{
    return s && !s->empty();
}

} // namespace

std::string kelq_ovTransferUrl(const ov_xml_config *c)
{
    return c && set(c->USRV) ? *c->USRV : std::string(kelq_ovBuiltinTransferUrl);
}

kelqOVProxy kelq_ovProxyOf(const ov_xml_config *c)
{
    kelqOVProxy p;
    if (!c || !set(c->USE_PROXY))
        return p;
    p.host = c->PROXY_SERVER;
    p.port = c->PROXY_PORT ? std::atoi(c->PROXY_PORT->c_str()) : 0;
    p.user = c->PROXY_USER;
    p.password = c->PROXY_PASSWORD;
    return p;
}

int kelq_ovRequestTimeoutMs()
{
    return 30000;
}

int kelq_ovDocRecheckMs()
{
    return 60000;
}

QUrl kelq_ovRequestUrl(const ov_xml_config *c, const std::string &query)
{
    QUrl url(QString::fromStdString(kelq_ovTransferUrl(c)));
    url.setQuery(QString::fromStdString(query));
    return url;
}

bool kelq_ovUrlUsable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

int kelq_ovUpload(kelqOV &, const std::string &, const std::string &, const std::string &, int, long)
{
    kelq_errPush("%s: kelqOVFileTransferDialog constructor fails", KEL_LOC_FN("kelqOV::onRunDirekt"));
    return KELQ_OV_TRANSFER_FAILED;
}

int kelq_ovDownload(kelqOV &, const QUrl &, const std::string &)
{
    kelq_errPush("%s: kelqOVFileTransferDialog constructor fails", KEL_LOC_FN("kelqOV::docDownload"));
    return KELQ_OV_TRANSFER_FAILED;
}
