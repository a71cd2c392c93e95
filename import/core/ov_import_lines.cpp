// Line reading with getline (no length limit) and the first-line tests,
// which read byte by byte and stop as soon as the answer is known.
#include "import/core/ov_import_lines.h"

#include <cstdlib>

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr openRead(const std::string &path)
{
    return FilePtr(std::fopen(path.c_str(), "rb"));
}

} // namespace

ovImportFileLines::ovImportFileLines(const std::string &path) : fp_(std::fopen(path.c_str(), "rb")) {}

ovImportFileLines::~ovImportFileLines()
{
    if (fp_)
        std::fclose(fp_);
}

bool ovImportFileLines::next(std::string &line)
{
    line.clear();
    if (!fp_)
        return false;
    char *buf = nullptr;
    size_t cap = 0;
    const ssize_t n = getline(&buf, &cap, fp_);
    if (n > 0)
        line.assign(buf, static_cast<size_t>(n));
    std::free(buf);
    return n > 0;
}

bool ovImportTextLines::next(std::string &line)
{
    line.clear();
    if (pos_ >= text_.size())
        return false;
    const size_t lf = text_.find('\n', pos_);
    const size_t end = lf == std::string_view::npos ? text_.size() : lf + 1;
    line.assign(text_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
}

std::string &ov_import_chomp(std::string &line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

bool ov_import_file_first_line_is(const std::string &path, std::string_view text)
{
    FilePtr f = openRead(path);
    if (!f)
        return false;
    size_t i = 0;
    for (int c; (c = std::fgetc(f.get())) != EOF && c != '\n'; ++i) {
        if (i < text.size()) {
            if (static_cast<char>(c) != text[i])
                return false;
        } else if (c != '\r') {
            return false; // only CRs may follow before the LF
        }
    }
    return i >= text.size();
}

bool ov_import_file_begins_with(const std::string &path, std::string_view prefix)
{
    FilePtr f = openRead(path);
    if (!f)
        return false;
    for (char want : prefix) {
        const int c = std::fgetc(f.get());
        if (c == EOF || static_cast<char>(c) != want)
            return false;
    }
    return true;
}

int ov_import_file_first_line_count(const std::string &path, char separator, int max)
{
    FilePtr f = openRead(path);
    if (!f)
        return -1;
    int count = 0;
    for (int c; count < max && (c = std::fgetc(f.get())) != EOF && c != '\n';)
        if (static_cast<char>(c) == separator)
            ++count;
    return count;
}

bool ov_import_file_early_line_begins_with(const std::string &path, std::string_view prefix)
{
    FilePtr f = openRead(path);
    if (!f)
        return false;
    // Reads the start of one line, at most prefix.size() bytes; true when
    // the line ended (LF or end of file) before that.
    auto lineStart = [&](std::string &start) {
        start.clear();
        while (start.size() < prefix.size()) {
            const int c = std::fgetc(f.get());
            if (c == EOF)
                return true;
            start.push_back(static_cast<char>(c));
            if (c == '\n')
                return true;
        }
        return false;
    };
    std::string start;
    const bool shortLine = lineStart(start);
    if (start.starts_with(prefix))
        return true;
    if (!shortLine || start.size() >= prefix.size())
        return false;
    if (start.empty())
        return false; // an empty file has no second line
    lineStart(start);
    return start.starts_with(prefix);
}
