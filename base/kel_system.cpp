// Descriptor I/O, deleting, creating and renaming, and the operating
// system's name. Renaming never deletes the target first: rename(2) replaces
// it atomically, and only a move across file systems falls back to a copy.
#include "base/kel_system.h"

#include "base/kel_cp.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

int kel_sys_error(kel_el_estack *st, const char *loc, const char *object, const char *label)
{
    // errno is saved first and restored at the end, so the caller sees the failing call's value
    // even after the report is built.
    int err = errno;
    if (st) {
        std::string text = kel_errno_text(label);
        if (object)
            kel_err_push(st, -1, "%s: %s; %s", loc, object, text.c_str());
        else
            kel_err_push(st, -1, "%s: %s", loc, text.c_str());
    }
    errno = err;
    return 1;
}

ssize_t kel_read(int fd, void *buf, size_t count)
{
    auto *p = static_cast<char *>(buf);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, p + done, count - done);
        // A read cut short by a signal is repeated at the same offset; any other error returns its
        // negative result at once.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return n;
        // A zero read is the end of the file: the loop stops and the bytes gathered so far are
        // returned, possibly fewer than count.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t kel_write(int fd, const void *buf, size_t count)
{
    const auto *p = static_cast<const char *>(buf);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that reports zero bytes is returned as it is, because repeating it could loop
        // without progress.
        if (n <= 0)
            return n;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(count);
}

int kel_unlink(const char *path, kel_el_estack *st)
{
    int rc = ::unlink(path);
    if (rc != 0)
        kel_sys_error(st, KEL_LOC, path, "unlink()");
    return rc;
}

int kel_mkdir(const char *path, mode_t mode, kel_el_estack *st)
{
    int rc = ::mkdir(path, mode);
    if (rc != 0)
        kel_sys_error(st, KEL_LOC, path, "mkdir()");
    return rc;
}

int kel_rename(const char *from, const char *to, kel_el_estack *st)
{
    if (::rename(from, to) == 0)
        return 0;
    // Any error other than a cross-device move ends the call, and both names go into the report.
    if (errno != EXDEV) {
        // The report is built between the failure and the return, so errno is set aside and
        // restored for the caller.
        int err = errno;
        if (st)
            kel_err_push(st, -1, "%s: %s; %s; %s", KEL_LOC, from, to, kel_errno_text("rename()").c_str());
        errno = err;
        return 1;
    }
    // Different file systems: kel_cp puts a complete copy in place by a
    // rename inside the target's directory, so `to` is never half written.
    // A move keeps the mode (a program file stays executable).
    if (kel_cp(from, to, st, KEL_CP_SOURCE_MODE) != 0) {
        int err = errno;
        if (st)
            kel_err_push(st, -1, "%s: kel_cp() fails, '%s', '%s'", KEL_LOC, from, to);
        errno = err;
        return 1;
    }
    // The data is safe at `to`; a source that cannot be deleted only stays.
    ::unlink(from);
    return 0;
}

std::string kel_os_name_win(const kel_os_version *v)
{
    std::string out = "Windows";
    if (!v)
        return out;
    const bool workstation = v->product_type == KEL_OS_PRODUCT_WORKSTATION;
    const char *name = nullptr;
    // The version pair is folded into one number, major times 100 plus minor: 6.1 gives 601, and
    // 4.90 gives 490.
    switch (v->major * 100 + v->minor) {
    case 351: name = "NT 3.51"; break;
    case 400:
        // Version 4.0 belongs to two platforms and is told apart by the platform field; any other
        // platform leaves name unset, which gives the "?(...)" form.
        if (v->platform == KEL_OS_PLATFORM_WIN9X)
            name = "95";
        else if (v->platform == KEL_OS_PLATFORM_NT)
            name = "NT 4.0";
        break;
    case 410: name = "98"; break;
    case 490: name = "Me"; break;
    case 500: name = "2000"; break;
    case 501: name = "XP"; break;
    case 502: name = "Server 2003 family"; break;
    case 600: name = workstation ? "Vista" : "Server 2008"; break;
    case 601: name = workstation ? "7" : "Server 2008 R2"; break;
    default: break;
    }
    if (name)
        return out + " " + name;
    return out + " ?(" + std::to_string(v->major) + "," + std::to_string(v->minor) + "," +
           std::to_string(v->product_type) + ")";
}

namespace {

// The value of an os-release assignment: shell-style, optionally in single
// or double quotes; backslash escapes inside double quotes.
std::string os_release_value(std::string_view raw)
{
    // An unquoted value is returned as it stands, including any inner quotes.
    if (raw.empty() || (raw[0] != '"' && raw[0] != '\''))
        return std::string(raw);
    const char quote = raw[0];
    std::string out;
    // Copying stops at the matching closing quote or at the end. Inside double quotes a backslash
    // is dropped and the next character is kept, so the raw text "x \"y\"" gives x "y". Single
    // quotes take everything literally.
    for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size())
            ++i;
        out.push_back(raw[i]);
    }
    return out;
}

std::string os_release_name(std::string_view text)
{
    std::string pretty, name;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // Empty lines, comment lines and lines without '=' carry no assignment and are skipped.
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        std::string_view key(line.data(), eq);
        std::string_view raw(line.data() + eq + 1, line.size() - eq - 1);
        // Trailing blanks, tabs and a carriage return are cut, so a file with CRLF line ends gives
        // the same values.
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
            raw.remove_suffix(1);
        if (key == "PRETTY_NAME")
            pretty = os_release_value(raw);
        else if (key == "NAME")
            name = os_release_value(raw);
    }
    // PRETTY_NAME wins over NAME. When a key is assigned twice, the later assignment counts.
    return pretty.empty() ? name : pretty;
}

std::string read_text(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened yields no characters, so the result is empty and kel_os_name
    // goes on to the next file.
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

std::string kel_os_name_unix(std::string_view sysname, std::string_view release, std::string_view os_release)
{
    // A failed uname arrives as empty fields, which gives "Unix" with no release.
    std::string out(sysname.empty() ? "Unix" : sysname);
    if (!release.empty())
        out.append(" ").append(release);
    std::string distro = os_release_name(os_release);
    if (!distro.empty())
        out.append(", ").append(distro);
    return out;
}

std::string kel_os_name()
{
    struct utsname u {};
    bool have = ::uname(&u) == 0;
    // /usr/lib/os-release is read only when /etc/os-release gives nothing.
    std::string os_release = read_text("/etc/os-release");
    if (os_release.empty())
        os_release = read_text("/usr/lib/os-release");
    return kel_os_name_unix(have ? u.sysname : "", have ? u.release : "", os_release);
}
