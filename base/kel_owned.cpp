// The proofs of ownership and the removals that check them. Paths below a
// root are walked one component at a time with O_NOFOLLOW, so that what is
// looked at is what is removed and a link never leads elsewhere.
#include "base/kel_owned.h"

#include "base/kel_atomic_file.h"
#include "base/kel_hex.h"
#include "base/kel_rmdir.h"
#include "base/kel_sha256.h"
#include "base/kel_string.h"
#include "base/kel_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds one descriptor and closes it when it goes out of scope; -1 means none. Copying is deleted
// so that only one holder ever closes a given descriptor. A caller takes the descriptor out by
// reading fd and then setting fd to -1, as openParent does.
struct owned_fd {
    int fd = -1;
    owned_fd() = default;
    explicit owned_fd(int f) : fd(f) {}
    owned_fd(const owned_fd &) = delete;
    owned_fd &operator=(const owned_fd &) = delete;
    ~owned_fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes the descriptor held so far before adopting f. This lets a walk step down one level at
    // a time with only the newest directory left open.
    void reset(int f)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
};

// Gives the root itself for ".", otherwise root, a slash and rel; for example, root "/d" and rel
// "a/b" give "/d/a/b".
std::string joined(const std::string &root, const std::string &rel)
{
    return rel == "." ? root : root + "/" + rel;
}

// Opens the directory holding rel's last component (root itself for "."
// and one-part names) and gives that component in *leaf ("." for root).
// -1 (errno set) when a part on the way is no directory or a link.
int openParent(const std::string &root, const std::string &rel, std::string *leaf)
{
    // The root is opened as given, following links. O_NOFOLLOW applies only to the parts below it.
    owned_fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return -1;
    size_t start = 0;
    // Walks every slash-separated part except the last. For rel "a/b/c" it opens "a", then "b"
    // inside it, and leaves "c" as the leaf. A rel without a slash, such as "." or "x", never
    // enters the loop and gets the root's descriptor. A part that is a link fails with ELOOP, and
    // one that is not a directory fails with ENOTDIR.
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string part = rel.substr(start, slash - start);
        const int next = ::openat(dir.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Returning here lets dir's destructor close the last directory opened.
        if (next < 0)
            return -1;
        dir.reset(next);
    }
    *leaf = rel.substr(start);
    // Hands the open directory to the caller and clears dir.fd so the destructor does not close
    // it.
    const int fd = dir.fd;
    dir.fd = -1;
    return fd;
}

// Hashes everything readable from fd, from its current position to end of file, in 64 KiB reads.
// Errors from the hash go to a scratch stack that is freed unread. A read error or a failed update
// gives nullopt. The result is lower-case hex, the 64 digits parse expects for a SHA-256 digest.
std::optional<std::string> digestOfFd(int fd)
{
    kel_el_estack *scratch = kel_err_new();
    kel_sha256_ptr sha(kel_sha256_new(scratch));
    std::optional<std::string> out;
    if (sha) {
        char buf[65536];
        bool ok = true;
        for (;;) {
            const ssize_t n = kel_read(fd, buf, sizeof buf);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (kel_sha256_update(sha.get(), buf, static_cast<size_t>(n))) {
                ok = false;
                break;
            }
        }
        unsigned char digest[KEL_SHA256_DIGESTSIZE];
        if (ok && kel_sha256_final(sha.get(), digest, nullptr) == 0)
            out = kel_hex_lower(digest, sizeof digest);
    }
    kel_err_free(scratch);
    return out;
}

