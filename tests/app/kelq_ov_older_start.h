// What the start of an older build of the program does to a data directory
// that a killed change left, for tests of data directories such a build
// has started on: the build before the run records named what a start moved
// aside, and before the keyring decided a change after the login. Its start
// settles the four run records by the identities they hold (a copied file
// or folder is not the one recorded, so it stays and the record is set
// aside), takes a record whose keyring check sum changed for a finished
// run, sets aside a record with a line it does not know, sweeps the
// program's temporaries, then logs in with the built-in password and opens
// the company of LAST_FKN/LAST_ZR, or else the last company in number order
// that has a period, writing LAST_FKN/LAST_ZR when they change. It writes
// no keyring (the data directories here hold one entry per number). A
// stand-in written from that build's code, so that no test builds it.
#pragma once

#include "app/kelq_ov_dirs.h"
#include "base/kel_atomic_file.h"
#include "base/kel_base64.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_hex.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_sha256.h"
#include "base/kel_string.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_user.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ov_test {

namespace older_start {

// Returns the lowercase hex SHA-256 of bytes. It is used both for the run record's end check sum
// and for comparing file contents. A failure is not reported, because the error stack is local and
// freed here.
inline std::string sha256Hex(const std::string &bytes)
{
    kel_el_estack *st = kel_err_new();
    kel_sha256_ptr sha(kel_sha256_new(st));
    unsigned char digest[KEL_SHA256_DIGESTSIZE] = {};
    if (sha && kel_sha256_update(sha.get(), bytes.data(), bytes.size()) == 0)
        kel_sha256_final(sha.get(), digest, nullptr);
    kel_err_free(st);
    return kel_hex_lower(digest, sizeof digest);
}

// Uses lstat, so a symlink or anything that is not a regular file yields nullopt, as does a
// missing file.
inline std::optional<std::string> fileBytes(const std::string &path)
{
    struct stat sb;
    if (::lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits on every tab and keeps empty fields. "a\t\tb" gives {"a", "", "b"}, and "" gives {""}, so
// element 0 always exists.
inline std::vector<std::string> tabFields(const std::string &line)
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

// A parsed run record. commit holds a digest and a file path. done is set by a "done" line. The
// vectors keep file order, which settle walks in reverse to undo steps.
struct Record {
    std::optional<std::pair<std::string, std::string>> commit; // digest, file
    bool done = false;
    struct Place {
        std::string staging, target;
        std::optional<kel_owned_id> id;
        // The manifest is present only when the place line carried an entry count.
        std::optional<kel_owned_manifest> manifest;
    };
    struct Aside {
        std::string staging, original;
        kel_owned_id id;
        kel_owned_manifest manifest;
    };
    struct Made {
        std::string dir;
        std::optional<kel_owned_id> id;
    };
    struct Move {
        std::string from, to;
        kel_owned_id id;
    };
    struct Replace {
        std::string file;
        // The mode is read as octal from the record. An absent old means the file had no earlier
        // content, so undoing removes it.
        mode_t mode = 0600;
        std::optional<std::string> old;
        std::optional<kel_owned_id> id;
    };
    std::vector<Place> places;
    std::vector<Aside> asides;
    std::vector<Made> mades;
    std::vector<Move> moves;
    std::vector<Replace> replaces;
};

// The lines that build knew; anything else (a start's "found" line) makes
// the record unreadable to it.
inline std::optional<Record> parse(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Every line must end in a newline; a trailing partial line makes the record unreadable.
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            return std::nullopt;
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (lines.size() < 2 || lines.front() != "kel-run-record 2")
        return std::nullopt;
    // The body is everything before the last line. For "kel-run-record 2\ndone\nend\tH\n", the
    // body is "kel-run-record 2\ndone\n", and H must equal its SHA-256.
    const std::string body = text.substr(0, text.size() - lines.back().size() - 1);
    if (lines.back() != "end\t" + sha256Hex(body))
        return std::nullopt;
    Record r;
    // Reads count entry lines after line i into m. Each must have eight fields starting with
    // "entry", with the name in field 1 and the identity from field 2. The bounds check keeps the
    // end line out of reach.
    auto entries = [&](size_t &i, const std::string &count, kel_owned_manifest *m) {
        const size_t n = static_cast<size_t>(kel_atoll(count.c_str()));
        for (size_t k = 0; k < n; ++k) {
            if (i + 2 >= lines.size())
                return false;
            const std::vector<std::string> e = tabFields(lines[++i]);
            const std::optional<kel_owned_id> id = e.size() == 8 && e[0] == "entry" ? kel_owned_id::parse(e, 2)
                                                                                   : std::nullopt;
            if (!id)
                return false;
            m->emplace(e[1], *id);
        }
        return true;
    };
    // Walks the lines between the header and the end line. Any line kind or field count not listed
    // below makes the whole record unreadable.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> f = tabFields(lines[i]);
        if (f[0] == "commit" && f.size() == 3) {
            r.commit.emplace(f[1], f[2]);
        } else if (f[0] == "made" && (f.size() == 2 || f.size() == 8)) {
            r.mades.push_back({f[1], f.size() == 8 ? kel_owned_id::parse(f, 2) : std::nullopt});
        } else if (f[0] == "place" && (f.size() == 3 || f.size() == 9 || f.size() == 10)) {
            // Three fields carry no identity. Ten fields add a manifest whose entry count is field
            // 9 and whose entries follow on the next lines.
            Record::Place p{f[1], f[2], f.size() > 3 ? kel_owned_id::parse(f, 3) : std::nullopt, std::nullopt};
            if (f.size() == 10) {
                kel_owned_manifest m;
                if (!entries(i, f[9], &m))
                    return std::nullopt;
                p.manifest = std::move(m);
            }
            r.places.push_back(std::move(p));
        } else if (f[0] == "note" && f.size() >= 2) {
        } else if (f[0] == "move" && f.size() == 9) {
            const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 3);
            if (!id)
                return std::nullopt;
            r.moves.push_back({f[1], f[2], *id});
        } else if (f[0] == "replace" && (f.size() == 4 || f.size() == 10)) {
            Record::Replace x{f[1], static_cast<mode_t>(std::stoul(f[2], nullptr, 8)), std::nullopt, std::nullopt};
            if (f[3] != "-") {
                if (f[3].rfind("b64:", 0) != 0)
                    return std::nullopt;
                // Old content is stored as base64 after a "b64:" prefix; "-" means none.
                x.old = kel_base64_decode(std::string_view(f[3]).substr(4));
                if (!x.old)
                    return std::nullopt;
            }
            if (f.size() == 10)
                x.id = kel_owned_id::parse(f, 4);
            r.replaces.push_back(std::move(x));
        } else if (f[0] == "done" && f.size() == 1) {
            r.done = true;
        } else if (f[0] == "aside" && f.size() == 10) {
            const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 3);
            if (!id)
                return std::nullopt;
            Record::Aside a{f[1], f[2], *id, {}};
            if (!entries(i, f[9], &a.manifest))
                return std::nullopt;
            r.asides.push_back(std::move(a));
        } else {
            return std::nullopt;
        }
    }
    return r;
}

