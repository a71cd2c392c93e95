// The record of a run that puts trees in place or takes them away, and
// settling what such a run left. The record is a short text, one entry a
// line, fields separated by tabs, paths relative to the root: "kel-run-record
// 2", then "commit <sha256|-|?> <file>", "made <dir> [<identity>]", "place
// <staging> <target> [<identity> [<n>]]" and "aside <staging> <original>
// <identity> <n>", each followed by n lines "entry <path in the tree>
// <identity>", "note <field>..." (the run's own words), "move <from> <to>
// <identity>" (a directory it renames), "replace <file> <mode> <- | b64:
// bytes before> [<identity of the new file>]", "done" once a run without a
// file to replace has decided, "found <aside> <from> <identity>" (what held
// the name from, about to be moved aside by a start that gives a folder its
// name back) and "end <SHA-256 of all lines before>"; an
// identity is kel_owned_id::text().
#include "base/kel_run_record.h"

#include "base/kel_atomic_file.h"
#include "base/kel_base64.h"
#include "base/kel_datadir.h"
#include "base/kel_hex.h"
#include "base/kel_owned.h"
#include "base/kel_sha256.h"
#include "base/kel_string.h"
#include "base/kel_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char RECORD_HEAD[] = "kel-run-record 2";
constexpr char RECORD_END[] = "end";
// Far more than any run names; a larger file is no record of ours.
constexpr off_t RECORD_MAX = 64 << 20;
constexpr std::string_view STAGING_PREFIX = ".new-";
constexpr size_t STAGING_RANDOM = 6;