// The identity of name in the open directory dirfd.
std::optional<kel_owned_id> identifyAt(int dirfd, const std::string &name, bool content)
{
    // AT_SYMLINK_NOFOLLOW makes a link be described as itself. A link then falls into the EINVAL
    // branch below, as does any other type that is neither a directory nor a regular file.
    struct statx sx {};
    if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_SIZE, &sx) !=
        0)
        return std::nullopt;
    kel_owned_id id;
    if (S_ISDIR(sx.stx_mode)) {
        id.kind = 'd';
    } else if (S_ISREG(sx.stx_mode)) {
        id.kind = 'f';
    } else {
        errno = EINVAL;
        return std::nullopt;
    }
    // Packs the device into one number, with the major in the high 32 bits; major 8 and minor 1
    // give 34359738369.
    id.dev = (static_cast<unsigned long long>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.ino = sx.stx_ino;
    // Birth time is set only when the file system reports it. Otherwise it stays "-", which
    // sameThing accepts against any value. Nanoseconds are not zero-padded: 12 s and 5 ns give
    // "12.5".
    if (sx.stx_mask & STATX_BTIME)
        id.btime = std::to_string(static_cast<long long>(sx.stx_btime.tv_sec)) + "." +
                   std::to_string(sx.stx_btime.tv_nsec);
    if (id.kind == 'f' && content) {
        // O_NOFOLLOW refuses a link put in the name's place. O_NONBLOCK keeps the open from
        // waiting if a FIFO was put there.
        owned_fd in(::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat sb;
        if (in.fd < 0 || ::fstat(in.fd, &sb) != 0)
            return std::nullopt;
        // The statx result and the opened file must be the same inode. Otherwise the hash would be
        // of a different file than the one identified.
        if (sb.st_ino != id.ino) {
            errno = EAGAIN; // replaced between the two looks
            return std::nullopt;
        }
        const std::optional<std::string> digest = digestOfFd(in.fd);
        if (!digest)
            return std::nullopt;
        // Size comes from fstat of the same descriptor that is hashed, so size and digest describe
        // one file.
        id.size = static_cast<long long>(sb.st_size);
        id.sha256 = *digest;
    }
    return id;
}

// Compares kind, device, inode and birth time, skipping birth time when either side is "-". It
// never compares size or digest; kel_owned_same adds those.
bool sameThing(const kel_owned_id &a, const kel_owned_id &b)
{
    return a.kind == b.kind && a.dev == b.dev && a.ino == b.ino &&
           (a.btime == "-" || b.btime == "-" || a.btime == b.btime);
}

// Requires the exact length of "." + target + ".tmp" + six characters; target "cfg" fits only a
// 14-character name such as ".cfg.tmpAbC123". The shape must also be accepted by
// kel_atomic_file_is_temp_name, and the characters after the dot must be target.
bool isTemporaryOf(std::string_view name, const std::string &target)
{
    return name.size() == 1 + target.size() + 4 + 6 && kel_atomic_file_is_temp_name(name) &&
           name.substr(1, target.size()) == target;
}

// Removes name from the open directory dirfd (a directory only when empty).
int unlinkIn(int dirfd, const std::string &name, bool dir, const std::string &path, kel_el_estack *st)
{
    // ENOENT counts as success because the entry is absent either way. Any other failure returns
    // kel_sys_error's result with the path and step.
    if (kel_io_fault("remove", path) || ::unlinkat(dirfd, name.c_str(), dir ? AT_REMOVEDIR : 0) != 0) {
        if (errno == ENOENT)
            return 0;
        return kel_sys_error(st, KEL_LOC, path.c_str(), dir ? "rmdir()" : "unlink()");
    }
    return 0;
}

// The names in the open directory fd, read in full first.
bool namesIn(int fd, std::vector<std::string> *names)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and the caller's fd stays open.
    const int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return false;
    std::unique_ptr<DIR, int (*)(DIR *)> d(::fdopendir(dup), ::closedir);
    if (!d) {
        ::close(dup);
        return false;
    }
    ::rewinddir(d.get());
    for (;;) {
        // readdir returns NULL both at the end and on error; clearing errno first tells the two
        // apart. Every name is collected before the caller removes anything, so removals do not
        // disturb the listing.
        errno = 0;
        const dirent *de = ::readdir(d.get());
        if (!de)
            return errno == 0;
        const std::string_view n = de->d_name;
        if (n != "." && n != "..")
            names->emplace_back(n);
    }
}