inline bool present(const std::string &root, const std::string &rel)
{
    struct stat sb;
    return ::lstat((root + "/" + rel).c_str(), &sb) == 0;
}

// Settles the record name in root as that build did: true when it was
// removed or there was none, false when it was set aside.
inline bool settle(const std::string &root, const std::string &name, kel_el_estack *st)
{
    const std::string path = root + "/" + name;
    // No record file means nothing to settle.
    const std::optional<std::string> text = fileBytes(path);
    if (!text)
        return true;
    kel_owned_report left;
    const std::optional<Record> r = parse(*text);
    if (!r)
        return kel_owned_set_aside(path, &left, st), false;
    bool done = r->done;
    // A run with a commit counts as finished when the commit file's digest, or "-" when the file
    // is gone, no longer equals the recorded one. If the digest is still the recorded one, the run
    // is undone.
    if (!done && r->commit) {
        const std::optional<std::string> now = fileBytes(root + "/" + r->commit->second);
        done = (now ? sha256Hex(*now) : std::string("-")) != r->commit->first;
    } else if (!done && (!r->places.empty() || (r->moves.empty() && r->replaces.empty()))) {
        done = true;
        for (const Record::Place &p : r->places) {
            const std::optional<kel_owned_id> now = kel_owned_identify(root, p.target, false);
            done = done && p.manifest && now && kel_owned_same(*p.id, *now);
        }
    }
    // Marks a path that could not be matched to the record. Any such mark keeps the record set
    // aside.
    auto unproved = [&](const std::string &rel) { left.add(root + "/" + rel, kel_owned_report::entry::why::unproved); };
    if (!done) {
        // A missing file needs nothing, but any error other than ENOENT is marked. A file that
        // already holds the old content is left. A file whose identity differs from the recorded
        // one is marked rather than touched. Otherwise the file is removed, or rewritten
        // atomically with its old content and mode.
        auto putBack = [&](const Record::Replace &x) {
            const std::optional<kel_owned_id> now = kel_owned_identify(root, x.file, true);
            if (!now) {
                if (errno != ENOENT)
                    unproved(x.file);
                return;
            }
            if (x.old && now->kind == 'f' && now->sha256 == sha256Hex(*x.old))
                return;
            if (!x.id || !kel_owned_same(*x.id, *now))
                return unproved(x.file);
            if (!x.old)
                kel_owned_remove_file(root, x.file, *x.id, &left, st);
            else
                kel_write_file_atomic(root + "/" + x.file, *x.old, st, x.mode);
        };
        // The commit file is restored first. The other replaces follow newest first, so later
        // steps are undone before earlier ones.
        for (const Record::Replace &x : r->replaces)
            if (r->commit && x.file == r->commit->second)
                putBack(x);
        for (auto it = r->replaces.rbegin(); it != r->replaces.rend(); ++it)
            if (!(r->commit && it->file == r->commit->second))
                putBack(*it);
        // A move is reversed only when its target still has the recorded identity and the source
        // name is free. Otherwise it is marked.
        for (auto it = r->moves.rbegin(); it != r->moves.rend(); ++it) {
            if (!present(root, it->to))
                continue;
            const std::optional<kel_owned_id> now = kel_owned_identify(root, it->to, false);
            if (!now || !kel_owned_same(it->id, *now) || present(root, it->from))
                unproved(it->to);
            else
                kel_owned_rename_free(root + "/" + it->to, root + "/" + it->from, st);
        }
    }
    for (auto it = r->places.rbegin(); it != r->places.rend(); ++it) {
        // A staging path left behind is removed by identity, or marked pending when the record
        // gave none.
        if (present(root, it->staging)) {
            if (!it->id)
                left.add(root + "/" + it->staging, kel_owned_report::entry::why::pending);
            else
                kel_owned_remove_tree(root, it->staging, *it->id, it->manifest ? &*it->manifest : nullptr, &left, st);
        }
        // For an unfinished run, a target that was placed with a manifest is removed again.
        if (!done && it->manifest && present(root, it->target))
            kel_owned_remove_tree(root, it->target, *it->id, &*it->manifest, &left, st);
    }
    for (auto it = r->asides.rbegin(); it != r->asides.rend(); ++it) {
        if (!present(root, it->staging))
            continue;
        // A finished run no longer needs the set-aside copy. An unfinished one renames it back
        // when its identity matches and the original name is free.
        if (done) {
            kel_owned_remove_tree(root, it->staging, it->id, &it->manifest, &left, st);
            continue;
        }
        const std::optional<kel_owned_id> now = kel_owned_identify(root, it->staging, false);
        if (!now || !kel_owned_same(it->id, *now) || present(root, it->original))
            unproved(it->staging);
        else
            kel_owned_rename_free(root + "/" + it->staging, root + "/" + it->original, st);
    }
    // Directories made by an unfinished run are removed newest first.
    if (!done)
        for (auto it = r->mades.rbegin(); it != r->mades.rend(); ++it) {
            if (!present(root, it->dir))
                continue;
            if (!it->id)
                left.add(root + "/" + it->dir, kel_owned_report::entry::why::pending);
            else
                kel_owned_remove_dir(root, it->dir, *it->id, nullptr, st);
        }
    // The record is deleted only when nothing is left in the report.
    if (!left.empty())
        return kel_owned_set_aside(path, &left, st), false;
    ::unlink(path.c_str());
    return true;
}

} // namespace older_start

