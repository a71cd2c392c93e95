// The update record: its names, its text, and the finishing or undoing of
// what it names. Every path is tested with lstat: a link is a name in its
// directory, never a way into another one.
#include "base/kel_update_record.h"

#include "base/kel_atomic_file.h"
#include "base/kel_owned.h"
#include "base/kel_system.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kHeader = "ov_update record 1";

bool exists(const std::string &path)
{
    struct stat sb;
    return ::lstat(path.c_str(), &sb) == 0;
}

std::string recordPath(const std::string &home)
{
    return home + "/" + OV_UPDATE_RECORD_NAME;
}

bool inRecord(const ovUpdateRecord &r, const std::string &path)
{
    for (const ovUpdateRecord::File &f : r.files) {
        if (f.target == path || f.backup == path ||
            std::find(f.downloads.begin(), f.downloads.end(), path) != f.downloads.end())
            return true;
    }
    return false;
}

// A name below home that the record may hold: relative, without empty,
// "." or ".." parts and without control characters.
bool relativeOk(const std::string &rel)
{
    if (rel.empty() || rel.front() == '/' || rel.back() == '/')
        return false;
    for (unsigned char c : rel)
        if (c < 0x20 || c == 0x7f)
            return false;
    size_t at = 0;
    for (;;) {
        const size_t slash = rel.find('/', at);
        const std::string part = rel.substr(at, slash == rel.npos ? rel.npos : slash - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == rel.npos)
            return true;
        at = slash + 1;
    }
}

// What an install may name below its home (rel, relativeOk): in the data
// directory what its table lets the update write (the names kept beside a
// target are in the target's folder); in the program's, anything.
bool mayName(ovUpdateHome side, const std::string &rel)
{
    return side == ovUpdateHome::program || kel_dd_update_may_write(rel);
}

// path relative to home, or empty when it does not lie below home.
std::string homeRelative(const std::string &home, const std::string &path)
{
    if (path.size() <= home.size() + 1 || path.compare(0, home.size(), home) != 0 || path[home.size()] != '/')
        return {};
    const std::string rel = path.substr(home.size() + 1);
    return relativeOk(rel) ? rel : std::string();
}

const char *opName(ovUpdateRecord::Op op)
{
    switch (op) {
    case ovUpdateRecord::Op::Add:
        return "add";
    case ovUpdateRecord::Op::Replace:
        return "replace";
    case ovUpdateRecord::Op::Remove:
        return "remove";
    }
    return "add";
}

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == line.npos ? line.npos : tab - at));
        if (tab == line.npos)
            return out;
        at = tab + 1;
    }
}

// Home-relative name of an absolute path the record holds.
std::string relOf(const std::string &home, const std::string &path)
{
    return path.substr(home.size() + 1);
}

const kel_owned_id *proofOf(const ovUpdateRecord &r, const std::string &path)
{
    const auto it = r.proofs.find(path);
    return it == r.proofs.end() ? nullptr : &it->second;
}

// A name the record gave without a proof. The install's names are the
// plain names beside its targets, which a user may well have taken, so the
// name alone proves nothing, not even of an empty folder or file: it stays,
// and the user is told of it.
void leavePending(const std::string &path, kel_owned_report *report)
{
    if (exists(path) && report)
        report->add(path, kel_owned_report::entry::why::pending);
}

// A name the install made goes by its proof only.
int dropMade(const std::string &home, const ovUpdateRecord &r, const std::string &path, kel_owned_report *report,
             kel_el_estack *st)
{
    if (const kel_owned_id *id = proofOf(r, path))
        return kel_owned_remove_file(home, relOf(home, path), *id, report, st);
    leavePending(path, report);
    return 0;
}

// The kept previous file at backup, still the one recorded: a second name
// of the very file. (A copy, which kel_keep_backup makes where the file
// system has no links, is another file: it stays and is reported.)
bool keptHolds(const std::string &home, const ovUpdateRecord &r, const std::string &backup)
{
    const kel_owned_id *id = proofOf(r, backup);
    const std::optional<kel_owned_id> now = kel_owned_identify(home, relOf(home, backup), true);
    return id && now && kel_owned_same(*id, *now);
}

