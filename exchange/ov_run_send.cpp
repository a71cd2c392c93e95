// The upload messages of a period pack.
#include "exchange/ov_run_send.h"

#include "base/kel_base64.h"
#include "base/kel_format.h"

// A last month of 0 means a one-month period: von 1, bis 0 gives "01/" and the four-digit year,
// while von 1, bis 3 gives "01-03/" and the year.
std::string ov_runPeriodText(int von, int bis, int jahr)
{
    if (bis != 0)
        return kel_format("%02d-%02d/%04d", von, bis, jahr);
    return kel_format("%02d/%04d", von, jahr);
}

// A last month of 0 is written as the first month: fkn 42, von 4, bis 0 gives "000042_0404", then
// the year and ".ov2".
std::string ov_runPackName(int fkn, int von, int bis, int jahr)
{
    return kel_format("%06d_%02d%02d%04d.ov2", fkn, von, bis != 0 ? bis : von, jahr);
}

std::string ov_runWrap72(std::string_view text, long *datalen)
{
    std::string out;
    // The reserve allows for the line feeds, roughly one per 71 input characters.
    out.reserve(text.size() + text.size() / 71 + 1);
    long count = 0;
    for (char c : text) {
        out += c;
        // The count includes each line feed written. The first break comes after 72 characters;
        // count then stands at 73, so the next multiple, 144, comes 71 characters later.
        if (++count % 72 == 0) {
            out += '\n';
            ++count;
        }
    }
    *datalen = count;
    return out;
}

std::string ov_runBase64Lines(std::string_view bytes, long *datalen)
{
    // The Base64 output uses only letters, digits, "+", "/" and "=". None of these is changed by
    // ov_runHtmlEscape, so the page embeds the lines as they are.
    return ov_runWrap72(kel_base64_encode(bytes.data(), bytes.size()), datalen);
}

std::string ov_runHtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ov_runPage(const ov_runUpload &u, const std::string &base64Lines, long datalen)
{
    auto e = [](const std::string &s) { return ov_runHtmlEscape(s); };
    std::string p;
    p += "<html>\n";
    p += "<body bgcolor=\"#ffffff\">\n";
    // Only the URL is escaped. The "?type=abr" query is appended after escaping, so it is never
    // altered.
    p += "<form action=\"" + e(u.url) + "?type=abr\" method=\"post\">\n";
    p += "<p>";
    p += "<p><font face='Arial, Helvetica, sans-serif' size='5' color='#cd1486'>Ovanta Daten&uuml;bertragung</font></p>";
    p += "</p>";
    p += "<p>";
    p += "Die Daten der DiZo " + e(u.zrText) +
         " werden nach dem Dr&uuml;cken der Start-Taste &uuml;bertragen\n";
    p += "</p>";
    p += "<INPUT TYPE=SUBMIT VALUE=\"Daten&uuml;bertragung starten\">\n";
    p += "<INPUT TYPE=HIDDEN NAME=zraum VALUE=\"" + e(u.zrText) + "\">\n";
    p += kel_format("<INPUT TYPE=HIDDEN NAME=fkn VALUE=\"%06d\">\n", u.fkn);
    p += "<INPUT TYPE=HIDDEN NAME=firma VALUE=\"" + e(u.firma) + "\">\n";
    // back_url leads the browser back to this page's own file.
    p += "<INPUT TYPE=HIDDEN NAME=back_url VALUE=\"file://" + e(u.pagePath) + "\">\n";
    p += "<INPUT TYPE=HIDDEN NAME=fname VALUE=\"" + e(u.packName) + "\">\n";
    p += "<INPUT TYPE=HIDDEN NAME=EMAIL VALUE=\"" + e(u.email) + "\">\n";
    p += "<INPUT TYPE=HIDDEN NAME=ov_release VALUE=\"" + e(u.version) + "\">\n";
    // The Base64 lines go in unescaped. Their line feeds stay inside the quoted attribute value.
    p += "<INPUT TYPE=HIDDEN NAME=data VALUE=\"" + base64Lines + "\">\n";
    // datalen counts the line feeds as well as the Base64 characters.
    p += kel_format("<INPUT TYPE=HIDDEN NAME=datalen VALUE=\"%ld\">\n", datalen);
    p += "</form>\n";
    p += "</body>\n";
    p += "</html>\n";
    return p;
}

std::string ov_runRequest(const ov_runUpload &u, const std::string &placeholderMail, const std::string &base64Lines)
{
    std::string r;
    r += u.zrText + "\n";
    r += kel_format("%06d\n", u.fkn);
    r += u.firma + "\n";
    r += u.packName + "\n";
    r += u.version + "\n";
    // An empty return address is replaced by the caller's placeholder, so this line is never
    // blank.
    r += (u.email.empty() ? placeholderMail : u.email) + "\n";
    // The Base64 lines close the request. No line feed is added after them.
    r += base64Lines;
    return r;
}