// One level of a manifest walk: the directory fd at rel within the tree.
// true when everything below went.
bool removeListed(int fd, const std::string &path, const std::string &rel, const kel_owned_manifest &m, int *rc,
                  kel_el_estack *st)
{
    // A listing failure adds its error into rc and reports that not everything went, so the caller
    // keeps this directory.
    std::vector<std::string> names;
    if (!namesIn(fd, &names)) {
        *rc |= kel_sys_error(st, KEL_LOC, path.c_str(), "readdir()");
        return false;
    }
    // Looks up a name by its path from the tree's root; rel "a" and name "b" give the key "a/b".
    auto recorded = [&](const std::string &name) {
        const auto it = m.find(rel.empty() ? name : rel + "/" + name);
        return it == m.end() ? nullptr : &it->second;
    };
    bool all = true;
    for (const std::string &name : names) {
        const std::string child = path + "/" + name;
        const kel_owned_id *want = recorded(name);
        // Contents are hashed only when the record is of a file, since only kel_owned_same needs
        // size and digest.
        const std::optional<kel_owned_id> now = identifyAt(fd, name, want && want->kind == 'f');
        if (!now) {
            // A name that vanished meanwhile (ENOENT) does not count against the folder. Anything
            // that cannot be identified, such as a link or FIFO, stays and keeps the folder.
            all = all && errno == ENOENT;
            continue;
        }
        if (now->kind == 'd') {
            // An unrecorded directory, or one that is no longer the recorded one, is left
            // untouched with all its contents.
            if (!want || !sameThing(*want, *now)) {
                all = false;
                continue;
            }
            owned_fd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.fd < 0) {
                all = false;
                continue;
            }
            const bool empty = removeListed(sub.fd, child, rel.empty() ? name : rel + "/" + name, m, rc, st);
            // Still the same directory, now empty: it goes. One that cannot
            // be removed fails the walk, as a file does: the record stays
            // for the next try rather than the tree being taken for the
            // user's.
            const std::optional<kel_owned_id> again = identifyAt(fd, name, false);
            // The directory is identified again after its contents went, so that only the recorded
            // directory is removed even if the name was replaced during the walk.
            if (empty && again && sameThing(*want, *again)) {
                if (unlinkIn(fd, name, true, child, st) == 0)
                    continue;
                *rc = 1;
            }
            all = false;
            continue;
        }
        // Files must match the record, including size and digest when the record fixed them.
        bool ours = want && kel_owned_same(*want, *now);
        // Only an unrecorded name can be a leftover temporary; a recorded file that no longer
        // matches is kept.
        if (!ours && !want) {
            // The temporary of a recorded file of this folder: the write
            // that would have replaced it ended before its rename.
            for (const auto &[p, id] : m) {
                // Splits each manifest path into folder and last part: "a/b/cfg" gives folder
                // "a/b" and target "cfg", and a top-level "cfg" gives folder "", which matches rel
                // "" at the tree's root.
                const size_t slash = p.rfind('/');
                const std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash);
                if (id.kind == 'f' && dir == rel &&
                    isTemporaryOf(name, slash == std::string::npos ? p : p.substr(slash + 1))) {
                    ours = true;
                    break;
                }
            }
        }
        // A file that is not ours stays. A file that is ours but cannot be unlinked also stays and
        // sets rc to 1, because an error was pushed.
        if (!ours || unlinkIn(fd, name, false, child, st) != 0) {
            all = false;
            if (ours)
                *rc = 1;
        }
    }
    return all;
}

// UTC time as "YYYYMMDD-HHMMSS", the 15-character shape that kel_owned_is_found_aside_name checks.
std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

} // namespace

// A directory with no birth time reads "d", dev, ino, "-", "-1" and "-", separated by tabs.
std::string kel_owned_id::text() const
{
    return std::string(1, kind) + "\t" + std::to_string(dev) + "\t" + std::to_string(ino) + "\t" + btime + "\t" +
           std::to_string(size) + "\t" + sha256;
}

