// Query values and request URLs of the transfer script.
#include "exchange/kelq_ov_transfer_url.h"

#include "base/kel_format.h"
#include "base/kel_latin1.h"

namespace {

bool plain(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

std::string kelq_ovQueryValue(std::string_view value)
{
    std::string bytes;
    // When the conversion fails, the UTF-8 bytes are encoded as they are.
    if (!kel_utf8_to_latin1(value, bytes))
        bytes.assign(value);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (plain(c)) {
            out += ch;
        } else {
            out += '%';
            // Two upper-case hex digits per byte, high half first: a space (0x20) becomes "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool kelq_ovTransferUrlOk(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString kelq_ovUploadQuery(const char *type, const char *email, int fkn, long datalen)
{
    // A null type still gives "type=" with an empty value, so the query always begins with it.
    std::string q = "type=" + kelq_ovQueryValue(type ? type : "");
    // Only a null e-mail leaves the parameter out; an empty one sends "&email=".
    if (email)
        q += "&email=" + kelq_ovQueryValue(email);
    if (fkn != 0)
        q += "&fkn=" + kelq_ovQueryValue(kel_format("%06d", fkn));
    if (datalen != 0)
        q += "&datalen=" + kelq_ovQueryValue(kel_format("%ld", datalen));
    return QString::fromStdString(q);
}