struct rr_fd {
    int fd;
    ~rr_fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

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

std::string lastPart(const std::string &rel)
{
    const size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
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
    rr_fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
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

// The SHA-256 of text in hexadecimal: the record's last line holds that of
// all before it, so that a record changed anywhere reads as damaged rather
// than naming other things.
std::string textDigest(const std::string &text)
{
    kel_el_estack *scratch = kel_err_new();
    kel_sha256_ptr sha(kel_sha256_new(scratch));
    unsigned char digest[KEL_SHA256_DIGESTSIZE] = {};
    if (sha && kel_sha256_update(sha.get(), text.data(), text.size()) == 0)
        kel_sha256_final(sha.get(), digest, nullptr);
    kel_err_free(scratch);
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
    bool done = false;
    struct place {
        std::string staging, target;
        std::optional<kel_owned_id> id;
        std::optional<kel_owned_manifest> manifest;
    };
    std::vector<place> places;
    // A tree moved from original to staging, to go once the run is done and
    // to come back when it is not.
    struct aside {
        std::string staging, original;
        kel_owned_id id;
        kel_owned_manifest manifest;
    };
    std::vector<aside> asides;
    struct made {
        std::string dir;
        std::optional<kel_owned_id> id; // none: named before it was made
    };
    std::vector<made> mades;
    std::vector<std::string> note;
    // A directory the run renames from `from` to `to`.
    struct move {
        std::string from, to;
        kel_owned_id id;
    };
    std::vector<move> moves;
    // A file the run replaces: its bytes before (none: there was no file)
    // and, once taken, the identity of the new file.
    struct replace {
        std::string file;
        mode_t mode = 0600;
        std::optional<std::string> old;
        std::optional<kel_owned_id> id;
    };
    std::vector<replace> replaces;
    // What held the old name `from` of a folder the run renamed, as a start
    // found it there and was about to move it to `aside`.
    struct found {
        std::string aside, from;
        kel_owned_id id;
    };
    std::vector<found> founds;
};

// The table's name for what held a company's old name: "vorgefunden-".
std::string_view foundPrefix()
{
    return std::string_view(KEL_DD_FOUND, std::char_traits<char>::length(KEL_DD_FOUND) - 1);
}

// aside is the name a start gives what held from, where the table keeps
// such a thing: beside the companies, named after from's path below them
// ("spool/123456/20150103" as "vorgefunden-123456-20150103-<UTC>").
bool foundNameFor(const std::string &aside, const std::string &from)
{
    const kel_dd_row *row = kel_dd_find(aside);
    const std::string below = std::string(KEL_DD_SPOOL) + "/";
    if (!row || std::string_view(row->name) != KEL_DD_FOUND || parentOf(aside) != KEL_DD_SPOOL ||
        from.compare(0, below.size(), below) != 0)
        return false;
    std::string of = from.substr(below.size());
    std::replace(of.begin(), of.end(), '/', '-');
    return kel_owned_is_found_aside_name(lastPart(aside), of, foundPrefix());
}

constexpr std::string_view OLD_BYTES_MARK = "b64:";

// A file's permissions as the record keeps them: one to four octal digits.
std::optional<mode_t> modeOf(const std::string &text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    mode_t m = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return std::nullopt;
        m = m * 8 + static_cast<mode_t>(c - '0');
    }
    return m;
}

// The bytes a replace line keeps: "-" for no file, else "b64:" and the
// Base64 text exactly as kel_base64_encode gives it.
std::optional<std::optional<std::string>> oldBytesOf(const std::string &text)
{
    if (text == "-")
        return std::optional<std::string>();
    if (text.compare(0, OLD_BYTES_MARK.size(), OLD_BYTES_MARK) != 0)
        return std::nullopt;
    const std::string_view b64 = std::string_view(text).substr(OLD_BYTES_MARK.size());
    std::optional<std::string> bytes = kel_base64_decode(b64);
    if (!bytes || kel_base64_encode(bytes->data(), bytes->size()) != b64)
        return std::nullopt;
    return std::optional<std::string>(std::move(*bytes));
}

// Reads n "entry" lines after line i into m; false when they do not read
// as such.
bool parseEntries(const std::vector<std::string> &lines, size_t &i, const std::string &count, kel_owned_manifest *m)
{
    if (count.empty() || count.size() > 9 || !kel_str_isdigit(count))
        return false;
    const size_t n = static_cast<size_t>(std::strtoul(count.c_str(), nullptr, 10));
    if (n > lines.size() - 2 - i)
        return false;
    for (size_t k = 0; k < n; ++k) {
        const std::vector<std::string> e = fieldsOf(lines[++i]);
        if (e.size() != 8 || e[0] != "entry" || !soundRelative(e[1]))
            return false;
        const std::optional<kel_owned_id> id = kel_owned_id::parse(e, 2);
        if (!id || !m->emplace(e[1], *id).second)
            return false;
    }
    return true;
}

// What a record of one of the data directory's runs (runs: its bits of
// kel_dd_row::runs) may name: only what the table lets that run write, a
// file as a file row and a folder as a folder, tree or staging row. A
// record of no such run (runs 0) is not held to the table.
bool runMayName(unsigned runs, const std::string &rel, bool file)
{
    if (!runs)
        return true;
    const kel_dd_row *row = kel_dd_find(rel);
    return row && (row->runs & runs) && (row->kind == kel_dd_kind::file) == file;
}

// Whether every name of the record p is one its run may write, and its
// files' modes and old bytes are what that run could have recorded: plain
// permissions, and for the file that decides the run the bytes its check
// sum was taken of.
bool runNamesOnlyItsOwn(unsigned runs, const parsed &p)
{
    if (!runs)
        return true;
    if (p.commit && !runMayName(runs, p.commit->second, true))
        return false;
    for (const parsed::made &m : p.mades)
        if (!runMayName(runs, m.dir, false))
            return false;
    for (const parsed::place &pl : p.places)
        if (!runMayName(runs, pl.staging, false) || !runMayName(runs, pl.target, false))
            return false;
    for (const parsed::aside &a : p.asides)
        if (!runMayName(runs, a.staging, false) || !runMayName(runs, a.original, false))
            return false;
    for (const parsed::move &m : p.moves)
        if (!runMayName(runs, m.from, false) || !runMayName(runs, m.to, false))
            return false;
    for (const parsed::replace &r : p.replaces) {
        if (!runMayName(runs, r.file, true) || (r.mode & ~static_cast<mode_t>(0777)) != 0)
            return false;
        // Every run that writes the keyring keeps its check sum first: the
        // keyring decides it.
        const kel_dd_row *row = kel_dd_find(r.file);
        if (row && std::string_view(row->folder) == KEL_DD_USER && std::string_view(row->name) == KEL_DD_KEYRING &&
            !(p.commit && p.commit->second == r.file))
            return false;
        if (p.commit && r.file == p.commit->second &&
            (r.old ? textDigest(*r.old) : std::string("-")) != p.commit->first)
            return false;
    }
    return true;
}

// The record renames a folder back to name, or moves one aside from it.
bool namesFolder(const parsed &p, const std::string &name)
{
    return std::any_of(p.moves.begin(), p.moves.end(), [&](const parsed::move &m) { return m.from == name; }) ||
           std::any_of(p.asides.begin(), p.asides.end(), [&](const parsed::aside &a) { return a.original == name; });
}

std::optional<parsed> parseRecord(const std::string &text, unsigned runs = 0)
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
    if (lines.size() < 2 || lines.front() != RECORD_HEAD)
        return std::nullopt;
    const std::string sealLine = lines.back();
    const std::string body = text.substr(0, text.size() - sealLine.size() - 1);
    if (sealLine != std::string(RECORD_END) + "\t" + textDigest(body))
        return std::nullopt;
    parsed p;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> f = fieldsOf(lines[i]);
        if (f[0] == "commit" && f.size() == 3 && !p.commit && soundRelative(f[2]) && !f[1].empty()) {
            p.commit.emplace(f[1], f[2]);
        } else if (f[0] == "made" && (f.size() == 2 || f.size() == 8) && soundRelative(f[1])) {
            std::optional<kel_owned_id> id;
            if (f.size() == 8) {
                id = kel_owned_id::parse(f, 2);
                if (!id || id->kind != 'd')
                    return std::nullopt;
            }
            p.mades.push_back({f[1], id});
        } else if (f[0] == "place" && (f.size() == 3 || f.size() == 9 || f.size() == 10) && soundRelative(f[1]) &&
                   soundRelative(f[2]) && kel_run_record_is_staging_name(lastPart(f[1]))) {
            parsed::place pl{f[1], f[2], std::nullopt, std::nullopt};
            if (f.size() > 3) {
                pl.id = kel_owned_id::parse(f, 3);
                if (!pl.id || pl.id->kind != 'd')
                    return std::nullopt;
            }
            if (f.size() == 10) {
                kel_owned_manifest m;
                if (!parseEntries(lines, i, f[9], &m))
                    return std::nullopt;
                pl.manifest = std::move(m);
            }
            p.places.push_back(std::move(pl));
        } else if (f[0] == "note" && f.size() >= 2 && p.note.empty()) {
            p.note.assign(f.begin() + 1, f.end());
        } else if (f[0] == "move" && f.size() == 9 && soundRelative(f[1]) && soundRelative(f[2]) && f[1] != f[2] &&
                   parentOf(f[1]) == parentOf(f[2])) {
            const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 3);
            if (!id || id->kind != 'd')
                return std::nullopt;
            p.moves.push_back({f[1], f[2], *id});
        } else if (f[0] == "replace" && (f.size() == 4 || f.size() == 10) && soundRelative(f[1])) {
            const std::optional<mode_t> mode = modeOf(f[2]);
            std::optional<std::optional<std::string>> old = oldBytesOf(f[3]);
            if (!mode || !old)
                return std::nullopt;
            parsed::replace r{f[1], *mode, std::move(*old), std::nullopt};
            if (f.size() == 10) {
                r.id = kel_owned_id::parse(f, 4);
                // Only a file with the bytes the run wrote proves anything.
                if (!r.id || r.id->kind != 'f' || r.id->size < 0 || r.id->sha256 == "-")
                    return std::nullopt;
            }
            p.replaces.push_back(std::move(r));
        } else if (f[0] == "found" && f.size() == 9 && soundRelative(f[1]) && soundRelative(f[2]) &&
                   foundNameFor(f[1], f[2])) {
            const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 3);
            if (!id || (id->kind != 'd' && id->kind != 'f'))
                return std::nullopt;
            p.founds.push_back({f[1], f[2], *id});
        } else if (f[0] == "done" && f.size() == 1 && !p.done) {
            p.done = true;
        } else if (f[0] == "aside" && f.size() == 10 && soundRelative(f[1]) && soundRelative(f[2]) &&
                   kel_run_record_is_staging_name(lastPart(f[1])) && parentOf(f[1]) == parentOf(f[2]) &&
                   !kel_run_record_is_staging_name(lastPart(f[2]))) {
            const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 3);
            if (!id || id->kind != 'd')
                return std::nullopt;
            parsed::aside a{f[1], f[2], *id, {}};
            if (!parseEntries(lines, i, f[9], &a.manifest))
                return std::nullopt;
            p.asides.push_back(std::move(a));
        } else {
            return std::nullopt;
        }
    }
    // Only a changed commit file may tell that a tree moved aside is to go.
    if (!p.asides.empty() && !p.commit)
        return std::nullopt;
    // Only the name a folder the run renamed or moved aside is to have is
    // ever cleared.
    for (const parsed::found &f : p.founds)
        if (!namesFolder(p, f.from))
            return std::nullopt;
    if (!runNamesOnlyItsOwn(runs, p))
        return std::nullopt;
    return p;
}

