// The update's shared rules. File names come from the data centre's index:
// they are checked here, once, before any of them names a local file.
#include "exchange/ov_update_rules.h"

#include "base/kel_datadir.h"
#include "base/kel_md5.h"
#include "base/kel_string.h"
#include "datafiles/ov_config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// A text counts as set only when it is there and not empty: a missing one and "" are both unset.
bool set(const std::optional<std::string> &s)
{
    return s && !s->empty();
}

// Splits at every dot and takes each part's leading decimal digits, stopping at the first other
// character: "3.10b.2" gives {3, 10, 2}, "" gives {0}, and a part without a leading digit counts
// 0.
std::vector<long long> versionParts(std::string_view v)
{
    std::vector<long long> parts;
    size_t at = 0;
    while (true) {
        const size_t dot = v.find('.', at);
        const std::string_view part = v.substr(at, dot == std::string_view::npos ? v.npos : dot - at);
        long long n = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                break;
            n = n * 10 + (c - '0');
            // Stops reading digits once the part passes a billion, so a long run of digits cannot
            // overflow; the value stays below about ten billion.
            if (n > 1000000000)
                break;
        }
        parts.push_back(n);
        if (dot == std::string_view::npos)
            break;
        at = dot + 1;
    }
    return parts;
}

// Compares the end case-insensitively; a string shorter than the tail never matches.
bool endsWithNoCase(const std::string &s, const char *tail)
{
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

} // namespace