int putBack(const std::string &home, const ovUpdateRecord &r, const ovUpdateRecord::File &f,
            kel_owned_report *report, kel_el_estack *st)
{
    if (!exists(f.backup))
        return 0; // never kept: the target was never touched
    if (!proofOf(r, f.backup)) {
        leavePending(f.backup, report);
        return 0;
    }
    if (!keptHolds(home, r, f.backup)) {
        if (report)
            report->add(f.backup, kel_owned_report::entry::why::unproved);
        return 0;
    }
    const std::optional<kel_owned_id> kept = kel_owned_identify(home, relOf(home, f.backup), false);
    const std::optional<kel_owned_id> now = kel_owned_identify(home, relOf(home, f.target), true);
    if (now && kept && now->dev == kept->dev && now->ino == kept->ino) {
        // The backup is a second name of the target's own file: the
        // install never got to replace it.
        return kel_owned_remove_file(home, relOf(home, f.backup), *proofOf(r, f.backup), report, st);
    }
    const kel_owned_id *fresh = proofOf(r, f.target);
    if (now && !(fresh && kel_owned_same(*fresh, *now))) {
        // Something else than the install's file holds the target now.
        if (report)
            report->add(f.target, kel_owned_report::entry::why::unproved);
        return 0;
    }
    if (kel_io_fault("rename") || ::rename(f.backup.c_str(), f.target.c_str()) != 0) {
        const int err = errno;
        kel_err_push(st, -1, "%s: %s; %s; %s", KEL_LOC, f.backup.c_str(), f.target.c_str(),
                     kel_win_error_text("rename()", err).c_str());
        return 1;
    }
    // Put back only once synced: the record goes after this, and a put-back
    // that a power cut took back would leave the install's file with
    // nothing naming it.
    return kel_fsync_dir(f.target.substr(0, f.target.rfind('/')), st);
}

int undo(const std::string &home, const ovUpdateRecord &r, kel_owned_report *report, kel_el_estack *st)
{
    int rc = 0;
    for (auto f = r.files.rbegin(); f != r.files.rend(); ++f) {
        switch (f->op) {
        case ovUpdateRecord::Op::Replace:
        case ovUpdateRecord::Op::Remove:
            rc |= putBack(home, r, *f, report, st);
            break;
        case ovUpdateRecord::Op::Add:
            // Only the install's new file goes; without its proof the
            // install never put it there.
            if (const kel_owned_id *fresh = proofOf(r, f->target))
                rc |= kel_owned_remove_file(home, relOf(home, f->target), *fresh, report, st);
            else if (exists(f->target) && report)
                // The install found nothing there and never recorded a
                // file of its own: what is there now is not provably its.
                report->add(f->target, kel_owned_report::entry::why::pending);
            break;
        }
        for (const std::string &d : f->downloads)
            rc |= dropMade(home, r, d, report, st);
    }
    return rc;
}

int finish(const std::string &home, const ovUpdateRecord &r, kel_owned_report *report, kel_el_estack *st)
{
    int rc = 0;
    for (const ovUpdateRecord::File &f : r.files) {
        if (!f.backup.empty() && exists(f.backup)) {
            if (const kel_owned_id *kept = proofOf(r, f.backup)) {
                rc |= kel_owned_remove_file(home, relOf(home, f.backup), *kept, report, st);
            } else {
                leavePending(f.backup, report);
            }
        }
        for (const std::string &d : f.downloads)
            rc |= dropMade(home, r, d, report, st);
    }
    return rc;
}

enum class ovUpdateFileNow { fresh, untouched, other };

// Where one file of an install stands now. The install records the new
// file (and the previous one it keeps) by identity before it renames
// anything: a file without that proof was never changed.
ovUpdateFileNow updateFileNow(const std::string &home, const ovUpdateRecord &r, const ovUpdateRecord::File &f)
{
    const kel_owned_id *kept = f.backup.empty() ? nullptr : proofOf(r, f.backup);
    const kel_owned_id *fresh = proofOf(r, f.target);
    if (f.op == ovUpdateRecord::Op::Remove ? !kept : !fresh)
        return ovUpdateFileNow::untouched;
    errno = 0;
    const std::optional<kel_owned_id> now = kel_owned_identify(home, relOf(home, f.target), true);
    const bool gone = !now && errno == ENOENT;
    if (f.op == ovUpdateRecord::Op::Remove)
        return gone                                 ? ovUpdateFileNow::fresh
               : now && kel_owned_same(*kept, *now) ? ovUpdateFileNow::untouched
                                                    : ovUpdateFileNow::other;
    if (now && kel_owned_same(*fresh, *now))
        return ovUpdateFileNow::fresh;
    if (f.op == ovUpdateRecord::Op::Add)
        return gone ? ovUpdateFileNow::untouched : ovUpdateFileNow::other;
    return now && kept && kel_owned_same(*kept, *now) ? ovUpdateFileNow::untouched : ovUpdateFileNow::other;
}