// The record's text, nullopt (errno set) when it cannot be read, or is no
// regular file of a record's size.
std::optional<std::string> readRecord(const std::string &path)
{
    rr_fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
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

// Removes the record file and syncs its directory. 0, or 1 after pushing.
int unlinkRecord(const std::string &path, kel_el_estack *st)
{
    if (kel_io_fault("remove", path) || (::unlink(path.c_str()) != 0 && errno != ENOENT))
        return kel_sys_error(st, KEL_LOC, path.c_str(), "unlink()");
    return kel_fsync_dir(parentOf(path), st);
}

bool present(const std::string &root, const std::string &rel)
{
    struct stat sb;
    return ::lstat((root + "/" + rel).c_str(), &sb) == 0;
}

// Renames the directory from to to below root, never over anything at to,
// and syncs the folder (step "rename-dir"). 0, or 1 after pushing "%s: %s;
// %s; %s" (from, to, errno text of "rename()").
int runRecordRenameFree(const std::string &root, const std::string &from, const std::string &to, kel_el_estack *st)
{
    return kel_owned_rename_free(root + "/" + from, root + "/" + to, st);
}

// now holds exactly the bytes the run wrote into the file recorded, though
// it may be another file: a copy of the data directory (cp -a, rsync -a)
// keeps the bytes and changes every identity. Putting the old bytes back
// over them takes nothing that the record does not name.
bool sameBytes(const kel_owned_id &recorded, const kel_owned_id &now)
{
    return recorded.kind == 'f' && now.kind == 'f' && recorded.size >= 0 && recorded.sha256 != "-" &&
           recorded.size == now.size && recorded.sha256 == now.sha256;
}

// The file the run wrote for r (its recorded identity) still lies beside
// r's file under a temporary name of it, and not under that name too (a
// write that links before it unlinks gives it both for a moment): that
// name was never taken, what holds it now is another writer's.
bool ownTemporaryBeside(const std::string &root, const parsed::replace &r)
{
    if (!r.id)
        return false;
    const std::optional<kel_owned_id> there = kel_owned_identify(root, r.file, true);
    if (there && kel_owned_same(*r.id, *there))
        return false;
    const std::string folder = parentOf(r.file) == "/" ? std::string() : parentOf(r.file);
    const std::string prefix = "." + lastPart(r.file) + ".tmp";
    DIR *d = ::opendir((folder.empty() ? root : root + "/" + folder).c_str());
    if (!d)
        return false;
    bool found = false;
    while (const struct dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !kel_atomic_file_is_temp_name(name))
            continue;
        const std::optional<kel_owned_id> now =
            kel_owned_identify(root, folder.empty() ? name : folder + "/" + name, true);
        if (now && kel_owned_same(*r.id, *now)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// A file the run replaced gets its old bytes back (or goes, when the run
// made it) only while it is the very file the run wrote; one that holds
// its old bytes or is not there needs nothing, anything else stays and is
// reported. 0, or 1 after pushing (the record stays for the next try).
int settleReplace(const std::string &root, const parsed::replace &r, kel_owned_report *report, kel_el_estack *st)
{
    const std::optional<kel_owned_id> now = kel_owned_identify(root, r.file, true);
    if (!now) {
        if (errno != ENOENT && report)
            report->add(root + "/" + r.file, kel_owned_report::entry::why::unproved);
        return 0;
    }
    if (r.old && now->kind == 'f' && now->size == static_cast<long long>(r.old->size()) &&
        now->sha256 == textDigest(*r.old))
        return 0;
    if (!r.id || !(kel_owned_same(*r.id, *now) || sameBytes(*r.id, *now))) {
        if (report)
            report->add(root + "/" + r.file, kel_owned_report::entry::why::unproved);
        return 0;
    }
    if (!r.old)
        return kel_owned_remove_file(root, r.file, kel_owned_same(*r.id, *now) ? *r.id : *now, report, st);
    if (kel_write_file_atomic(root + "/" + r.file, *r.old, st, r.mode)) {
        kel_err_push(st, -1, "%s: kel_write_file_atomic() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

// A directory the run renamed goes back to its old name while it is still
// the directory renamed and nothing holds that name; in a copy of the data
// directory (copiedOk: the run's deciding file proves it not done) while
// it is a directory under the name the run gave it. Anything else stays,
// for the start that can read the keyring (kel_run_record_recover).
int settleMove(const std::string &root, const parsed::move &m, bool copiedOk, kel_owned_report *report,
               kel_el_estack *st)
{
    if (!present(root, m.to))
        return 0;
    const std::optional<kel_owned_id> now = kel_owned_identify(root, m.to, false);
    if (!now || now->kind != 'd' || (!copiedOk && !kel_owned_same(m.id, *now)) || present(root, m.from)) {
        if (report)
            report->add(root + "/" + m.to, kel_owned_report::entry::why::unproved);
        return 0;
    }
    return runRecordRenameFree(root, m.to, m.from, st);
}

// Takes back what the record names, through kel_owned.h: the run is done,
// or it is undone. 0, or 1 after pushing (a step that failed: the record
// stays for the next try).
int settle(const std::string &root, const parsed &record, bool done, kel_owned_report *report, int *removed,
           kel_el_estack *st)
{
    // Files were rewritten inside what was renamed and placed: they go back
    // first, newest first, then the directories. The file that decides the
    // run goes back before all others: a kill in the middle of an undo
    // must not leave a run that counts as done with some of it taken back.
    if (!done) {
        const parsed::replace *decider = nullptr;
        for (const parsed::replace &r : record.replaces)
            if (record.commit && r.file == record.commit->second)
                decider = &r;
        // A deciding file the run never put in place (it holds no identity
        // of the run's file, or the run's file still lies beside it) that
        // changed since is another writer's: it stays as that one left it.
        bool foreignDecider = decider && (!decider->id || ownTemporaryBeside(root, *decider));
        if (foreignDecider) {
            kel_el_estack *scratch = kel_err_new();
            foreignDecider = digestOf(root + "/" + decider->file, scratch) != record.commit->first;
            kel_err_free(scratch);
        }
        if (decider && !foreignDecider && settleReplace(root, *decider, report, st))
            return 1;
        for (auto it = record.replaces.rbegin(); it != record.replaces.rend(); ++it)
            if (&*it != decider && settleReplace(root, *it, report, st))
                return 1;
        // Only a deciding file that proves the run not done does so for a
        // folder of a copy; a run decided by its record alone renames back
        // only what is still the very folder.
        const bool provedUndone = record.commit && !record.done;
        for (auto it = record.moves.rbegin(); it != record.moves.rend(); ++it)
            if (settleMove(root, *it, provedUndone, report, st))
                return 1;
    }
    auto counted = [&](const std::string &rel, int rc) {
        if (rc == 0 && removed && !present(root, rel))
            ++*removed;
        return rc;
    };
    for (auto it = record.places.rbegin(); it != record.places.rend(); ++it) {
        const parsed::place &p = *it;
        if (present(root, p.staging)) {
            // A fresh staging name recorded before its tree was made
            // proves nothing of what holds it now: only an empty folder
            // there goes, which takes nothing from anyone; anything else
            // needs the identity the run took right after making it.
            if (!p.id) {
                if (counted(p.staging, kel_owned_remove_empty_staging(root, p.staging, report, st)))
                    return 1;
            } else if (counted(p.staging, kel_owned_remove_tree(root, p.staging, *p.id,
                                                                p.manifest ? &*p.manifest : nullptr, report, st))) {
                return 1;
            }
        }
        // A tree goes into place only after its manifest was recorded.
        if (!done && p.manifest && present(root, p.target) &&
            counted(p.target, kel_owned_remove_tree(root, p.target, *p.id, &*p.manifest, report, st)))
            return 1;
    }
    for (auto it = record.asides.rbegin(); it != record.asides.rend(); ++it) {
        const parsed::aside &a = *it;
        if (!present(root, a.staging))
            continue;
        if (done) {
            // Only what is still as it was when it was moved aside goes.
            if (counted(a.staging, kel_owned_remove_tree(root, a.staging, a.id, &a.manifest, report, st)))
                return 1;
            continue;
        }
        const std::optional<kel_owned_id> now = kel_owned_identify(root, a.staging, false);
        if (!now || !kel_owned_same(a.id, *now) || present(root, a.original)) {
            if (report)
                report->add(root + "/" + a.staging, kel_owned_report::entry::why::unproved);
            continue;
        }
        if (runRecordRenameFree(root, a.staging, a.original, st))
            return 1;
    }
    if (!done) {
        for (auto it = record.mades.rbegin(); it != record.mades.rend(); ++it) {
            if (!present(root, it->dir))
                continue;
            // As with a tree aside: a name alone proves nothing.
            if (!it->id) {
                if (report)
                    report->add(root + "/" + it->dir, kel_owned_report::entry::why::pending);
                continue;
            }
            if (counted(it->dir, kel_owned_remove_dir(root, it->dir, *it->id, nullptr, st)))
                return 1;
        }
    }
    return 0;
}

// Settles a parsed record and removes it, or sets it aside when anything
// it names stayed unproved.
// keep: what stayed is left for a later settling, the record in place.
int settleAndClose(const std::string &root, const std::string &path, const parsed &record, bool done,
                   kel_owned_report *report, int *removed, kel_el_estack *st, bool *whole = nullptr,
                   bool keep = false)
{
    kel_owned_report own;
    if (settle(root, record, done, &own, removed, st))
        return 1;
    if (whole)
        *whole = own.empty();
    if (!own.empty() && keep)
        return 0;
    if (!own.empty()) {
        if (report)
            report->append(own);
        return kel_owned_set_aside(path, report, st);
    }
    return unlinkRecord(path, st);
}

// Whether the run is done: its commit file differs from the bytes it
// had, or, without one, every target holds the tree the run placed there.
// A deciding file that the run rewrites itself and that changed while the
// run's own new file never took its name (the record holds no identity of
// it, or it still lies beside under its temporary name) was changed by
// another writer: the run is not done. Once that file is gone, a deciding
// file another writer replaced since counts as the run's end: what the run
// placed stays, and the start after the login holds the keyring against the
// folders (app/kelq_ov_files_settle). nullopt after pushing when the commit
// file cannot be read.
std::optional<bool> runDone(const std::string &root, const parsed &record, kel_el_estack *st)
{
    if (record.done)
        return true;
    if (record.commit) {
        const std::optional<std::string> now = digestOf(root + "/" + record.commit->second, st);
        if (!now)
            return std::nullopt;
        return *now != record.commit->first &&
               std::none_of(record.replaces.begin(), record.replaces.end(), [&](const parsed::replace &r) {
                   return r.file == record.commit->second && (!r.id || ownTemporaryBeside(root, r));
               });
    }
    // A run that only renames and rewrites has no tree to tell: only its
    // "done" line does.
    if (record.places.empty() && (!record.moves.empty() || !record.replaces.empty()))
        return false;
    bool done = true;
    for (const parsed::place &p : record.places) {
        const std::optional<kel_owned_id> now = kel_owned_identify(root, p.target, false);
        done = done && p.manifest && now && kel_owned_same(*p.id, *now);
    }
    return done;
}

// Nothing is there that settling the record would act on: it names no
// more than what is gone or is the user's now.
bool nothingToSettle(const std::string &root, const parsed &record, bool done)
{
    for (const parsed::place &p : record.places)
        if (present(root, p.staging) || (!done && p.manifest && present(root, p.target)))
            return false;
    for (const parsed::aside &a : record.asides)
        if (present(root, a.staging))
            return false;
    if (!done) {
        for (const parsed::made &m : record.mades)
            if (present(root, m.dir))
                return false;
        for (const parsed::move &m : record.moves)
            if (present(root, m.to))
                return false;
        for (const parsed::replace &r : record.replaces)
            if (r.id && present(root, r.file))
                return false;
    }
    return true;
}

// The record this run keeps in memory, read as a start would read it: a
// record it could not read back is not acted on.
std::optional<parsed> ownRecord(const std::string &text, const std::string &path, const char *loc, kel_el_estack *st)
{
    std::optional<parsed> record = parseRecord(text);
    if (!record)
        kel_err_push(st, -1, "%s: %s; unreadable run record", loc, path.c_str());
    return record;
}

// Settles a record read back as done or undone and tells how in settled
// (when given), with whatever a start before it moved aside and named in
// a found line that is still the very thing moved.
int settleParsed(const std::string &root, const std::string &path, const parsed &record, bool done, bool keep,
                 kel_el_estack *st, int *removed, kel_owned_report *report, kel_run_settled *settled)
{
    bool whole = true;
    if (settleAndClose(root, path, record, done, report, removed, st, &whole, keep))
        return 1;
    if (settled) {
        // Only what is the very thing moved is told of, whatever became of
        // the rest: a name alone proves nothing.
        for (const parsed::found &f : record.founds) {
            const std::optional<kel_owned_id> now = kel_owned_identify(root, f.aside, false);
            const std::pair<std::string, std::string> told{root + "/" + f.from, root + "/" + f.aside};
            if (now && kel_owned_same(f.id, *now) &&
                std::find(settled->found.begin(), settled->found.end(), told) == settled->found.end())
                settled->found.push_back(told);
        }
        settled->whole = whole;
        settled->kept = !whole && keep;
        settled->settled = true;
        settled->done = done;
        settled->note = record.note;
    }
    return 0;
}

} // namespace

std::string kel_run_record_staging_name(std::string_view base)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    std::string name = std::string(STAGING_PREFIX) + std::string(base) + "-";
    for (size_t i = 0; i < STAGING_RANDOM; ++i)
        name += alphabet[rd() % (sizeof alphabet - 1)];
    return name;
}

bool kel_run_record_is_staging_name(std::string_view name)
{
    if (name.size() < STAGING_PREFIX.size() + 2 + STAGING_RANDOM || name.substr(0, STAGING_PREFIX.size()) != STAGING_PREFIX ||
        name[name.size() - STAGING_RANDOM - 1] != '-')
        return false;
    for (char c : name.substr(name.size() - STAGING_RANDOM))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

kel_run_record::kel_run_record(std::string root, std::string name) : root_(std::move(root))
{
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    path_ = root_ + "/" + name;
}

kel_run_record::~kel_run_record()
{
    if (!written_)
        return;
    // Only a record with nothing left to settle goes: one whose run ended
    // without remove() or a successful undo() is all that still names what
    // the run made, and the next start settles it.
    kel_el_estack *scratch = kel_err_new();
    const std::optional<std::string> text = readRecord(path_);
    const std::optional<parsed> record = text ? parseRecord(*text) : std::nullopt;
    const std::optional<bool> done = record ? runDone(root_, *record, scratch) : std::nullopt;
    if (done && nothingToSettle(root_, *record, *done))
        remove(scratch);
    kel_err_free(scratch);
}

int kel_run_record::place(const std::string &staging, const std::string &target, kel_el_estack *st)
{
    tree t;
    if (!relativeTo(root_, staging, &t.staging, st) || !relativeTo(root_, target, &t.target, st))
        return 1;
    if (!kel_run_record_is_staging_name(lastPart(t.staging))) {
        kel_err_push(st, -1, "%s: %s; not a staging name", KEL_LOC, staging.c_str());
        return 1;
    }
    if (present(root_, t.staging)) {
        kel_err_push(st, -1, "%s: %s; already exists", KEL_LOC, staging.c_str());
        return 1;
    }
    trees_.push_back(std::move(t));
    return 0;
}

int kel_run_record::made(const std::string &dir, kel_el_estack *st)
{
    std::string rel;
    if (!relativeTo(root_, dir, &rel, st))
        return 1;
    const std::optional<kel_owned_id> id = kel_owned_identify(root_, rel, false);
    if (!id || id->kind != 'd')
        return kel_sys_error(st, KEL_LOC, dir.c_str(), "lstat()");
    const std::string line = "made\t" + rel + "\t" + id->text();
    const auto named = std::find(head_.begin(), head_.end(), "made\t" + rel);
    if (named != head_.end())
        *named = line;
    else
        head_.push_back(line);
    return 0;
}

int kel_run_record::willMake(const std::string &dir, kel_el_estack *st)
{
    std::string rel;
    if (!relativeTo(root_, dir, &rel, st))
        return 1;
    if (present(root_, rel)) {
        kel_err_push(st, -1, "%s: %s; already exists", KEL_LOC, dir.c_str());
        return 1;
    }
    head_.push_back("made\t" + rel);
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
    head_.push_back("commit\t" + *digest + "\t" + rel);
    return 0;
}

int kel_run_record::aside(const std::string &original, const std::string &staging, kel_el_estack *st)
{
    std::string from, to;
    if (!relativeTo(root_, original, &from, st) || !relativeTo(root_, staging, &to, st))
        return 1;
    if (!kel_run_record_is_staging_name(lastPart(to)) || parentOf(to) != parentOf(from) ||
        kel_run_record_is_staging_name(lastPart(from))) {
        kel_err_push(st, -1, "%s: %s; not a staging name beside %s", KEL_LOC, staging.c_str(), original.c_str());
        return 1;
    }
    if (present(root_, to)) {
        kel_err_push(st, -1, "%s: %s; already exists", KEL_LOC, staging.c_str());
        return 1;
    }
    const std::optional<kel_owned_id> id = kel_owned_identify(root_, from, false);
    if (!id || id->kind != 'd')
        return kel_sys_error(st, KEL_LOC, original.c_str(), "lstat()");
    kel_owned_manifest m;
    if (kel_owned_take_manifest(root_, from, &m, st)) {
        kel_err_push(st, -1, "%s: kel_owned_take_manifest() fails", KEL_LOC);
        return 1;
    }
    std::string text = "aside\t" + to + "\t" + from + "\t" + id->text() + "\t" + std::to_string(m.size()) + "\n";
    for (const auto &[rel, eid] : m) {
        if (!soundRelative(rel)) {
            kel_err_push(st, -1, "%s: %s/%s; cannot be recorded", KEL_LOC, original.c_str(), rel.c_str());
            return 1;
        }
        text += "entry\t" + rel + "\t" + eid.text() + "\n";
    }
    asides_.push_back(std::move(text));
    moves_.emplace_back(std::move(from), std::move(to));
    return 0;
}

int kel_run_record::moveAside(kel_el_estack *st)
{
    if (!written_) {
        kel_err_push(st, -1, "%s: %s; not written", KEL_LOC, path_.c_str());
        return 1;
    }
    for (const auto &[from, to] : moves_)
        if (runRecordRenameFree(root_, from, to, st))
            return 1;
    return 0;
}

int kel_run_record::decide(kel_el_estack *st)
{
    decided_ = true;
    if (write(st)) {
        decided_ = false;
        return 1;
    }
    return 0;
}

int kel_run_record::complete(kel_owned_report *report, kel_el_estack *st)
{
    const std::optional<parsed> record = ownRecord(text(), path_, KEL_LOC, st);
    if (!record)
        return 1;
    if (!written_)
        return 0;
    const std::optional<bool> done = runDone(root_, *record, st);
    if (!done)
        return 1;
    if (!*done) {
        kel_err_push(st, -1, "%s: %s; the run is not done", KEL_LOC, path_.c_str());
        return 1;
    }
    if (settleAndClose(root_, path_, *record, true, report, nullptr, st))
        return 1;
    written_ = false;
    writtenText_.clear();
    return 0;
}

int kel_run_record::taken(kel_el_estack *st)
{
    for (tree &t : trees_) {
        const std::optional<kel_owned_id> id = kel_owned_identify(root_, t.staging, false);
        if (!id || id->kind != 'd')
            return kel_sys_error(st, KEL_LOC, (root_ + "/" + t.staging).c_str(), "lstat()");
        t.id = id->text();
    }
    return 0;
}

int kel_run_record::taken(const std::string &staging, kel_el_estack *st)
{
    std::string rel;
    if (!relativeTo(root_, staging, &rel, st))
        return 1;
    for (tree &t : trees_) {
        if (t.staging != rel)
            continue;
        const std::optional<kel_owned_id> id = kel_owned_identify(root_, t.staging, false);
        if (!id || id->kind != 'd')
            return kel_sys_error(st, KEL_LOC, staging.c_str(), "lstat()");
        t.id = id->text();
        return 0;
    }
    kel_err_push(st, -1, "%s: %s; not a recorded staging tree", KEL_LOC, staging.c_str());
    return 1;
}

int kel_run_record::seal(kel_el_estack *st)
{
    for (tree &t : trees_) {
        kel_owned_manifest m;
        if (kel_owned_take_manifest(root_, t.staging, &m, st)) {
            kel_err_push(st, -1, "%s: kel_owned_take_manifest() fails", KEL_LOC);
            return 1;
        }
        t.entries.clear();
        for (const auto &[rel, id] : m) {
            if (!soundRelative(rel)) {
                kel_err_push(st, -1, "%s: %s/%s; cannot be recorded", KEL_LOC, t.staging.c_str(), rel.c_str());
                return 1;
            }
            t.entries.push_back("entry\t" + rel + "\t" + id.text());
        }
        t.sealed = true;
    }
    return 0;
}

int kel_run_record::note(std::vector<std::string> fields, kel_el_estack *st)
{
    for (const std::string &f : fields) {
        if (f.empty() || f.find_first_of(std::string_view("\t\n\0", 3)) != std::string::npos) {
            kel_err_push(st, -1, "%s: %s; a note field holds a tab, line feed or NUL", KEL_LOC, path_.c_str());
            return 1;
        }
    }
    note_ = std::move(fields);
    return 0;
}

int kel_run_record::move(const std::string &from, const std::string &to, kel_el_estack *st)
{
    renamed r;
    if (!relativeTo(root_, from, &r.from, st) || !relativeTo(root_, to, &r.to, st))
        return 1;
    // A new name in the same folder: renaming back never needs a folder
    // that may have gone.
    if (parentOf(r.from) != parentOf(r.to) || r.from == r.to) {
        kel_err_push(st, -1, "%s: %s; not a new name beside %s", KEL_LOC, to.c_str(), from.c_str());
        return 1;
    }
    if (present(root_, r.to)) {
        kel_err_push(st, -1, "%s: %s; already exists", KEL_LOC, to.c_str());
        return 1;
    }
    const std::optional<kel_owned_id> id = kel_owned_identify(root_, r.from, false);
    if (!id || id->kind != 'd')
        return kel_sys_error(st, KEL_LOC, from.c_str(), "lstat()");
    r.id = id->text();
    renames_.push_back(std::move(r));
    return 0;
}

int kel_run_record::moveNow(kel_el_estack *st)
{
    if (!written_) {
        kel_err_push(st, -1, "%s: %s; not written", KEL_LOC, path_.c_str());
        return 1;
    }
    for (const renamed &r : renames_)
        if (runRecordRenameFree(root_, r.from, r.to, st))
            return 1;
    return 0;
}

int kel_run_record::replace(const std::string &file, kel_el_estack *st)
{
    rewritten r;
    if (!relativeTo(root_, file, &r.file, st))
        return 1;
    rr_fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    if (in.fd < 0 && errno != ENOENT)
        return kel_sys_error(st, KEL_LOC, file.c_str(), "open()");
    if (in.fd >= 0) {
        struct stat sb;
        if (::fstat(in.fd, &sb) != 0)
            return kel_sys_error(st, KEL_LOC, file.c_str(), "fstat()");
        if (!S_ISREG(sb.st_mode)) {
            errno = EINVAL;
            return kel_sys_error(st, KEL_LOC, file.c_str(), "open()");
        }
        r.had = true;
        r.mode = sb.st_mode & 07777;
        char buf[16384];
        for (;;) {
            const ssize_t n = kel_read(in.fd, buf, sizeof buf);
            if (n < 0)
                return kel_sys_error(st, KEL_LOC, file.c_str(), "read()");
            if (n == 0)
                break;
            r.old.append(buf, static_cast<size_t>(n));
        }
    }
    rewrites_.push_back(std::move(r));
    return 0;
}

int kel_run_record::rewrite(const std::string &file, const std::function<int(const kel_atomic_before_rename &)> &write,
                            kel_el_estack *st)
{
    std::string rel;
    if (!relativeTo(root_, file, &rel, st))
        return 1;
    auto it = std::find_if(rewrites_.begin(), rewrites_.end(), [&](const rewritten &r) { return r.file == rel; });
    if (it == rewrites_.end()) {
        if (replace(file, st))
            return 1;
        it = rewrites_.end() - 1;
    }
    const size_t at = static_cast<size_t>(it - rewrites_.begin());
    // The old bytes are on disk before anything changes.
    if (text() != writtenText_ && this->write(st))
        return 1;
    return write([this, at, st](const std::string &temp) {
        std::string tempRel;
        if (!relativeTo(root_, temp, &tempRel, st))
            return 1;
        const std::optional<kel_owned_id> id = kel_owned_identify(root_, tempRel, true);
        if (!id || id->kind != 'f')
            return kel_sys_error(st, KEL_LOC, temp.c_str(), "lstat()");
        rewrites_[at].id = id->text();
        return this->write(st);
    });
}

std::string kel_run_record::text() const
{
    std::string text = std::string(RECORD_HEAD) + "\n";
    for (const std::string &line : head_)
        text += line + "\n";
    if (!note_.empty()) {
        text += "note";
        for (const std::string &f : note_)
            text += "\t" + f;
        text += "\n";
    }
    for (const tree &t : trees_) {
        text += "place\t" + t.staging + "\t" + t.target;
        if (!t.id.empty())
            text += "\t" + t.id;
        if (t.sealed)
            text += "\t" + std::to_string(t.entries.size());
        text += "\n";
        if (t.sealed)
            for (const std::string &e : t.entries)
                text += e + "\n";
    }
    for (const std::string &line : asides_)
        text += line;
    for (const renamed &r : renames_)
        text += "move\t" + r.from + "\t" + r.to + "\t" + r.id + "\n";
    for (const rewritten &r : rewrites_) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(r.mode & 07777));
        text += "replace\t" + r.file + "\t" + mode + "\t" +
                (r.had ? std::string(OLD_BYTES_MARK) + kel_base64_encode(r.old.data(), r.old.size()) : std::string("-"));
        if (!r.id.empty())
            text += "\t" + r.id;
        text += "\n";
    }
    if (decided_)
        text += "done\n";
    return text + RECORD_END + "\t" + textDigest(text) + "\n";
}

int kel_run_record::write(kel_el_estack *st)
{
    const bool hasCommit =
        std::any_of(head_.begin(), head_.end(), [](const std::string &l) { return l.rfind("commit\t", 0) == 0; });
    if (!asides_.empty() && !hasCommit) {
        kel_err_push(st, -1, "%s: %s; trees moved aside need a commit file", KEL_LOC, path_.c_str());
        return 1;
    }
    const std::string now = text();
    if (kel_write_file_atomic(path_, now, st, 0600)) {
        kel_err_push(st, -1, "%s: kel_write_file_atomic() fails", KEL_LOC);
        return 1;
    }
    written_ = true;
    writtenText_ = now;
    return 0;
}

int kel_run_record::remove(kel_el_estack *st)
{
    if (!written_)
        return 0;
    if (unlinkRecord(path_, st))
        return 1;
    written_ = false;
    writtenText_.clear();
    return 0;
}

int kel_run_record::undo(kel_owned_report *report, kel_el_estack *st)
{
    const std::optional<parsed> record = ownRecord(text(), path_, KEL_LOC, st);
    if (!record)
        return 1;
    // Only what a written record named can have been made.
    if (!written_)
        return 0;
    if (settleAndClose(root_, path_, *record, false, report, nullptr, st))
        return 1;
    written_ = false;
    writtenText_.clear();
    return 0;
}

int kel_run_record_recover(const std::string &root, const std::string &name, kel_el_estack *st, int *removed,
                           kel_owned_report *report, kel_run_settled *settled, bool keep)
{
    if (settled)
        *settled = kel_run_settled();
    if (removed)
        *removed = 0;
    const std::string path = root + "/" + name;
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0)
        return errno == ENOENT ? 0 : kel_sys_error(st, KEL_LOC, path.c_str(), "lstat()");
    // A record of one of the data directory's runs names only what the
    // table lets that run write.
    const kel_dd_row *own = kel_dd_find(name);
    const unsigned runs = own && (own->start & KEL_DD_SETTLED) ? own->runs : 0;
    const std::optional<std::string> text = readRecord(path);
    const std::optional<parsed> record = text ? parseRecord(*text, runs) : std::nullopt;
    if (!record) {
        // Set aside, never acted on: nothing it names can be proved the
        // run's, and the user learns where it is. That is all there is to
        // do with it, so the run that found it goes on. Something else
        // than a file under its name is nothing of a run's: it stays, and
        // stands in the way of the next record.
        if (S_ISREG(sb.st_mode) && report) {
            if (kel_owned_set_aside(path, report, st) == 0)
                return 0;
        } else if (S_ISREG(sb.st_mode)) {
            // Nobody to tell: it stays for the start that tells the user.
        } else if (report) {
            report->add(path, kel_owned_report::entry::why::blocking);
        }
        kel_err_push(st, -1, "%s: %s; unreadable run record", KEL_LOC, path.c_str());
        return 1;
    }
    const std::optional<bool> done = runDone(root, *record, st);
    if (!done)
        return 1;
    return settleParsed(root, path, *record, *done, keep, st, removed, report, settled);
}

int kel_run_record_found(const std::string &root, const std::string &name, const std::vector<std::string> &note,
                         const std::string &folder, const std::string &from, const std::string &aside,
                         kel_el_estack *st)
{
    const std::string path = root + "/" + name;
    std::string rel, asideRel, folderRel;
    if (!relativeTo(root, from, &rel, st) || !relativeTo(root, aside, &asideRel, st) ||
        !relativeTo(root, folder, &folderRel, st))
        return 1;
    const std::optional<kel_owned_id> id = kel_owned_identify(root, rel, false);
    const std::optional<kel_owned_id> folderId = kel_owned_identify(root, folderRel, false);
    if (!id || !folderId)
        return kel_sys_error(st, KEL_LOC, (id ? folder : from).c_str(), "lstat()");
    if (!foundNameFor(asideRel, rel)) {
        kel_err_push(st, -1, "%s: %s; not a name for what held %s", KEL_LOC, aside.c_str(), from.c_str());
        return 1;
    }
    const std::string line = "found\t" + asideRel + "\t" + rel + "\t" + id->text() + "\n";
    std::string body;
    if (present(root, name)) {
        // Into the record that is there, kept for this very settling, when
        // it names the folder: its last line is the seal of all before it.
        const std::optional<std::string> text = readRecord(path);
        const std::optional<parsed> record = text ? parseRecord(*text) : std::nullopt;
        if (!record || !namesFolder(*record, rel)) {
            kel_err_push(st, -1, "%s: %s; a run record that does not give %s back", KEL_LOC, path.c_str(),
                         from.c_str());
            return 1;
        }
        body = text->substr(0, text->rfind('\n', text->size() - 2) + 1) + line;
    } else {
        // A record of its own that is done: the folder keeps the name it
        // gets, and whoever settles the record names what went aside.
        kel_run_record fresh(root, name);
        if (fresh.note(note, st))
            return 1;
        fresh.renames_.push_back({rel, folderRel, folderId->text()});
        fresh.decided_ = true;
        const std::string text = fresh.text();
        body = text.substr(0, text.rfind('\n', text.size() - 2) + 1) + line;
    }
    if (kel_write_file_atomic(path, body + RECORD_END + "\t" + textDigest(body) + "\n", st, 0600)) {
        kel_err_push(st, -1, "%s: kel_write_file_atomic() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

std::vector<std::pair<std::string, std::string>> kel_run_record_asides(const std::string &root, const std::string &name)
{
    std::vector<std::pair<std::string, std::string>> out;
    const kel_dd_row *own = kel_dd_find(name);
    const std::optional<std::string> text = readRecord(root + "/" + name);
    const std::optional<parsed> record =
        text ? parseRecord(*text, own && (own->start & KEL_DD_SETTLED) ? own->runs : 0) : std::nullopt;
    if (record)
        for (const parsed::aside &a : record->asides)
            out.emplace_back(a.staging, a.original);
    return out;
}

std::optional<std::vector<std::string>> kel_run_record_note(const std::string &root, const std::string &name)
{
    const kel_dd_row *own = kel_dd_find(name);
    const std::optional<std::string> text = readRecord(root + "/" + name);
    const std::optional<parsed> record =
        text ? parseRecord(*text, own && (own->start & KEL_DD_SETTLED) ? own->runs : 0) : std::nullopt;
    if (!record)
        return std::nullopt;
    return record->note;
}
