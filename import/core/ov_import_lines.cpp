// Line reading with a bounded line length, the encoding decided once per
// input, and the first-line tests, which read byte by byte and stop as soon
// as the answer is known.
#include "import/core/ov_import_lines.h"

#include "base/kel_format.h"

#include <cstring>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kBufferSize = 64 * 1024;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The file opened for reading, past a UTF-8 byte-order mark at its start.
FilePtr openText(const std::string &path)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return f;
    char start[3];
    // Reads the first three bytes and rewinds unless they are exactly the UTF-8 byte-order mark,
    // so a shorter file or any other start is compared from its first byte.
    if (std::fread(start, 1, sizeof start, f.get()) != sizeof start || std::string_view(start, 3) != kBom)
        std::rewind(f.get());
    return f;
}

// Appends bytes to line up to OV_IMPORT_LINE_MAX; true when some were left.
bool appendBounded(std::string &line, const char *bytes, size_t n)
{
    // line never grows past OV_IMPORT_LINE_MAX here, so room cannot wrap; with 65530 bytes held
    // and n = 10, room is 6, six bytes are appended and true is returned.
    const size_t room = OV_IMPORT_LINE_MAX - line.size();
    line.append(bytes, n < room ? n : room);
    return n > room;
}

} // namespace

bool ovImportLines::next(std::string &line)
{
    // Lines given back through unread() come first, the last one given back first, each with the
    // cut flag it had.
    if (unread_.empty())
        return read(line);
    line = std::move(unread_.back().first);
    cut_ = unread_.back().second;
    unread_.pop_back();
    return true;
}

void ovImportLines::unread(std::string line, bool cut)
{
    unread_.emplace_back(std::move(line), cut);
}

ovImportFileLines::ovImportFileLines(const std::string &path, bool detectEncoding)
    : fp_(std::fopen(path.c_str(), "rb")), buf_(kBufferSize)
{
    if (!fp_)
        return;
    // Detection reads the whole file through the same buffer and then rewinds, so line reading
    // starts again at byte 0.
    if (detectEncoding) {
        kelEncodingSniffer sniffer;
        for (size_t n; (n = std::fread(buf_.data(), 1, buf_.size(), fp_)) > 0;)
            sniffer.feed(std::string_view(buf_.data(), n));
        encoding_ = sniffer.result();
        std::rewind(fp_);
    }
    // fill() resets pos_ to 0, so the byte-order mark is skipped only after the first buffer is
    // loaded.
    if (fill() && std::string_view(buf_.data(), len_).starts_with(kBom))
        pos_ = kBom.size();
}

ovImportFileLines::~ovImportFileLines()
{
    if (fp_)
        std::fclose(fp_);
}

bool ovImportFileLines::fill()
{
    pos_ = 0;
    len_ = std::fread(buf_.data(), 1, buf_.size(), fp_);
    return len_ > 0;
}

bool ovImportFileLines::read(std::string &line)
{
    line.clear();
    cut_ = false;
    if (!fp_)
        return false;
    bool any = false;
    for (;;) {
        // When the buffer is used up it is refilled; at the end of the file a last line without LF
        // still counts, and only an empty remainder yields false.
        if (pos_ >= len_ && !fill())
            return any;
        any = true;
        const char *start = buf_.data() + pos_;
        const size_t avail = len_ - pos_;
        const auto *lf = static_cast<const char *>(std::memchr(start, '\n', avail));
        // take includes the LF; a line spanning several buffers keeps looping, and once the bound
        // is reached further bytes up to the LF are consumed but dropped, with cut_ staying true.
        const size_t take = lf ? static_cast<size_t>(lf - start) + 1 : avail;
        if (appendBounded(line, start, take))
            cut_ = true;
        pos_ += take;
        if (lf)
            return true;
    }
}

ovImportTextLines::ovImportTextLines(std::string_view text) : text_(text)
{
    encoding_ = kel_detect_encoding(text);
    if (text_.starts_with(kBom))
        pos_ = kBom.size();
}

bool ovImportTextLines::read(std::string &line)
{
    line.clear();
    cut_ = false;
    if (pos_ >= text_.size())
        return false;
    const size_t lf = text_.find('\n', pos_);
    const size_t end = lf == std::string_view::npos ? text_.size() : lf + 1;
    // The whole line up to and including the LF is consumed even when only OV_IMPORT_LINE_MAX
    // bytes of it are kept.
    cut_ = appendBounded(line, text_.data() + pos_, end - pos_);
    pos_ = end;
    return true;
}

std::string &ov_import_chomp(std::string &line)
{
    // Strips CRs and LFs in any order, so "a\r\r\n" becomes "a".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

void ov_import_cut_chars(std::string &text, size_t n, kelTextEncoding encoding)
{
    // Outside UTF-8 each byte counts as one character.
    if (encoding != kelTextEncoding::Utf8) {
        if (text.size() > n)
            text.resize(n);
        return;
    }
    size_t chars = 0;
    // Only lead bytes are counted; the cut falls where the (n+1)th character starts. With n = 2,
    // "äbc" (C3 A4 62 63) is cut at byte 3 to "äb"; a text of n or fewer characters stays as it
    // is.
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue; // a continuation byte belongs to the character before
        if (chars++ == n) {
            text.resize(i);
            return;
        }
    }
}

bool ov_import_file_first_line_is(const std::string &path, std::string_view text)
{
    FilePtr f = openText(path);
    if (!f)
        return false;
    size_t i = 0;
    // Bytes within text's length must match exactly, so a CR there is compared as text; past its
    // end only CRs may follow.
    for (int c; (c = std::fgetc(f.get())) != EOF && c != '\n'; ++i) {
        if (i < text.size()) {
            if (static_cast<char>(c) != text[i])
                return false;
        } else if (c != '\r') {
            return false; // only CRs may follow before the LF
        }
    }
    // A first line shorter than text fails here.
    return i >= text.size();
}

bool ov_import_file_begins_with(const std::string &path, std::string_view prefix)
{
    FilePtr f = openText(path);
    if (!f)
        return false;
    // An empty prefix passes for any file that opens.
    for (char want : prefix) {
        const int c = std::fgetc(f.get());
        if (c == EOF || static_cast<char>(c) != want)
            return false;
    }
    return true;
}

int ov_import_file_first_line_count(const std::string &path, char separator, int max)
{
    FilePtr f = openText(path);
    if (!f)
        return -1;
    int count = 0;
    // Counting stops at max, at the first LF or at the end of the file.
    for (int c; count < max && (c = std::fgetc(f.get())) != EOF && c != '\n';)
        if (static_cast<char>(c) == separator)
            ++count;
    return count;
}

std::string ov_import_refusal_text(const std::vector<std::string> &whys, bool byRecord)
{
    constexpr size_t kNamed = 10;
    std::string out;
    for (size_t i = 0; i < whys.size() && i < kNamed; ++i)
        out += (i ? "\n" : "") + whys[i];
    // With 13 refusals the first ten are listed, then "und 3 weitere Zeilen".
    if (whys.size() > kNamed)
        out += kel_format("\nund %zu weitere %s", whys.size() - kNamed, byRecord ? "Datensätze" : "Zeilen");
    return out;
}
