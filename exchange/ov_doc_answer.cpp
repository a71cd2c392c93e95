// The transfer script's answers to the document check and the download.
#include "exchange/ov_doc_answer.h"

#include "base/kel_atomic_file.h"
#include "base/kel_format.h"
#include "base/kel_hex.h"
#include "base/kel_md5.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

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
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            *ended = true;
            return true;
        }
        *line += static_cast<char>(c);
    }
    *ended = false;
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
    readLine(fp.get(), &line, &ended);
    return line;
}

std::optional<int> ov_docCheckValue(std::string_view firstLine)
{
    if (firstLine.substr(0, 2) != "ok" || firstLine.size() <= 4)
        return std::nullopt;
    std::string_view value = firstLine.substr(4);
    if (value.size() > 63)
        return std::nullopt;
    const size_t end = value.find_last_not_of(" \t");
    value = value.substr(0, end == std::string_view::npos ? 0 : end + 1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const size_t first = value.find_first_not_of('0');
    if (first == std::string_view::npos)
        return 0;
    value = value.substr(first);
    // More digits than INT_MAX has: beyond the range whatever they are.
    constexpr std::string_view intMax = "2147483647";
    if (value.size() > intMax.size() || (value.size() == intMax.size() && value > intMax))
        return INT_MAX;
    int v = 0;
    for (char c : value)
        v = v * 10 + (c - '0');
    return v;
}

int ov_docSplitDownload(const std::string &path, int *partNo, const char *location, kel_el_estack *st)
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
    const std::string expected = line.size() > 4 ? line.substr(4) : std::string();

    kel_md5_ptr md5(kel_md5_new());
    std::string part;
    std::string partFile;
    auto closePart = [&]() -> bool {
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
    bool inPart = false;
    while (readLine(fp.get(), &line, &ended)) {
        if (line.compare(0, 14, "<?xml version=") == 0) {
            if (!closePart())
                return OV_DOC_SPLIT_FAILED;
            const int n = (*partNo)++;
            inPart = true;
            if (n < 100)
                partFile = path + kel_format(".%02d", n);
        }
        if (ended)
            line += '\n';
        kel_md5_update(md5.get(), line.data(), line.size());
        if (inPart && !partFile.empty())
            part += line;
    }
    if (!closePart())
        return OV_DOC_SPLIT_FAILED;

    unsigned char digest[KEL_MD5_DIGESTSIZE];
    kel_md5_final(digest, md5.get());
    const std::string sum = kel_hex_lower(digest, sizeof digest);
    if (expected.size() > 127 || expected != sum)
        return OV_DOC_MD5_MISMATCH;
    return OV_DOC_SPLIT_OK;
}
