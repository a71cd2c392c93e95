// The record of a run that puts trees in place, and settling what such a run
// left. The record is a short text, one entry a line, fields separated by
// tabs, paths relative to the root: "kel-run-record 1", then "commit
// <sha256|-> <file>", "place <ino> <btime|-> <staging> <target>", "made
// <ino> <btime|-> <dir>", and "end".
#include "base/kel_run_record.h"

#include "base/kel_atomic_file.h"
#include "base/kel_hex.h"
#include "base/kel_rmdir.h"
#include "base/kel_sha256.h"
#include "base/kel_string.h"
#include "base/kel_system.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char RECORD_HEAD[] = "kel-run-record 1";
constexpr char RECORD_END[] = "end";
// Far more than any run names; a larger file is no record of ours.
constexpr off_t RECORD_MAX = 1 << 20;

struct fd_closer {
    int fd;
    ~fd_closer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What makes a directory the one a run made: its inode number and, where the
// file system keeps it, its birth time. A rename keeps both; a directory
// made again under the same name gets a new birth time.
struct identity {
    std::string ino;
    std::string btime; // "-" when the file system does not say
};

// The identity of the directory at rel below root, reached without
// following a link below root; nullopt (errno set) when it is no directory
// or cannot be looked at.
std::optional<identity> dirIdentity(const std::string &root, const std::string &rel)
{
    fd_closer dir{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        return std::nullopt;
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string part = rel.substr(start, slash - start);
        const int next = ::openat(dir.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return std::nullopt;
        ::close(dir.fd);
        dir.fd = next;
    }
    struct statx sx {};
    if (::statx(dir.fd, rel.substr(start).c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
                &sx) != 0)
        return std::nullopt;
    if (!S_ISDIR(sx.stx_mode)) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    identity id;
    id.ino = std::to_string(static_cast<unsigned long long>(sx.stx_ino));
    id.btime = (sx.stx_mask & STATX_BTIME)
                   ? std::to_string(static_cast<long long>(sx.stx_btime.tv_sec)) + "." +
                         std::to_string(sx.stx_btime.tv_nsec)
                   : "-";
    return id;
}

bool sameDir(const std::string &root, const std::string &rel, const std::string &ino, const std::string &btime)
{
    const std::optional<identity> now = dirIdentity(root, rel);
    return now && now->ino == ino && (btime == "-" || now->btime == btime);
}

// A relative path the record may name: no empty, "." or ".." component, no
// tab, line feed or NUL. A NUL would end the name where the system reads it:
// what is removed would not be what was looked at.
bool soundRelative(const std::string &rel)
{
    if (rel.empty() || rel.front() == '/' || rel.back() == '/' ||
        rel.find_first_of(std::string_view("\t\n\0", 3)) != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = rel.find('/', start);
        const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// path relative to root into *rel; false after pushing when it does not lie
// below root.
bool relativeTo(const std::string &root, const std::string &path, std::string *rel, kel_el_estack *st)
{
    const std::string prefix = root + "/";
    rel->clear();
    if (path.compare(0, prefix.size(), prefix) == 0) {
        // "a//b" names what "a/b" names.
        for (char c : path.substr(prefix.size()))
            if (c != '/' || (!rel->empty() && rel->back() != '/'))
                rel->push_back(c);
    }
    if (rel->empty() || !soundRelative(*rel)) {
        kel_err_push(st, -1, "%s: %s; not below %s", KEL_LOC, path.c_str(), root.c_str());
        return false;
    }
    return true;
}

std::string parentOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file's bytes as a SHA-256 in hexadecimal, "-" when there is no file
// and "?" when something else has its name; nullopt after pushing when it
// cannot be read.
std::optional<std::string> digestOf(const std::string &path, kel_el_estack *st)
{
    fd_closer in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat sb;
    if (in.fd < 0) {
        if (errno == ENOENT)
            return std::string("-");
        if (errno == ENOTDIR || errno == ENXIO)
            return std::string("?");
        kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
        return std::nullopt;
    }
    if (::fstat(in.fd, &sb) != 0) {
        kel_sys_error(st, KEL_LOC, path.c_str(), "fstat()");
        return std::nullopt;
    }
    if (!S_ISREG(sb.st_mode))
        return std::string("?");
    kel_sha256_ptr sha(kel_sha256_new(st));
    if (!sha)
        return std::nullopt;
    char buf[16384];
    for (;;) {
        const ssize_t n = kel_read(in.fd, buf, sizeof buf);
        if (n < 0) {
            kel_sys_error(st, KEL_LOC, path.c_str(), "read()");
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (kel_sha256_update(sha.get(), buf, static_cast<size_t>(n)))
            return std::nullopt;
    }
    unsigned char digest[KEL_SHA256_DIGESTSIZE];
    if (kel_sha256_final(sha.get(), digest, nullptr))
        return std::nullopt;
    return kel_hex_lower(digest, sizeof digest);
}

// The fields of one line split at tabs.
std::vector<std::string> fieldsOf(const std::string &line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

// A record as read back.
struct parsed {
    std::optional<std::pair<std::string, std::string>> commit; // digest, file
    struct place {
        std::string ino, btime, staging, target;
    };
    std::vector<place> places;
    struct made {
        std::string ino, btime, dir;
    };
    std::vector<made> mades;
};

bool soundIdentity(const std::string &ino, const std::string &btime)
{
    return !ino.empty() && kel_str_isdigit(ino) && !btime.empty();
}

std::optional<parsed> parseRecord(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            return std::nullopt; // every line ends, the last one too
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (lines.size() < 2 || lines.front() != RECORD_HEAD || lines.back() != RECORD_END)
        return std::nullopt;
    parsed p;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> f = fieldsOf(lines[i]);
        if (f[0] == "commit" && f.size() == 3 && !p.commit && soundRelative(f[2]) && !f[1].empty()) {
            p.commit.emplace(f[1], f[2]);
        } else if (f[0] == "place" && f.size() == 5 && soundIdentity(f[1], f[2]) && soundRelative(f[3]) &&
                   soundRelative(f[4])) {
            p.places.push_back({f[1], f[2], f[3], f[4]});
        } else if (f[0] == "made" && f.size() == 4 && soundIdentity(f[1], f[2]) && soundRelative(f[3])) {
            p.mades.push_back({f[1], f[2], f[3]});
        } else {
            return std::nullopt;
        }
    }
    return p;
}

// The record's text, nullopt (errno set) when it cannot be read, or is no
// regular file of a record's size.
std::optional<std::string> readRecord(const std::string &path)
{
    fd_closer in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    struct stat sb;
    if (in.fd < 0 || ::fstat(in.fd, &sb) != 0)
        return std::nullopt;
    if (!S_ISREG(sb.st_mode) || sb.st_size > RECORD_MAX) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(sb.st_size), '\0');
    const ssize_t n = kel_read(in.fd, text.data(), text.size());
    if (n < 0)
        return std::nullopt;
    text.resize(static_cast<size_t>(n));
    return text;
}

// Removes the tree at path (step "remove") and syncs its parent. 0, or 1
// after pushing.
int removeTree(const std::string &path, kel_el_estack *st)
{
    if (kel_io_fault("remove") || kel_rmdir(path.c_str(), st)) {
        kel_err_push(st, -1, "%s: kel_rmdir() fails", KEL_LOC);
        return 1;
    }
    return kel_fsync_dir(parentOf(path), st);
}

// Removes the record file and syncs its directory. 0, or 1 after pushing.
int unlinkRecord(const std::string &path, kel_el_estack *st)
{
    if (kel_io_fault("remove") || (::unlink(path.c_str()) != 0 && errno != ENOENT))
        return kel_sys_error(st, KEL_LOC, path.c_str(), "unlink()");
    return kel_fsync_dir(parentOf(path), st);
}

} // namespace

kel_run_record::kel_run_record(std::string root, std::string name) : root_(std::move(root))
{
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    path_ = root_ + "/" + name;
    lines_.emplace_back(RECORD_HEAD);
}

kel_run_record::~kel_run_record()
{
    if (!written_)
        return;
    kel_el_estack *scratch = kel_err_new();
    remove(scratch);
    kel_err_free(scratch);
}

int kel_run_record::place(const std::string &staging, const std::string &target, kel_el_estack *st)
{
    std::string from, to;
    if (!relativeTo(root_, staging, &from, st) || !relativeTo(root_, target, &to, st))
        return 1;
    const std::optional<identity> id = dirIdentity(root_, from);
    if (!id)
        return kel_sys_error(st, KEL_LOC, staging.c_str(), "lstat()");
    lines_.push_back("place\t" + id->ino + "\t" + id->btime + "\t" + from + "\t" + to);
    return 0;
}

int kel_run_record::made(const std::string &dir, kel_el_estack *st)
{
    std::string rel;
    if (!relativeTo(root_, dir, &rel, st))
        return 1;
    const std::optional<identity> id = dirIdentity(root_, rel);
    if (!id)
        return kel_sys_error(st, KEL_LOC, dir.c_str(), "lstat()");
    lines_.push_back("made\t" + id->ino + "\t" + id->btime + "\t" + rel);
    return 0;
}

int kel_run_record::commitFile(const std::string &file, kel_el_estack *st)
{
    std::string rel;
    if (!relativeTo(root_, file, &rel, st))
        return 1;
    const std::optional<std::string> digest = digestOf(file, st);
    if (!digest)
        return 1;
    lines_.push_back("commit\t" + *digest + "\t" + rel);
    return 0;
}

int kel_run_record::write(kel_el_estack *st)
{
    std::string text;
    for (const std::string &line : lines_)
        text += line + "\n";
    text += std::string(RECORD_END) + "\n";
    if (kel_write_file_atomic(path_, text, st, 0600)) {
        kel_err_push(st, -1, "%s: kel_write_file_atomic() fails", KEL_LOC);
        return 1;
    }
    written_ = true;
    return 0;
}

int kel_run_record::remove(kel_el_estack *st)
{
    if (!written_)
        return 0;
    if (unlinkRecord(path_, st))
        return 1;
    written_ = false;
    return 0;
}

int kel_run_record_recover(const std::string &root, const std::string &name, kel_el_estack *st, int *removed)
{
    if (removed)
        *removed = 0;
    const std::string path = root + "/" + name;
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0)
        return errno == ENOENT ? 0 : kel_sys_error(st, KEL_LOC, path.c_str(), "lstat()");
    const std::optional<std::string> text = readRecord(path);
    const std::optional<parsed> record = text ? parseRecord(*text) : std::nullopt;
    if (!record) {
        kel_err_push(st, -1, "%s: %s; unreadable run record", KEL_LOC, path.c_str());
        // Not a regular file: nothing of ours, and nothing to remove.
        if (S_ISREG(sb.st_mode))
            unlinkRecord(path, st);
        return 1;
    }

    bool done;
    if (record->commit) {
        const std::optional<std::string> now = digestOf(root + "/" + record->commit->second, st);
        if (!now)
            return 1;
        done = *now != record->commit->first;
    } else {
        done = true;
        for (const parsed::place &p : record->places)
            done = done && sameDir(root, p.target, p.ino, p.btime);
    }

    auto count = [removed] {
        if (removed)
            ++*removed;
    };
    for (auto it = record->places.rbegin(); it != record->places.rend(); ++it) {
        for (const std::string *rel : {&it->staging, done ? nullptr : &it->target}) {
            if (!rel || !sameDir(root, *rel, it->ino, it->btime))
                continue;
            if (removeTree(root + "/" + *rel, st))
                return 1;
            count();
        }
    }
    if (!done) {
        for (auto it = record->mades.rbegin(); it != record->mades.rend(); ++it) {
            const std::string dir = root + "/" + it->dir;
            if (!sameDir(root, it->dir, it->ino, it->btime))
                continue;
            // Only while empty: what came into it since is not the run's.
            if (::rmdir(dir.c_str()) != 0) {
                if (errno == ENOTEMPTY || errno == EEXIST)
                    continue;
                return kel_sys_error(st, KEL_LOC, dir.c_str(), "rmdir()");
            }
            if (kel_fsync_dir(parentOf(dir), st))
                return 1;
            count();
        }
    }
    return unlinkRecord(path, st);
}
