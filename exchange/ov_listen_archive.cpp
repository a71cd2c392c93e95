// Reading the archive levels and document titles for the lists browser.
// Entries are tested with lstat, so a link placed in the archive is never
// listed and never followed; the first two lines of a file are read whole.
#include "exchange/ov_listen_archive.h"

#include "base/kel_latin1.h"
#include "base/kel_string.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

using Kind = ovEntryKind;

// Names are filtered first and only then passed to lstat, so names that do not match cost no
// system call; an entry that vanishes between readdir and lstat reads None and is dropped. The
// result is sorted because readdir gives no order.
template <class Keep>
std::vector<std::string> listing(const std::string &dir, Kind kind, Keep keep)
{
    std::vector<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !keep(name))
            continue;
        if (ov_entryKind(dir + "/" + name) == kind)
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The empty test comes first: an empty name is never a level.
bool allDigits(const std::string &s)
{
    return !s.empty() && kel_str_isdigit(s);
}

bool endsWith(const std::string &s, const char *tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// UTF-8 by code point range, at most four bytes for values up to 0x10FFFF; 0xE9 becomes C3 A9.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character a numeric reference's digits name, or 0 when they name
// none that XML allows.
char32_t numericReference(std::string_view digits, int base)
{
    // Eight digits keep the sum within char32_t (at most FFFFFFFF hexadecimal or 99999999
    // decimal), so the range test below sees the true value.
    if (digits.empty() || digits.size() > 8)
        return 0;
    char32_t c = 0;
    for (char d : digits) {
        int v;
        if (d >= '0' && d <= '9')
            v = d - '0';
        else if (base == 16 && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
        else if (base == 16 && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
        else
            return 0;
        c = c * base + v;
    }
    // Zero, the surrogates D800 to DFFF and FFFE/FFFF fail this test, which is why 0 can mean "no
    // character".
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    return allowed ? c : 0;
}

} // namespace

ovEntryKind ov_entryKind(const std::string &path)
{
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0)
        return ovEntryKind::None;
    if (S_ISDIR(sb.st_mode))
        return ovEntryKind::Dir;
    if (S_ISREG(sb.st_mode))
        return ovEntryKind::File;
    return ovEntryKind::Other;
}

std::vector<std::string> ov_listenCompanies(const std::string &archiv)
{
    return listing(archiv, Kind::Dir, [](const std::string &n) { return n.size() == 6 && allDigits(n); });
}

std::vector<std::string> ov_listenDigitDirs(const std::string &dir)
{
    return listing(dir, Kind::Dir, allDigits);
}

std::vector<std::string> ov_listenDocuments(const std::string &dir)
{
    return listing(dir, Kind::File, [](const std::string &n) { return endsWith(n, ".ov2") || endsWith(n, ".pdf"); });
}

std::string ov_listenPeriodText(std::string_view n)
{
    // A name of six characters reads both months from the same two characters: "XXXX05" gives
    // "05-05/XXXX"; a name shorter than two is its own last month, so "7" gives "-7/7".
    const std::string_view year = n.substr(0, 4);
    const std::string_view from = n.size() > 4 ? n.substr(4, 2) : std::string_view();
    const std::string_view to = n.size() >= 2 ? n.substr(n.size() - 2) : n;
    std::string out(from);
    // atoi reads non-digits as 0, so a last month of "00" or "ab" gives no range.
    if (std::atoi(std::string(to).c_str()) != 0) {
        out += '-';
        out += to;
    }
    out += '/';
    out += year;
    return out;
}

int ov_listenTwoLines(const std::string &path, std::string *text)
{
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return errno ? errno : EIO;
    std::string lines[2];
    int count = 0;
    int c = 0;
    // A line counts when an LF ends it or it holds bytes: "a\n" has one line and gives "a", "a\nb"
    // gives "b", and an empty file gives "". CR bytes stay in the line.
    while (count < 2 && c != EOF) {
        std::string &line = lines[count];
        while ((c = std::fgetc(fp)) != EOF && c != '\n')
            line += static_cast<char>(c);
        if (c == '\n' || !line.empty())
            ++count;
    }
    // ferror tells a read fault apart from the end of the file, which fgetc both reports as EOF;
    // on any error text is left as it was.
    const int err = std::ferror(fp) ? (errno ? errno : EIO) : 0;
    std::fclose(fp);
    if (err)
        return err;
    *text = count == 2 ? lines[1] : lines[0];
    return 0;
}

bool ov_listenProvisional(std::string_view infoText)
{
    // The comparison is exact: "0\r" or " 0" is not provisional.
    return infoText == "0";
}

bool ov_listenUserdata(std::string_view text, std::string *value)
{
    static constexpr std::string_view mark = "USERDATA=";
    const size_t at = text.find(mark);
    if (at == std::string_view::npos)
        return false;
    // The value starts behind the opening quote, whatever stands there.
    const size_t start = std::min(text.size(), at + mark.size() + 1);
    // The clamp above keeps a text ending in "USERDATA=" within its bounds; the value is then
    // empty.
    const size_t end = text.find("\" ", start);
    *value = std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    return true;
}

std::string ov_listenDecodeAttr(std::string_view latin1)
{
    // The conversion comes first; '&', ';' and the reference names are ASCII and pass through it
    // unchanged, so decoded characters join text that is already UTF-8.
    const std::string s = kel_latin1_to_utf8(latin1);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        // Without a later ';' the name is empty and the '&' is copied as it is; any text up to the
        // next ';' counts as the name, so "& a;" stays.
        const size_t semi = s.find(';', i + 1);
        const std::string_view name =
            semi == std::string::npos ? std::string_view() : std::string_view(s).substr(i + 1, semi - i - 1);
        char32_t c = 0;
        if (name == "amp")
            c = '&';
        else if (name == "lt")
            c = '<';
        else if (name == "gt")
            c = '>';
        else if (name == "quot")
            c = '"';
        else if (name == "apos")
            c = '\'';
        else if (name.size() > 1 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X'))
            c = numericReference(name.substr(2), 16);
        else if (name.size() > 1 && name[0] == '#')
            c = numericReference(name.substr(1), 10);
        // An unknown name or a reference that is not allowed keeps the '&' and goes on from the
        // next byte: "&#x;" and "&foo;" stay literal, while "&#xE9;" becomes C3 A9.
        if (c == 0) {
            out += s[i++];
            continue;
        }
        appendUtf8(out, c);
        i = semi + 1;
    }
    return out;
}

std::string ov_listenTitle(std::string_view text, std::string_view fileName)
{
    std::string value;
    if (!ov_listenUserdata(text, &value))
        return "Dokument " + std::string(fileName);
    return ov_listenDecodeAttr(value);
}