// The directories the install made go when they are empty and still the
// ones it made; one that holds anything, installed or not, stays, and so
// does one the record names without its proof.
int removeEmptyDirs(const std::string &home, const ovUpdateRecord &r, kel_owned_report *report, kel_el_estack *st)
{
    int rc = 0;
    for (auto d = r.dirs.rbegin(); d != r.dirs.rend(); ++d) {
        const kel_owned_id *id = proofOf(r, *d);
        if (!exists(*d))
            continue;
        if (id)
            rc |= kel_owned_remove_dir(home, relOf(home, *d), *id, report, st);
        else
            leavePending(*d, report);
    }
    return rc;
}

// The temporaries of a write of path (the record, an unpacked download, a
// copied backup) that ended before its rename: the safe-write path names
// them "." + path's name + ".tmp" + six characters, beside path. Only the
// temporaries of names the install owns are looked for.
void removeTemporariesOf(const std::string &home, const std::string &path, kel_el_estack *st)
{
    const size_t slash = path.rfind('/');
    const std::string dir = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const std::string rel = dir == home ? std::string(".") : relOf(home, dir);
    kel_owned_remove_temporaries(home, rel, [&name](std::string_view target) { return target == name; }, nullptr,
                                 st);
}

void removeTemporaries(const std::string &home, const ovUpdateRecord &r, kel_el_estack *st)
{
    for (const ovUpdateRecord::File &f : r.files) {
        if (!f.backup.empty())
            removeTemporariesOf(home, f.backup, st);
        for (const std::string &d : f.downloads)
            removeTemporariesOf(home, d, st);
    }
}

} // namespace

const ovUpdateRecord::File *ov_updateRecordPlan(ovUpdateRecord &r, const std::string &home, ovUpdateHome side,
                                                const std::string &target, bool compressed, bool remove,
                                                kel_el_estack *st)
{
    const std::string rel = homeRelative(home, target);
    if (rel.empty()) {
        kel_err_push(st, -1, "%s: %s; not below %s", KEL_LOC, target.c_str(), home.c_str());
        return nullptr;
    }
    if (!mayName(side, rel)) {
        kel_err_push(st, -1, "%s: %s; not a file the update may write", KEL_LOC, target.c_str());
        return nullptr;
    }
    struct stat sb;
    const bool present = ::lstat(target.c_str(), &sb) == 0;
    if (!present && errno != ENOENT && errno != ENOTDIR) {
        kel_sys_error(st, KEL_LOC, target.c_str(), "lstat()");
        return nullptr;
    }
    if (remove && !present)
        return nullptr;

    auto freeName = [&](const char *suffix, std::string *out) {
        for (int n = 1; n <= KEL_DD_UPDATE_ALTERNATIVES; ++n) {
            const std::string name = kel_dd_update_name(target, n, suffix);
            if (!exists(name) && !inRecord(r, name)) {
                *out = name;
                return true;
            }
        }
        kel_err_push(st, -1, "%s: %s; no free name for a %s file", KEL_LOC, target.c_str(), suffix);
        return false;
    };
    ovUpdateRecord::File f;
    f.target = target;
    f.op = remove ? ovUpdateRecord::Op::Remove : present ? ovUpdateRecord::Op::Replace : ovUpdateRecord::Op::Add;
    if (present && !freeName(KEL_DD_UPDATE_KEPT, &f.backup))
        return nullptr;
    if (!remove) {
        std::string dl;
        if (!freeName(KEL_DD_UPDATE_DOWNLOAD, &dl))
            return nullptr;
        f.downloads.push_back(dl);
        if (compressed) {
            std::string dlgz;
            if (!freeName(KEL_DD_UPDATE_DOWNLOAD_GZ, &dlgz))
                return nullptr;
            f.downloads.insert(f.downloads.begin(), dlgz);
        }
        // The directories on the way that are missing now; once one is
        // missing, so is everything below it.
        std::string dir = home;
        for (size_t at = 0, slash; (slash = rel.find('/', at)) != rel.npos; at = slash + 1) {
            dir += "/" + rel.substr(at, slash - at);
            if (!exists(dir) && std::find(r.dirs.begin(), r.dirs.end(), dir) == r.dirs.end())
                r.dirs.push_back(dir);
        }
    }
    r.files.push_back(std::move(f));
    return &r.files.back();
}