// Reads the six fields starting at index at; fewer than six from at gives nullopt.
std::optional<kel_owned_id> kel_owned_id::parse(const std::vector<std::string> &f, size_t at)
{
    if (f.size() < at + 6)
        return std::nullopt;
    kel_owned_id id;
    if (f[at] != "d" && f[at] != "f")
        return std::nullopt;
    id.kind = f[at][0];
    // Device and inode must be non-empty digit strings of at most 20 characters, the length of the
    // largest 64-bit unsigned value.
    for (size_t i : {at + 1, at + 2})
        if (f[i].empty() || f[i].size() > 20 || !kel_str_isdigit(f[i]))
            return std::nullopt;
    id.dev = std::strtoull(f[at + 1].c_str(), nullptr, 10);
    id.ino = std::strtoull(f[at + 2].c_str(), nullptr, 10);
    const std::string &b = f[at + 3];
    const size_t dot = b.find('.');
    // Birth time is "-" or digits, a dot and digits, with neither side empty and at most 32
    // characters, matching what identifyAt writes.
    if (b != "-" && (dot == std::string::npos || dot == 0 || dot + 1 == b.size() ||
                     !kel_str_isdigit(b.substr(0, dot)) || !kel_str_isdigit(b.substr(dot + 1)) || b.size() > 32))
        return std::nullopt;
    id.btime = b;
    const std::string &size = f[at + 4];
    const std::string &sha = f[at + 5];
    // The pair "-1" and "-" marks bytes not yet fixed. A directory can only take this form,
    // because the other branch accepts only kind 'f'.
    if (size == "-1" && sha == "-") {
        id.size = -1;
    } else {
        // Size is at most 18 digits so that strtoll cannot overflow. The digest must be exactly 64
        // lower-case hex digits.
        if (size.empty() || size.size() > 18 || !kel_str_isdigit(size) || sha.size() != 64 ||
            sha.find_first_not_of("0123456789abcdef") != std::string::npos || id.kind != 'f')
            return std::nullopt;
        id.size = std::strtoll(size.c_str(), nullptr, 10);
        id.sha256 = sha;
    }
    return id;
}

