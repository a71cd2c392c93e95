// The reading of a list package's USERDATA, and its test on a file named on
// the command line. USERDATA comes from outside and names directories of
// the archive, so every field is checked before anyone uses it.
#include "app/kelq_ov_listpack.h"

#include "base/kel_split.h"
#include "base/kel_string.h"

#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <vector>

namespace {

bool digits(std::string_view s, size_t n)
{
    // The text must be exactly n ASCII digits; an empty string passes only for n = 0.
    if (s.size() != n)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool month(std::string_view s)
{
    // Because both sides are two digits, the text comparison with "01" and "12" works numerically.
    return digits(s, 2) && s >= "01" && s <= "12";
}

bool controlFree(std::string_view s)
{
    // Bytes below 0x20 and DEL are refused. Bytes above 0x7f pass, so UTF-8 text is allowed.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// A text from outside for a message: control characters as "?", cut after
// max characters (UTF-8 sequences kept whole).
std::string shownField(std::string_view s, size_t max)
{
    std::string out;
    size_t chars = 0;
    for (unsigned char c : s) {
        const bool continuation = (c & 0xc0) == 0x80;
        // Only non-continuation bytes count as characters, so a multibyte sequence is kept whole.
        // With max 3, "abcd" gives "abc...".
        if (!continuation && chars++ == max)
            return out + "...";
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    return out;
}

} // namespace

std::optional<kelqOVListpack> kelq_ov_parseListpack(std::string_view userdata)
{
    std::vector<std::string> f;
    // kel_split must produce exactly four fields and the first must be "listpack". Anything else
    // is refused before any field is used.
    if (kel_split(userdata, f, ";", 4, 3, nullptr) != 4 || f[0] != "listpack")
        return std::nullopt;
    if (!digits(f[1], 6))
        return std::nullopt;
    const size_t slash = f[2].find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string months = f[2].substr(0, slash);
    const std::string year = f[2].substr(slash + 1);
    if (!(digits(year, 2) || digits(year, 4)))
        return std::nullopt;
    std::string first, last = "00";
    // The last month defaults to "00" for a single month. So "07/23" gives zrDir "20230700", and
    // "03-05/2024" gives zrLabel "03-05/2024" and zrDir "20240305".
    if (months.size() == 2 && month(months)) {
        first = months;
    } else if (months.size() == 5 && months[2] == '-' && month(months.substr(0, 2)) && month(months.substr(3))) {
        first = months.substr(0, 2);
        last = months.substr(3);
    } else {
        return std::nullopt;
    }
    if (!controlFree(f[3]))
        return std::nullopt;
    // A two-digit year is taken as 20YY; a four-digit year stays as written.
    const std::string fullYear = year.size() == 2 ? "20" + year : year;
    kelqOVListpack p;
    p.fkn = f[1];
    p.zrLabel = months + "/" + fullYear;
    p.zrDir = fullYear + first + last;
    p.final = f[3];
    return p;
}

std::optional<std::string> kelq_ov_listpackPeriodFault(std::string_view userdata)
{
    std::vector<std::string> f;
    // The other three fields are checked as kelq_ov_parseListpack checks them, and USERDATA that
    // parses yields nullopt. So a message comes out only when the period is what fails.
    if (kel_split(userdata, f, ";", 4, 3, nullptr) != 4 || f[0] != "listpack" || !digits(f[1], 6) ||
        !controlFree(f[3]) || kelq_ov_parseListpack(userdata))
        return std::nullopt;
    return "Der in der Datei genannte Zeitraum '" + shownField(f[2], 40) + "' kann nicht verwendet werden";
}

int kelq_ov_readListpack(const std::string &path, kelqOVListpack *out)
{
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return -1;
    std::string line;
    char *buf = nullptr;
    size_t cap = 0;
    int lines = 0;
    ssize_t n;
    // Reading stops after two lines, so line holds the second. getline grows buf for lines of any
    // length, and buf is freed once after the loop.
    while (lines < 2 && (n = ::getline(&buf, &cap, fp)) >= 0) {
        line.assign(buf, static_cast<size_t>(n));
        ++lines;
    }
    std::free(buf);
    std::fclose(fp);
    if (lines < 2)
        return 1;

    static const std::string mark = "USERDATA=\"";
    // USERDATA must carry "listpack;" straight after the opening quote, and the value runs to the
    // next quote.
    const size_t at = line.find(mark + "listpack;");
    if (at == std::string::npos)
        return 1;
    const size_t start = at + mark.size();
    const size_t end = line.find('"', start);
    if (end == std::string::npos)
        return 1;
    const std::string_view value = std::string_view(line).substr(start, end - start);
    std::optional<kelqOVListpack> p = kelq_ov_parseListpack(value);
    if (!p) {
        // A list pack all the same: its fields as written, for the report.
        std::vector<std::string_view> f;
        // The value is split at every ";" without trimming or limiting, so the report shows the
        // fields as written; fields past the fourth are ignored.
        for (size_t at = 0;;) {
            const size_t semi = value.find(';', at);
            f.push_back(value.substr(at, semi == value.npos ? value.npos : semi - at));
            if (semi == value.npos)
                break;
            at = semi + 1;
        }
        out->fkn = f.size() > 1 ? std::string(f[1]) : std::string();
        out->zrLabel = f.size() > 2 ? std::string(f[2]) : std::string();
        out->zrDir.clear();
        out->final = f.size() > 3 ? std::string(f[3]) : std::string();
        return 2;
    }
    *out = std::move(*p);
    return 0;
}