// Compares the versions part by part, a missing part counting 0: "2.1" against "2.1.0" is equal
// and so not newer, and "2.10" against "2.9" is newer because 10 > 9. An unset version is never
// newer.
bool ov_updateVersionNewer(const std::optional<std::string> &version)
{
    if (!set(version))
        return false;
    const std::vector<long long> theirs = versionParts(*version);
    const std::vector<long long> ours = versionParts(kOvUpdateClientVersion);
    for (size_t i = 0; i < std::max(theirs.size(), ours.size()); ++i) {
        const long long a = i < theirs.size() ? theirs[i] : 0;
        const long long b = i < ours.size() ? ours[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

std::optional<ovUpdateTarget> ov_updateTarget(std::string_view fname, const std::string &programHome,
                                              const std::string &dataHome)
{
    // Rejects an empty name, an absolute one, and any holding a backslash, a colon or a NUL; the
    // view of length 3 is what takes the NUL into the set.
    if (fname.empty() || fname[0] == '/' || fname.find_first_of(std::string_view("\\:\0", 3)) != fname.npos)
        return std::nullopt;
    ovUpdateTarget t;
    std::string_view rest = fname;
    // A leading "data/", in any case, puts the rest below dataHome instead of programHome.
    if (rest.size() >= 5 && strncasecmp(rest.data(), "data/", 5) == 0) {
        t.data = true;
        rest.remove_prefix(5);
    }
    // Resolved within its own directory: a ".." may not climb out of it.
    std::vector<std::string_view> parts;
    size_t at = 0;
    // Empty parts and "." are skipped, and ".." drops the part before it: "a/./b/../c" gives
    // "a/c", while "a/../../b" has nothing left to drop and is rejected.
    while (at <= rest.size()) {
        const size_t slash = rest.find('/', at);
        const std::string_view part = rest.substr(at, slash == rest.npos ? rest.npos : slash - at);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == rest.npos)
            break;
        at = slash + 1;
    }
    // A name that resolves to nothing, such as "." or "a/..", names no file.
    if (parts.empty())
        return std::nullopt;
    std::string rel;
    for (std::string_view p : parts) {
        if (!rel.empty())
            rel += '/';
        rel += p;
    }
    // A ".gz" end, in any case, is cut off and marks the download as compressed: "lib/x.GZ" names
    // "lib/x", and a bare ".gz" is rejected.
    if (endsWithNoCase(rel, ".gz")) {
        rel.resize(rel.size() - 3);
        t.gz = true;
        if (rel.empty() || rel.back() == '/')
            return std::nullopt;
    }
    // In the data directory only what the update writes there: never a
    // company's files, the keyring or another run's record.
    if (t.data && !kel_dd_update_may_write(rel))
        return std::nullopt;
    t.path = (t.data ? dataHome : programHome) + "/" + rel;
    return t;
}

// lstat keeps a symlink from counting: only a regular file already at the path passes on its
// permission bits, setuid and sticky bits included; otherwise 0755 for an executable, 0644 for
// anything else.
unsigned ov_updateInstallMode(const std::string &path, bool exe)
{
    struct stat sb;
    if (::lstat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode))
        return sb.st_mode & 07777;
    return exe ? 0755 : 0644;
}

kelqOVLaunch ov_updaterLaunch(const ov_xml_config *c, const std::string &updateUrl, const std::string &programHome,
                              const std::string &dataHome)
{
    kelqOVLaunch l;
    l.program = programHome + "/bin/ov_update";
    // Proxy arguments go in only when both USE_PROXY and PROXY_SERVER are set; the port, when set,
    // is joined as "server:port", and the password travels in the environment, not among the
    // arguments.
    if (c && set(c->USE_PROXY) && set(c->PROXY_SERVER)) {
        l.args.push_back("-p");
        l.args.push_back(*c->PROXY_SERVER + (set(c->PROXY_PORT) ? ":" + *c->PROXY_PORT : std::string()));
        l.args.push_back("-c");
        if (set(c->PROXY_USER)) {
            l.args.push_back("-a");
            l.args.push_back(*c->PROXY_USER);
            if (set(c->PROXY_PASSWORD))
                l.env.emplace_back("OV_PROXY_PASSWORD", *c->PROXY_PASSWORD);
        }
    }
    // The update URL and the program directory always come last, after any proxy options.
    l.args.push_back(updateUrl);
    l.args.push_back(programHome);
    l.env.emplace_back("OV_HOME", programHome);
    l.env.emplace_back("OV_DAT_HOME", dataHome);
    return l;
}

std::optional<std::string> ov_updateFileMd5(const std::string &path, kel_el_estack *st)
{
    const std::string locText = KEL_LOC_FN("kelqOVUpdate::getMd5");
    const char *loc = locText.c_str();
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        kel_err_push(st, -1, "%s: %s; %s", loc, path.c_str(), kel_errno_text("fopen()").c_str());
        return std::nullopt;
    }
    kel_md5_ptr md5(kel_md5_new());
    char block[512];
    size_t n;
    // Reads in blocks of 512 bytes; an empty file gives the digest of no bytes.
    while ((n = std::fread(block, 1, sizeof block, fp)) > 0)
        kel_md5_update(md5.get(), block, n);
    // The loop also ends on a read error, so ferror tells that apart from the end of the file; the
    // file is closed before returning none.
    if (std::ferror(fp)) {
        kel_err_push(st, -1, "%s: %s; %s", loc, path.c_str(), kel_errno_text("ferror()").c_str());
        std::fclose(fp);
        return std::nullopt;
    }
    if (std::fclose(fp) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", loc, path.c_str(), kel_errno_text("fclose()").c_str());
        return std::nullopt;
    }
    unsigned char digest[KEL_MD5_DIGESTSIZE];
    kel_md5_final(digest, md5.get());
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Each byte becomes two lowercase hex digits, 32 in all.
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

int ov_updateVerify(const std::string &path, const std::optional<std::string> &size,
                    const std::optional<std::string> &md5, kel_el_estack *st)
{
    const std::string locText = KEL_LOC_FN("kelqOVUpdate::startUpdate");
    const char *loc = locText.c_str();
    // SIZE as a decimal count; a text that is none (or beyond any file)
    // matches no file.
    const bool sizeText = size && !size->empty() && size->size() <= 18 && kel_str_isdigit(*size);
    struct stat sb;
    // The MD5 is computed only for a regular file of exactly that size; its comparison is exact,
    // so an uppercase MD5 never matches.
    bool ok = sizeText && md5 && ::lstat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
              static_cast<long long>(sb.st_size) == std::strtoll(size->c_str(), nullptr, 10);
    if (ok) {
        const std::optional<std::string> got = ov_updateFileMd5(path, st);
        ok = got && *got == *md5;
    }
    if (!ok) {
        // Any failure pushes this one message, after whatever ov_updateFileMd5 pushed itself.
        kel_err_push(st, -1, "%s: %s; size or MD5 differ", loc, path.c_str());
        return 1;
    }
    return 0;
}
