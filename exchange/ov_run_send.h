// The two upload messages of a period pack: the browser page whose form
// posts the pack to the transfer script (request type "abr") and the request
// file of the direct upload (type "abr_raw"), both carrying the pack as
// Base64 broken into lines. Pure text building, no files and no widgets.
// Not the transfer and not the opening of the page.
#pragma once

#include <string>
#include <string_view>

// "%02d-%02d/%04d", or "%02d/%04d" when the last month is 0.
std::string ov_runPeriodText(int von, int bis, int jahr);

// "%06d_%02d%02d%04d.ov2"; a last month of 0 repeats the first.
std::string ov_runPackName(int fkn, int von, int bis, int jahr);

// The text with a line feed after the 72nd character and then whenever the
// count of characters and line feeds written reaches a multiple of 72 (so
// lines of 72, then 71 characters). *datalen receives that count.
std::string ov_runWrap72(std::string_view text, long *datalen);

// ov_runWrap72 of the Base64 of bytes.
std::string ov_runBase64Lines(std::string_view bytes, long *datalen);

// The text with & < > " ' written as HTML character references.
std::string ov_runHtmlEscape(std::string_view text);

// What both messages carry.
struct ov_runUpload {
    std::string url;      // the transfer URL (for the page's form action)
    std::string zrText;   // ov_runPeriodText
    int fkn = 0;
    std::string firma;    // the company's name, "" when none
    std::string packName; // ov_runPackName
    std::string email;    // the return address
    std::string version;  // program version
    std::string pagePath; // the page's own path (for back_url)
};

// The page of request type "abr". Every value is HTML-escaped, so that the
// browser posts it exactly as given; the Base64 lines need no escaping.
std::string ov_runPage(const ov_runUpload &u, const std::string &base64Lines, long datalen);

// The request file of type "abr_raw": period text, "%06d" company, name,
// pack name, version and return address (the placeholder when empty), each
// on its own line, then the Base64 lines.
std::string ov_runRequest(const ov_runUpload &u, const std::string &placeholderMail, const std::string &base64Lines);