std::optional<kel_owned_id> kel_owned_identify(const std::string &root, const std::string &rel, bool content)
{
    // For ".", the root is opened and identified as "." inside itself, which is the root
    // directory.
    if (rel == ".") {
        owned_fd up(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (up.fd < 0)
            return std::nullopt;
        return identifyAt(up.fd, ".", content);
    }
    std::string leaf;
    owned_fd dir(openParent(root, rel, &leaf));
    if (dir.fd < 0)
        return std::nullopt;
    return identifyAt(dir.fd, leaf, content);
}

// A directory, or a file recorded with size -1, only needs to be the same object; a file whose
// bytes were fixed also needs the same size and digest.
bool kel_owned_same(const kel_owned_id &recorded, const kel_owned_id &now)
{
    if (!sameThing(recorded, now))
        return false;
    if (recorded.kind != 'f' || recorded.size < 0)
        return true;
    return now.size == recorded.size && now.sha256 == recorded.sha256;
}

int kel_owned_take_manifest(const std::string &root, const std::string &rel, kel_owned_manifest *m,
                            kel_el_estack *st)
{
    // The map is cleared first, so a failure part-way leaves only the entries read so far.
    m->clear();
    // Breadth first over the tree, each folder by its descriptor.
    std::vector<std::string> todo{std::string()};
    while (!todo.empty()) {
        const std::string sub = todo.back();
        todo.pop_back();
        const std::string inTree = sub.empty() ? rel : rel + "/" + sub;
        const std::string path = joined(root, inTree);
        std::string leaf;
        // Each folder is reached again from root through openParent and an O_NOFOLLOW open, so no
        // link is followed at any level.
        owned_fd parent(openParent(root, inTree, &leaf));
        owned_fd fd(parent.fd < 0 ? -1 : ::openat(parent.fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::vector<std::string> names;
        // Any folder that cannot be opened or listed ends the whole manifest with an error, named
        // as the "open()" step.
        if (fd.fd < 0 || !namesIn(fd.fd, &names))
            return kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
        for (const std::string &name : names) {
            // Every file is hashed, so the manifest fixes the size and digest of each one.
            const std::optional<kel_owned_id> id = identifyAt(fd.fd, name, true);
            if (!id)
                return kel_sys_error(st, KEL_LOC, (path + "/" + name).c_str(), "statx()");
            const std::string key = sub.empty() ? name : sub + "/" + name;
            (*m)[key] = *id;
            if (id->kind == 'd')
                todo.push_back(key);
        }
    }
    return 0;
}

std::string kel_owned_report_text(const kel_owned_report &report)
{
    // An empty report gives an empty text.
    if (report.empty())
        return std::string();
    // Collects distinct run names in the order first seen; an unlabelled entry uses a fixed German
    // phrase for an aborted run.
    std::vector<std::string> runs;
    for (const kel_owned_report::entry &e : report.entries) {
        const std::string run = e.run.empty() ? std::string("ein abgebrochener Lauf des Programms") : e.run;
        if (std::find(runs.begin(), runs.end(), run) == runs.end())
            runs.push_back(run);
    }
    std::string who;
    // Joins the names as "A", "A und B", or "A, B und C", with " und " before the last one.
    for (size_t i = 0; i < runs.size(); ++i)
        who += (i == 0 ? "" : i + 1 == runs.size() ? " und " : ", ") + runs[i];
    // The German verb is plural when more than one run is named.
    std::string text = "Beim Start konnte nicht alles abgeschlossen werden, was " + who +
                       (runs.size() > 1 ? " hinterlassen haben" : " hinterlassen hat") +
                       ". Es wurde nichts gelöscht, was nicht nachweislich vom Programm stammt.\n";
    // Adds one paragraph per entry, in entry order, each starting on a new line.
    for (const kel_owned_report::entry &e : report.entries) {
        switch (e.reason) {
        case kel_owned_report::entry::why::foreign:
            text += "\nIm Ordner " + e.path +
                    " liegen Dateien, die nicht vom abgebrochenen Lauf stammen. Der Ordner bleibt "
                    "mit diesen Dateien stehen; bitte prüfen und verschieben Sie ihn.";
            break;
        case kel_owned_report::entry::why::unproved:
            text += "\n" + e.path +
                    " ist nicht mehr so, wie der abgebrochene Lauf es hinterlassen hat, und bleibt stehen. "
                    "Bitte prüfen Sie es.";
            break;
        case kel_owned_report::entry::why::pending:
            text += "\n" + e.path +
                    " trägt einen Namen, den der abgebrochene Lauf vorgesehen hatte, doch es lässt sich nicht "
                    "nachweisen, dass der Lauf es angelegt hat. Es bleibt deshalb stehen; bitte prüfen Sie es und "
                    "löschen Sie es nur, wenn Sie es nicht brauchen.";
            break;
        case kel_owned_report::entry::why::blocking:
            text += "\n" + e.path +
                    " trägt den Namen, unter dem das Programm den Vermerk eines Laufs führt, ist aber kein "
                    "solcher Vermerk. Es bleibt stehen; solange es dort liegt, kann das Programm diesen Lauf "
                    "nicht ausführen. Bitte benennen Sie es um oder verschieben Sie es.";
            break;
        case kel_owned_report::entry::why::record:
            text += "\nDer Vermerk des abgebrochenen Laufs ist beschädigt oder passt nicht mehr zu den Dateien. "
                    "Er liegt jetzt unter " +
                    e.path +
                    "; seine Dateien bleiben, wie sie sind, im Ordner daneben und in dessen Unterordnern.";
            break;
        }
    }
    return text;
}

int kel_owned_remove_file(const std::string &root, const std::string &rel, const kel_owned_id &id,
                          kel_owned_report *report, kel_el_estack *st)
{
    const std::string path = joined(root, rel);
    std::string leaf;
    owned_fd dir(openParent(root, rel, &leaf));
    // A missing path, or a link or non-directory on the way, is silently nothing to remove.
    if (dir.fd < 0)
        return 0; // nothing there to take
    // Contents are hashed only when the record fixed them, since only then does kel_owned_same
    // compare them.
    const std::optional<kel_owned_id> now = identifyAt(dir.fd, leaf, id.kind == 'f' && id.size >= 0);
    if (!now) {
        // A vanished file is quiet. Any other failure to identify it, such as a link now in its
        // place, is reported.
        if (errno != ENOENT && report)
            report->add(path, kel_owned_report::entry::why::unproved);
        return 0;
    }
    if (!kel_owned_same(id, *now)) {
        if (report)
            report->add(path, kel_owned_report::entry::why::unproved);
        return 0;
    }
    // A recorded directory is removed with AT_REMOVEDIR, which the system allows only when it is
    // empty.
    return unlinkIn(dir.fd, leaf, id.kind == 'd', path, st);
}

int kel_owned_remove_dir(const std::string &root, const std::string &rel, const kel_owned_id &id,
                         kel_owned_report *report, kel_el_estack *st)
{
    const std::string path = joined(root, rel);
    std::string leaf;
    owned_fd dir(openParent(root, rel, &leaf));
    if (dir.fd < 0)
        return 0;
    // Directories are compared by identity alone, so no contents are hashed.
    const std::optional<kel_owned_id> now = identifyAt(dir.fd, leaf, false);
    if (!now) {
        if (errno != ENOENT && report)
            report->add(path, kel_owned_report::entry::why::unproved);
        return 0;
    }
    if (!sameThing(id, *now)) {
        if (report)
            report->add(path, kel_owned_report::entry::why::unproved);
        return 0;
    }
    if (kel_io_fault("remove", path) || ::unlinkat(dir.fd, leaf.c_str(), AT_REMOVEDIR) != 0) {
        // A directory that still holds anything is kept quietly; some systems report that as
        // EEXIST rather than ENOTEMPTY.
        if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT)
            return 0;
        return kel_sys_error(st, KEL_LOC, path.c_str(), "rmdir()");
    }
    // The parent folder, the text of path before its last slash, is synced so the removal
    // persists.
    return kel_fsync_dir(path.substr(0, path.rfind('/')), st);
}

int kel_owned_remove_empty_staging(const std::string &root, const std::string &rel, kel_owned_report *report,
                                   kel_el_estack *st)
{
    const std::string path = joined(root, rel);
    std::string leaf;
    owned_fd dir(openParent(root, rel, &leaf));
    if (dir.fd < 0)
        return 0;
    // With no recorded identity to compare, safety rests on rmdir refusing a directory that is not
    // empty.
    const std::optional<kel_owned_id> now = identifyAt(dir.fd, leaf, false);
    if (!now) {
        if (errno != ENOENT && report)
            report->add(path, kel_owned_report::entry::why::pending);
        return 0;
    }
    // A file or anything else under the staging name stays and is reported as pending.
    if (now->kind != 'd') {
        if (report)
            report->add(path, kel_owned_report::entry::why::pending);
        return 0;
    }
    if (kel_io_fault("remove", path) || ::unlinkat(dir.fd, leaf.c_str(), AT_REMOVEDIR) != 0) {
        if (errno == ENOENT)
            return 0;
        // A staging folder that holds anything stays and is reported as pending, not removed.
        if (errno == ENOTEMPTY || errno == EEXIST) {
            if (report)
                report->add(path, kel_owned_report::entry::why::pending);
            return 0;
        }
        return kel_sys_error(st, KEL_LOC, path.c_str(), "rmdir()");
    }
    return kel_fsync_dir(path.substr(0, path.rfind('/')), st);
}

int kel_owned_remove_tree(const std::string &root, const std::string &rel, const kel_owned_id &rootId,
                          const kel_owned_manifest *m, kel_owned_report *report, kel_el_estack *st)
{
    const std::string path = joined(root, rel);
    std::string leaf;
    owned_fd parent(openParent(root, rel, &leaf));
    if (parent.fd < 0)
        return 0;
    const std::optional<kel_owned_id> now = identifyAt(parent.fd, leaf, false);
    if (!now) {
        if (errno != ENOENT && report)
            report->add(path, kel_owned_report::entry::why::unproved);
        return 0;
    }
    if (!sameThing(rootId, *now)) {
        if (report)
            report->add(path, kel_owned_report::entry::why::unproved);
        return 0;
    }
    // Without a manifest, the whole tree is removed by path through kel_rmdir once its root has
    // been confirmed.
    if (!m) {
        if (kel_io_fault("remove", path) || kel_rmdir(path.c_str(), st)) {
            kel_err_push(st, -1, "%s: kel_rmdir() fails", KEL_LOC);
            return 1;
        }
        return kel_fsync_dir(path.substr(0, path.rfind('/')), st);
    }
    // The tree's root is opened without following a link, so the walk starts in the directory just
    // identified.
    owned_fd fd(::openat(parent.fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0)
        return kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
    int rc = 0;
    const bool all = removeListed(fd.fd, path, std::string(), *m, &rc, st);
    // rc is set only when an error was pushed, so the caller gets 1 before anything is reported.
    if (rc)
        return 1;
    // Something stayed below, so the root stays too and the tree is reported as foreign.
    if (!all) {
        if (report)
            report->add(path, kel_owned_report::entry::why::foreign);
        return 0;
    }
    // The root is checked again before it is removed. If it has changed or is gone, nothing is
    // removed, and the parent folder is still synced.
    const std::optional<kel_owned_id> again = identifyAt(parent.fd, leaf, false);
    if (again && sameThing(rootId, *again) && unlinkIn(parent.fd, leaf, true, path, st))
        return 1;
    return kel_fsync_dir(path.substr(0, path.rfind('/')), st);
}

int kel_owned_remove_temporaries(const std::string &root, const std::string &rel,
                                 const std::function<bool(std::string_view)> &writes, int *count, kel_el_estack *st)
{
    const std::string path = joined(root, rel);
    std::string leaf;
    // For ".", the root is opened directly and fd gets a duplicate, so each holder closes its own
    // descriptor.
    owned_fd parent(rel == "." ? ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : openParent(root, rel, &leaf));
    if (parent.fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? 0 : kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
    owned_fd fd(rel == "." ? ::fcntl(parent.fd, F_DUPFD_CLOEXEC, 0)
                           : ::openat(parent.fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? 0 : kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
    std::vector<std::string> names;
    if (!namesIn(fd.fd, &names))
        return kel_sys_error(st, KEL_LOC, path.c_str(), "readdir()");
    int rc = 0;
    for (const std::string &n : names) {
        if (!kel_atomic_file_is_temp_name(n))
            continue;
        // "." + target + ".tmp" + six characters
        if (!writes(std::string_view(n).substr(1, n.size() - 1 - 4 - 6)))
            continue;
        // Only regular files are removed; a directory or link with a temporary-like name stays.
        struct stat sb;
        if (::fstatat(fd.fd, n.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sb.st_mode))
            continue;
        // An entry already gone is quiet. Other failures add their error to rc and the loop goes
        // on with the next name; count rises only for files actually removed.
        if (::unlinkat(fd.fd, n.c_str(), 0) != 0) {
            if (errno != ENOENT)
                rc |= kel_sys_error(st, KEL_LOC, (path + "/" + n).c_str(), "unlink()");
        } else if (count) {
            ++*count;
        }
    }
    return rc;
}

int kel_owned_renew_work_folder(const std::string &path, kel_el_estack *st)
{
    struct stat sb;
    // lstat does not follow a link, so a link at path is unlinked as itself. The results of both
    // removals are ignored, because the check below decides the outcome.
    if (::lstat(path.c_str(), &sb) == 0) {
        if (S_ISDIR(sb.st_mode))
            kel_rmdir(path.c_str(), st);
        else
            kel_unlink(path.c_str(), st);
    }
    // A directory still there after a partial removal counts as success, since the function
    // returns 1 only when no directory exists afterward.
    if (::lstat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode))
        return 0; // partly emptied: what stayed could not be removed
    if (::mkdir(path.c_str(), 0700) != 0)
        return kel_sys_error(st, KEL_LOC, path.c_str(), "mkdir()");
    return 0;
}

int kel_owned_remove_work_tree(const std::string &path, kel_el_estack *st)
{
    struct stat sb;
    // A missing tree is done. Any other lstat failure still goes on to kel_rmdir.
    if (::lstat(path.c_str(), &sb) != 0 && errno == ENOENT)
        return 0;
    if (kel_rmdir(path.c_str(), st)) {
        kel_err_push(st, -1, "%s: kel_rmdir() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int kel_owned_rename_free(const std::string &from, const std::string &to, kel_el_estack *st)
{
    // Pushes from, to, and the errno text, then gives 1; every failure path returns through it.
    auto failed = [&] {
        kel_err_push(st, -1, "%s: %s; %s; %s", KEL_LOC, from.c_str(), to.c_str(), kel_errno_text("rename()").c_str());
        return 1;
    };
    if (kel_io_fault("rename-dir", to))
        return failed();
    // RENAME_NOREPLACE makes the kernel refuse, with EEXIST, when anything already exists at to.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // These errno values mean the flag is not supported here. Any other failure, including
        // EEXIST, is final.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return failed();
        // Without the flag: the target is known to be free (the data
        // directory's lock keeps other runs out).
        struct stat sb;
        // Without the flag, anything at to, even a dangling link, makes the rename fail with
        // EEXIST.
        if (::lstat(to.c_str(), &sb) == 0) {
            errno = EEXIST;
            return failed();
        }
        if (::rename(from.c_str(), to.c_str()) != 0)
            return failed();
    }
    // Syncs to's folder so the rename persists; for "/x" the folder is "/".
    const size_t slash = to.rfind('/');
    return kel_fsync_dir(slash == std::string::npos || slash == 0 ? std::string("/") : to.substr(0, slash), st);
}

std::string kel_owned_found_aside_name(const std::string &root, const std::string &rel, std::string_view prefix,
                                       const std::function<bool(const std::string &)> &taken)
{
    const size_t slash = rel.rfind('/');
    // Keeps rel's folder with its slash, so rel "a/b" with prefix "p-" gives "a/p-b-" plus the
    // stamp.
    const std::string folder = slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
    const std::string stamp = folder + std::string(prefix) + rel.substr(folder.size()) + "-" + utcStamp();
    std::string aside = stamp;
    struct stat sb;
    // The first candidate has no number, then "-2", "-3" and so on. Each is checked on disk
    // without following links, and also against taken when it is set.
    for (int n = 2; ::lstat(joined(root, aside).c_str(), &sb) == 0 || (taken && taken(aside)); ++n)
        aside = stamp + "-" + std::to_string(n);
    return aside;
}

bool kel_owned_is_found_aside_name(std::string_view name, std::string_view of, std::string_view prefix)
{
    // The name must start with prefix, then of, then "-", with something after; an empty of never
    // matches.
    if (of.empty() || name.size() <= prefix.size() + of.size() + 1 || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size(), of.size()) != of || name[prefix.size() + of.size()] != '-')
        return false;
    const std::string_view rest = name.substr(prefix.size() + of.size() + 1);
    // "YYYYMMDD-HHMMSS", then "-<n>" from 2 on.
    constexpr std::string_view shape = "99999999-999999";
    if (rest.size() < shape.size())
        return false;
    // Each '9' in the shape must be a digit and the '-' must match, so the stamp is 15 characters
    // with a dash at index 8.
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '9' ? !(rest[i] >= '0' && rest[i] <= '9') : rest[i] != shape[i])
            return false;
    const std::string_view n = rest.substr(shape.size());
    if (n.empty())
        return true;
    // An optional suffix must be "-" and 2 or more, with no leading zero and at most nine digits.
    // So "-2" and "-10" pass, while "-1", "-0", "-01" and a bare "-" fail.
    if (n.size() < 2 || n.size() > 10 || n[0] != '-' || n[1] == '0' || (n.size() == 2 && n[1] == '1'))
        return false;
    for (char c : n.substr(1))
        if (c < '0' || c > '9')
            return false;
    return true;
}

int kel_owned_set_aside(const std::string &path, kel_owned_report *report, kel_el_estack *st)
{
    // Uses the same numbering as kel_owned_found_aside_name, but on the full path, so the aside
    // lies next to the record.
    const std::string stamp = path + "-" + utcStamp();
    std::string aside = stamp;
    struct stat sb;
    for (int n = 2; ::lstat(aside.c_str(), &sb) == 0; ++n)
        aside = stamp + "-" + std::to_string(n);
    if (kel_io_fault("rename") || ::rename(path.c_str(), aside.c_str()) != 0) {
        // A record already gone is not an error and nothing is reported.
        if (errno == ENOENT)
            return 0;
        return kel_sys_error(st, KEL_LOC, path.c_str(), "rename()");
    }
    // The report gets the new path so the user can find the set-aside record.
    if (report)
        report->add(aside, kel_owned_report::entry::why::record);
    return kel_fsync_dir(path.substr(0, path.rfind('/')), st);
}