int ov_updateRecordWrite(const std::string &home, const ovUpdateRecord &r, kel_el_estack *st)
{
    std::string text = std::string(kHeader) + "\n" + (r.whole ? "whole" : "each") + "\n" +
                       (r.installed ? "installed" : "installing") + "\n";
    auto rel = [&](const std::string &path, std::string *out) {
        *out = homeRelative(home, path);
        if (out->empty())
            kel_err_push(st, -1, "%s: %s; cannot be recorded below %s", KEL_LOC, path.c_str(), home.c_str());
        return !out->empty();
    };
    std::string p;
    for (const std::string &d : r.dirs) {
        if (!rel(d, &p))
            return 1;
        const auto proof = r.proofs.find(d);
        text += "dir\t" + p + "\t" + (proof == r.proofs.end() ? std::string("pending") : proof->second.text()) + "\n";
    }
    for (const ovUpdateRecord::File &f : r.files) {
        if (!rel(f.target, &p))
            return 1;
        text += std::string("file\t") + opName(f.op) + "\t" + p + "\t";
        if (!f.backup.empty()) {
            if (!rel(f.backup, &p))
                return 1;
            text += p;
        }
        for (const std::string &d : f.downloads) {
            if (!rel(d, &p))
                return 1;
            text += "\t" + p;
        }
        text += "\n";
    }
    for (const auto &[path, id] : r.proofs) {
        if (id.kind != 'f')
            continue;
        if (!rel(path, &p))
            return 1;
        text += "id\t" + p + "\t" + id.text() + "\n";
    }
    return kel_write_file_atomic(recordPath(home), text, st, 0600);
}

int ov_updateRecordRead(const std::string &home, ovUpdateHome side, ovUpdateRecord *r, kel_el_estack *st)
{
    const std::string path = recordPath(home);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!exists(path))
            return 2;
        return kel_sys_error(st, KEL_LOC, path.c_str(), "open()");
    }
    auto bad = [&](const std::string &why) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), why.c_str());
        return 1;
    };
    std::string line;
    ovUpdateRecord out;
    if (!std::getline(in, line) || line != kHeader)
        return bad("not an update record");
    if (!std::getline(in, line) || (line != "whole" && line != "each"))
        return bad("damaged");
    out.whole = line == "whole";
    if (!std::getline(in, line) || (line != "installing" && line != "installed"))
        return bad("damaged");
    out.installed = line == "installed";
    while (std::getline(in, line)) {
        const std::vector<std::string> f = splitTabs(line);
        if (f[0] == "dir" && (f.size() == 3 || f.size() == 8) && relativeOk(f[1]) && out.files.empty()) {
            if (!mayName(side, f[1]))
                return bad("not the update's: " + line);
            out.dirs.push_back(home + "/" + f[1]);
            if (f.size() == 8) {
                const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 2);
                if (!id || id->kind != 'd')
                    return bad("damaged: " + line);
                out.proofs[out.dirs.back()] = *id;
            } else if (f[2] != "pending") {
                return bad("damaged: " + line);
            }
            continue;
        }
        if (f[0] == "id" && f.size() == 8 && relativeOk(f[1])) {
            const std::string path = home + "/" + f[1];
            const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 2);
            // Only a name the record holds, once.
            if (!id || id->kind != 'f' || !inRecord(out, path) || !out.proofs.emplace(path, *id).second)
                return bad("damaged: " + line);
            continue;
        }
        if (f.size() < 4 || f[0] != "file" || !relativeOk(f[2]))
            return bad("damaged: " + line);
        if (!mayName(side, f[2]))
            return bad("not the update's: " + line);
        ovUpdateRecord::File file;
        file.target = home + "/" + f[2];
        if (f[1] == "add")
            file.op = ovUpdateRecord::Op::Add;
        else if (f[1] == "replace")
            file.op = ovUpdateRecord::Op::Replace;
        else if (f[1] == "remove")
            file.op = ovUpdateRecord::Op::Remove;
        else
            return bad("damaged: " + line);
        // Only names the install gives beside its own target: a damaged
        // record can name nothing else to remove.
        const bool kept = file.op != ovUpdateRecord::Op::Add;
        if (kept != !f[3].empty() || (kept && !kel_dd_is_update_name(f[2], f[3], KEL_DD_UPDATE_KEPT)))
            return bad("damaged: " + line);
        if (kept)
            file.backup = home + "/" + f[3];
        for (size_t i = 4; i < f.size(); ++i) {
            if (!kel_dd_is_update_name(f[2], f[i], KEL_DD_UPDATE_DOWNLOAD) &&
                !kel_dd_is_update_name(f[2], f[i], KEL_DD_UPDATE_DOWNLOAD_GZ))
                return bad("damaged: " + line);
            file.downloads.push_back(home + "/" + f[i]);
        }
        out.files.push_back(std::move(file));
    }
    *r = std::move(out);
    return 0;
}