// The older build's start on the data directory home, closed right after:
// what it leaves of the records, the temporaries, LAST_FKN/LAST_ZR.
inline void olderBuildStart(const std::string &home)
{
    kel_el_estack *st = kel_err_new();
    // The four records are settled in this fixed order, and their results are not used.
    for (const char *name : {KEL_CHANGE_RECORD, KEL_RESTORE_RECORD, KEL_IMPORT_RECORD, KEL_DELETE_RECORD})
        older_start::settle(home, name, st);
    kel_remove_leftovers(home, st, nullptr, nullptr);

    const std::string userPath = kel_dd_path(home, KEL_DD_USER, KEL_DD_USER_FILE);
    // The user file is opened with the built-in password. Without it, its keyring key or the
    // keyring, the start stops with LAST_FKN/LAST_ZR untouched.
    std::unique_ptr<ov_xml_user> user = ov_xml_user_read(userPath, "xj", nullptr, st);
    std::unique_ptr<ov_xml_keyring> ring =
        user && user->KEYRING_KEY
            ? ov_xml_keyring_read(kel_dd_path(home, KEL_DD_USER, KEL_DD_KEYRING), user->KEYRING_KEY->c_str(), st)
            : nullptr;
    if (!ring) {
        kel_err_free(st);
        return;
    }
    // Looks through the company's periods from the last one kelq_ov_zrDirs returns. It takes the
    // first period that holds a regular firma file, sets zr and returns that file's path, or an
    // empty string when none qualifies.
    auto newest = [&](int fkn, std::string *zr) {
        const std::vector<std::string> periods = kelq_ov_zrDirs(home, fkn);
        for (auto it = periods.rbegin(); it != periods.rend(); ++it) {
            const std::string file = kel_dd_period(home, fkn, *it) + "/" + KEL_DD_FIRMA;
            struct stat sb;
            if (::stat(file.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) {
                *zr = *it;
                return file;
            }
        }
        return std::string();
    };
    std::string fkn, zr, file;
    if (user->LAST_FKN) {
        fkn = *user->LAST_FKN;
        if (user->LAST_ZR) {
            // LAST_ZR is read as a number and formatted to eight digits: "2015" becomes
            // "00002015".
            const std::string f = kelq_ov_firmaDir(home, static_cast<int>(kel_atoll(fkn.c_str()))) +
                                  kel_format("/%08lld/%s", kel_atoll(user->LAST_ZR->c_str()), KEL_DD_FIRMA);
            struct stat sb;
            if (::stat(f.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) {
                file = f;
                zr = kel_format("%08lld", kel_atoll(user->LAST_ZR->c_str()));
            }
        }
        // If the recorded period has no firma file, the company's newest period with one is used
        // instead.
        if (zr.empty())
            file = newest(static_cast<int>(kel_atoll(fkn.c_str())), &zr);
    }
    if (zr.empty())
        for (const std::string &f : kelq_ov_firmaDirs(home)) {
            std::string z;
            const std::string n = newest(static_cast<int>(kel_atoll(f.c_str())), &z);
            if (!n.empty())
                fkn = f, zr = z, file = n;
        }
    const ov_xml_key_firma *entry =
        fkn.empty() || file.empty() ? nullptr : ov_xml_keyring_find(ring.get(), static_cast<int>(kel_atoll(fkn.c_str())));
    // The user file is written only when the chosen company's firma file opens with its keyring
    // data key and the choice differs from what is stored. A missing data key is passed as an
    // empty string.
    if (entry && ov_xml_firma_read(file, entry->DATA_KEY.value_or("").c_str(), st) &&
        (user->LAST_FKN != fkn || user->LAST_ZR != zr)) {
        user->LAST_FKN = fkn;
        user->LAST_ZR = zr;
        ov_xml_user_write(user.get(), userPath, "xj", st);
    }
    kel_err_free(st);
}

} // namespace ov_test
