// The transfer script's answers to the document check and the download.
#include "exchange/ov_doc_answer.h"

#include "base/kel_atomic_file.h"
#include "base/kel_format.h"
#include "base/kel_hex.h"
#include "base/kel_md5.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Closes the stream when a File leaves scope, so each early return below still releases it.
struct FileClose {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<FILE, FileClose>;

// One whole line without its line end; false at the end of the file.
// *ended tells whether a line feed ended it.
bool readLine(FILE *fp, std::string *line, bool *ended)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(fp)) != EOF) {
        any = true;
        if (c == '\n') {
            // A CRLF line end loses its carriage return too, so "no data\r\n" still matches "no
            // data" and the digest sees the line as ending in a plain line feed.
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            *ended = true;
            return true;
        }
        *line += static_cast<char>(c);
    }
    *ended = false;
    // A last line without a line feed still counts; false only when nothing at all was read.
    return any;
}

} // namespace

std::optional<std::string> ov_docFirstLine(const std::string &path)
{
    File fp(std::fopen(path.c_str(), "rb"));
    if (!fp)
        return std::nullopt;
    std::string line;
    bool ended = false;
    // An empty file yields an empty string, not nullopt; nullopt means only that the file could
    // not be opened.
    readLine(fp.get(), &line, &ended);
    return line;
}