std::string ov_updateSettledText(const ovUpdateSettled &settled)
{
    if (settled.files == 0 || settled.fresh == settled.files)
        return {};
    const std::string again =
        " Bitte führen Sie die Aktualisierung erneut durch (Menüpunkt 'Extras > Programm aktualisieren').";
    if (settled.untouched == settled.files)
        return "Die letzte Aktualisierung wurde abgebrochen und nicht installiert. Die Dateien von Ovanta wurden "
               "nicht verändert." +
               again;
    return std::string("Die letzte Aktualisierung wurde abgebrochen und nicht vollständig installiert.") +
           (settled.fresh > 0 ? " Ein Teil der Dateien von Ovanta ist neu, ein Teil alt." : "") + again;
}

int ov_updateRecover(const std::string &home, ovUpdateHome side, kel_el_estack *st, kel_owned_report *report,
                     ovUpdateSettled *settled)
{
    // An updater still watches the program this install started: a start
    // that fails is rolled back through this record, so it stays whole.
    if (ov_updateRecordHeld(home))
        return 0;
    // Anything but a file at the record's name is no record of an install:
    // it stays where it is, and the start says so.
    struct stat sb;
    if (::lstat(recordPath(home).c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) {
        if (report)
            report->add(recordPath(home), kel_owned_report::entry::why::blocking);
        return 0;
    }
    removeTemporariesOf(home, recordPath(home), st);
    ovUpdateRecord r;
    const int found = ov_updateRecordRead(home, side, &r, st);
    if (found == 2)
        return 0;
    const std::string path = recordPath(home);
    if (found != 0) {
        kel_err_push(st, -1, "%s: ov_updateRecordRead() fails", KEL_LOC);
        // Never acted on: set aside where the user is told of it.
        if (report)
            return kel_owned_set_aside(path, report, st);
        return 1;
    }
    // Judged before anything of it goes: what the files are is what the
    // start tells, once the record is settled.
    ovUpdateSettled here;
    if (settled && !r.whole && !r.installed) {
        for (const ovUpdateRecord::File &f : r.files) {
            const ovUpdateFileNow now = updateFileNow(home, r, f);
            ++here.files;
            here.fresh += now == ovUpdateFileNow::fresh ? 1 : 0;
            here.untouched += now == ovUpdateFileNow::untouched ? 1 : 0;
        }
    }
    auto settle = [&] {
        if (!settled)
            return;
        settled->files += here.files;
        settled->fresh += here.fresh;
        settled->untouched += here.untouched;
    };
    kel_owned_report own;
    int rc = r.whole && !r.installed ? undo(home, r, &own, st) : finish(home, r, &own, st);
    removeTemporaries(home, r, st);
    rc |= removeEmptyDirs(home, r, &own, st);
    if (rc) {
        kel_err_push(st, -1, "%s: %s; the update's record stays for the next start", KEL_LOC, home.c_str());
        return 1;
    }
    if (!own.empty()) {
        if (!report) {
            kel_err_push(st, -1, "%s: %s; the update's record names what it cannot prove its own", KEL_LOC,
                         home.c_str());
            return 1;
        }
        report->append(own);
        if (kel_owned_set_aside(path, report, st))
            return 1;
        settle();
        return 0;
    }
    if (kel_io_fault("remove") || ::unlink(path.c_str()) != 0)
        return kel_sys_error(st, KEL_LOC, path.c_str(), "unlink()");
    settle();
    return kel_fsync_dir(home, st);
}

bool ovUpdateRecordHold::hold(const std::string &home)
{
    release();
    const int fd = ::open(recordPath(home).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void ovUpdateRecordHold::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool ov_updateRecordHeld(const std::string &home)
{
    const int fd = ::open(recordPath(home).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An exclusive try fails against any hold, a shared one of this
    // process's own hold included.
    bool held = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        held = errno == EWOULDBLOCK;
        break;
    }
    ::close(fd);
    return held;
}