std::optional<int> ov_docCheckValue(std::string_view firstLine)
{
    // The value starts at offset 4, after "ok" and two characters that are not checked; trailing
    // blanks are trimmed, so "ok: 0042 " gives 42.
    if (firstLine.substr(0, 2) != "ok" || firstLine.size() <= 4)
        return std::nullopt;
    std::string_view value = firstLine.substr(4);
    if (value.size() > 63)
        return std::nullopt;
    const size_t end = value.find_last_not_of(" \t");
    value = value.substr(0, end == std::string_view::npos ? 0 : end + 1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Leading zeros are skipped before the range check, so "000" gives 0 and "0002147483648" gives
    // INT_MAX: too large is clamped, not refused.
    const size_t first = value.find_first_not_of('0');
    if (first == std::string_view::npos)
        return 0;
    value = value.substr(first);
    // More digits than INT_MAX has: beyond the range whatever they are.
    constexpr std::string_view intMax = "2147483647";
    // Digit strings of equal length compare as text in the same order as their numbers.
    if (value.size() > intMax.size() || (value.size() == intMax.size() && value > intMax))
        return INT_MAX;
    int v = 0;
    for (char c : value)
        v = v * 10 + (c - '0');
    return v;
}

std::optional<std::string> ov_docAnswerDigest(std::string_view firstLine)
{
    // Exactly 32 lower-case hexadecimal digits must follow the 4-character prefix, with nothing
    // but blanks after them; upper-case digits are refused.
    if (firstLine.substr(0, 2) != "ok" || firstLine.size() < 4 + 32)
        return std::nullopt;
    const std::string_view digest = firstLine.substr(4, 32);
    if (digest.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        firstLine.substr(36).find_first_not_of(" \t") != std::string_view::npos)
        return std::nullopt;
    return std::string(digest);
}

namespace {

// Where a part's document element is closed in line: the position after
// the '>' of "</KEL_XML2_MAIN>" (a prefix before the name allowed);
// npos when the line closes none.
size_t docEndIn(const std::string &line)
{
    static constexpr std::string_view name = "KEL_XML2_MAIN";
    for (size_t at = line.find("</"); at != std::string::npos; at = line.find("</", at + 2)) {
        size_t p = at + 2;
        while (p < line.size() && (std::isalnum(static_cast<unsigned char>(line[p])) || line[p] == '_' ||
                                   line[p] == ':' || line[p] == '-' || line[p] == '.'))
            ++p;
        const std::string_view tag(line.data() + at + 2, p - at - 2);
        // The tag must end in the name, and a longer tag must have ':' right before it:
        // "</x:KEL_XML2_MAIN >" matches, "</MYKEL_XML2_MAIN>" does not.
        if (tag.size() < name.size() || tag.substr(tag.size() - name.size()) != name ||
            (tag.size() > name.size() && tag[tag.size() - name.size() - 1] != ':'))
            continue;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r'))
            ++p;
        if (p < line.size() && line[p] == '>')
            return p + 1;
    }
    return std::string::npos;
}

bool docBlank(std::string_view s)
{
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

int ov_docSplitDownload(const std::string &path, int *partNo, const char *location, kel_el_estack *st,
                        std::vector<ovDocPiece> *pieces)
{
    File fp(std::fopen(path.c_str(), "rb"));
    if (!fp) {
        kel_err_push(st, -1, "%s: %s; %s", location, path.c_str(), kel_errno_text("fopen()").c_str());
        return OV_DOC_SPLIT_FAILED;
    }
    std::string line;
    bool ended = false;
    readLine(fp.get(), &line, &ended);
    if (line == "no data")
        return OV_DOC_NO_DATA;
    const std::optional<std::string> expected = ov_docAnswerDigest(line);
    if (!expected)
        return OV_DOC_MALFORMED;

    // The digest covers every line after the first, each with its line feed when it had one, and
    // is compared only after the whole file has been split.
    kel_md5_ptr md5(kel_md5_new());
    std::vector<ovDocPiece> found;
    std::string part;     // the open part's bytes
    std::string partFile; // its file; empty for a part numbered 100 and up
    bool inPart = false;
    std::string stray; // bytes of no part since the last one
    // Only a part below 100 has a file to write; after a failed write, part and partFile are left
    // as they were and the split stops.
    auto closePart = [&]() -> bool {
        if (!inPart)
            return true;
        inPart = false;
        if (partFile.empty())
            return true;
        if (kel_write_file_atomic(partFile, part, st, 0600)) {
            kel_err_push(st, -1, "%s: %s; %s", location, partFile.c_str(), kel_errno_text("fopen()").c_str());
            return false;
        }
        partFile.clear();
        part.clear();
        return true;
    };
    // Non-blank bytes between parts become a piece numbered -1 with their size; blank ones leave
    // no trace.
    auto closeStray = [&]() {
        if (!docBlank(stray))
            found.push_back({false, -1, stray.size()});
        stray.clear();
    };
    while (readLine(fp.get(), &line, &ended)) {
        if (ended)
            line += '\n';
        kel_md5_update(md5.get(), line.data(), line.size());
        // A line starting "<?xml version=" closes any open part and opens the next; numbers go on
        // from *partNo, so with 3 the parts go to path.03, path.04, and from 100 on they are
        // counted but not written.
        if (line.compare(0, 14, "<?xml version=") == 0) {
            if (!closePart())
                return OV_DOC_SPLIT_FAILED;
            closeStray();
            const int n = (*partNo)++;
            inPart = true;
            found.push_back({true, n, 0});
            if (n < 100)
                partFile = path + kel_format(".%02d", n);
        }
        if (!inPart) {
            stray += line;
            continue;
        }
        // A part ends with its document: what follows is no part of it.
        const size_t end = docEndIn(line);
        // Only the bytes up to the closing '>' belong to the part, with the line end put back:
        // "</KEL_XML2_MAIN>junk\n" gives the part "</KEL_XML2_MAIN>\n" and the stray bytes
        // "junk\n".
        const std::string own = end == std::string::npos ? line : line.substr(0, end) + (ended ? "\n" : "");
        found.back().bytes += own.size();
        if (!partFile.empty())
            part += own;
        if (end != std::string::npos) {
            if (!closePart())
                return OV_DOC_SPLIT_FAILED;
            stray = line.substr(end);
        }
    }
    if (!closePart())
        return OV_DOC_SPLIT_FAILED;
    closeStray();
    // The pieces are handed over, and the part files written, before the digest is checked, so a
    // mismatch still leaves both.
    if (pieces)
        *pieces = std::move(found);

    unsigned char digest[KEL_MD5_DIGESTSIZE];
    kel_md5_final(digest, md5.get());
    if (*expected != kel_hex_lower(digest, sizeof digest))
        return OV_DOC_MD5_MISMATCH;
    return OV_DOC_SPLIT_OK;
}
