// The install steps the update dialog and the updater share, on the
// records of base/kel_update_record.h.
#include "exchange/ov_update_install.h"

#include "base/kel_atomic_file.h"
#include "base/kel_owned.h"
#include "base/kel_system.h"
#include "datafiles/ov_update.h"
#include "exchange/ov_update_rules.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

ovUpdateInstall::ovUpdateInstall(std::string programHome, std::string dataHome, bool whole)
{
    program_.path = std::move(programHome);
    data_.path = std::move(dataHome);
    data_.side = ovUpdateHome::data;
    // whole goes into both records, so the data and program homes share the same setting.
    program_.record.whole = data_.record.whole = whole;
}

ovUpdateInstall::Home &ovUpdateInstall::homeOf(const ov_xml_update_file &entry)
{
    const std::optional<ovUpdateTarget> t = ov_updateTarget(entry.FNAME.value_or(""), program_.path, data_.path);
    // A name the target check refuses falls to program_.
    return t && t->data ? data_ : program_;
}

int ovUpdateInstall::plan(const ov_xml_update_file &entry, kel_el_estack *st)
{
    const std::optional<ovUpdateTarget> t = ov_updateTarget(entry.FNAME.value_or(""), program_.path, data_.path);
    // The entry's local path must equal the target computed now from the same homes. A path that
    // ov_updateMark did not set for these directories is refused.
    if (!t || !entry.local_path || *entry.local_path != t->path) {
        kel_err_push(st, -1, "%s: %s; invalid file name", KEL_LOC, entry.FNAME.value_or("").c_str());
        return 1;
    }
    Home &h = t->data ? data_ : program_;
    // A null result with no new message means there was nothing to plan, which returns 0. A null
    // result with a pushed message returns 1.
    const int pushed = st->n;
    const ovUpdateRecord::File *f =
        ov_updateRecordPlan(h.record, h.path, h.side, t->path, t->gz, entry.FL_DEL.has_value(), st);
    if (!f)
        return st->n != pushed ? 1 : 0;
    // Entries are keyed by address and by their position in the home's file list. fileOf relies on
    // the entry staying at the same address and on the list only growing.
    planned_[&entry] = {&h, h.record.files.size() - 1};
    return 0;
}

int ovUpdateInstall::begin(kel_el_estack *st)
{
    // Homes without planned files get no record and stay unwritten. commit and rollBack skip any
    // home that is not written.
    for (Home *h : {&data_, &program_}) {
        if (h->record.files.empty())
            continue;
        // A record still there names what an earlier install left: it is
        // never written over, only finished or undone.
        struct stat sb;
        const std::string path = h->path + "/" + OV_UPDATE_RECORD_NAME;
        if (::lstat(path.c_str(), &sb) == 0) {
            kel_err_push(st, -1, "%s: %s; an earlier install is not finished", KEL_LOC, path.c_str());
            return 1;
        }
        if (ov_updateRecordWrite(h->path, h->record, st))
            return 1;
        // written is set only after the record is on disk. The later steps treat that flag as
        // their go-ahead.
        h->written = true;
    }
    // Each name was recorded before it exists; what the install makes is
    // recorded by identity once it is there. Should that fail, what was
    // made goes again through the record.
    if (makeRecorded(st)) {
        // Clean-up messages go to a scratch stack, so st keeps only the failure that started the
        // clean-up.
        kel_el_estack *scratch = kel_err_new();
        for (Home *h : {&data_, &program_}) {
            if (!h->written)
                continue;
            // What this run made and identified right after making it is
            // its own even where the record could not take its proof yet;
            // the record alone proves nothing of a name still pending.
            for (auto it = h->record.proofs.rbegin(); it != h->record.proofs.rend(); ++it) {
                // The key must begin with the home path plus "/". rel is the part after that
                // prefix.
                const std::string rel = it->first.substr(h->path.size() + 1);
                if (it->second.kind == 'd')
                    kel_owned_remove_dir(h->path, rel, it->second, nullptr, scratch);
                else
                    kel_owned_remove_file(h->path, rel, it->second, nullptr, scratch);
            }
            // written is cleared only after a successful recovery, so a later rollBack does not
            // repeat it.
            if (ov_updateRecover(h->path, h->side, scratch) == 0)
                h->written = false;
        }
        kel_err_free(scratch);
        return 1;
    }
    return 0;
}

// Returns 0 when the directory already exists, 1 when it was made, and -1 on failure. lstat means
// a link to a directory counts as "not a directory".
int ovUpdateInstall::makeDir(const Home &h, const std::string &dir, kel_el_estack *st)
{
    struct stat sb;
    if (::lstat(dir.c_str(), &sb) == 0) {
        if (S_ISDIR(sb.st_mode))
            return 0;
        kel_err_push(st, -1, "%s: %s; not a directory", KEL_LOC, dir.c_str());
        return -1;
    }
    // Data directories are created 0700, program directories 0755.
    return kel_mkdir_synced(dir, isData(h) ? 0700 : 0755, st) ? -1 : 1;
}

int ovUpdateInstall::makeRecorded(kel_el_estack *st)
{
    for (Home *h : {&data_, &program_}) {
        if (!h->written)
            continue;
        // Each is identified right after it is made, so that a failure
        // on the way can take back what this run made.
        bool made = false;
        for (const std::string &dir : h->record.dirs) {
            const int rc = makeDir(*h, dir, st);
            if (rc < 0)
                return 1;
            // The comma sets made before identify runs. Only directories this run created (rc 1)
            // are identified and recorded.
            if (rc > 0 && (made = true, identify(*h, {{dir, dir, false}}, st)))
                return 1;
        }
        for (const ovUpdateRecord::File &f : h->record.files) {
            for (const std::string &d : f.downloads) {
                // New and empty, never a file that was there: its identity
                // goes into the record as this run's.
                kel_atomic_file placeholder(d, 0600);
                if (placeholder.open(st) || placeholder.commit_new(st))
                    return 1;
                made = true;
                if (identify(*h, {{d, d, false}}, st))
                    return 1;
            }
        }
        // The record is rewritten only if this home gained identities. Otherwise the file stays as
        // begin wrote it.
        if (made && ov_updateRecordWrite(h->path, h->record, st))
            return 1;
    }
    return 0;
}

int ovUpdateInstall::prove(Home &h, const std::vector<Proof> &proofs, kel_el_estack *st)
{
    if (identify(h, proofs, st))
        return 1;
    // The identities are first taken in memory, then the whole record is written. Without the
    // write, recovery after a crash would not know them.
    return ov_updateRecordWrite(h.path, h.record, st);
}

int ovUpdateInstall::identify(Home &h, const std::vector<Proof> &proofs, kel_el_estack *st)
{
    for (const Proof &p : proofs) {
        // The identity is taken at p.at but stored under p.name. install, for example, stores the
        // fresh download's identity under the target's name.
        const std::optional<kel_owned_id> id = kel_owned_identify(h.path, p.at.substr(h.path.size() + 1), p.content);
        if (!id)
            return kel_sys_error(st, KEL_LOC, p.at.c_str(), "statx()");
        kel_owned_id recorded = *id;
        if (!p.content)
            recorded.size = -1, recorded.sha256 = "-";
        h.record.proofs[p.name] = recorded;
    }
    return 0;
}

int ovUpdateInstall::unpack(const ov_xml_update_file &entry, kel_el_estack *st)
{
    const ovUpdateRecord::File *f = fileOf(entry);
    // Only entries with two or more downloads are unpacked: the first download is the compressed
    // one, the last is the output.
    if (!f || f->downloads.size() < 2)
        return 0;
    const std::string &gz = f->downloads.front();
    const std::string &out = f->downloads.back();
    gzFile in = gzopen(gz.c_str(), "rb");
    if (!in)
        return kel_sys_error(st, KEL_LOC, gz.c_str(), "gzopen()");
    // There is no O_CREAT, so the output must already exist as the placeholder makeRecorded
    // created. O_NOFOLLOW refuses a link in its place.
    const int fd = ::open(out.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        gzclose(in);
        return kel_sys_error(st, KEL_LOC, out.c_str(), "open()");
    }
    char buf[65536];
    int rc = 0;
    for (;;) {
        const int n = gzread(in, buf, sizeof buf);
        if (n < 0) {
            int zerr = 0;
            const char *why = gzerror(in, &zerr);
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, gz.c_str(), why ? why : "gzread()");
            rc = 1;
            break;
        }
        if (n == 0)
            break;
        if (kel_io_fault("write") || kel_write(fd, buf, static_cast<size_t>(n)) != n) {
            rc = kel_sys_error(st, KEL_LOC, out.c_str(), "write()");
            break;
        }
    }
    const int closed = gzclose(in);
    // A stream that read without error can still fail at gzclose. That failure is reported as
    // damaged data.
    if (!rc && closed != Z_OK) {
        kel_err_push(st, -1, "%s: %s; damaged compressed data", KEL_LOC, gz.c_str());
        rc = 1;
    }
    // The output reaches the disk before the compressed download, its only other copy, is removed.
    if (!rc && (kel_io_fault("fsync") || ::fsync(fd) != 0))
        rc = kel_sys_error(st, KEL_LOC, out.c_str(), "fsync()");
    ::close(fd);
    if (rc)
        return 1;
    Home &h = homeOf(entry);
    const auto id = h.record.proofs.find(gz);
    // The compressed file is removed only through its recorded identity. An unrecorded one stays.
    return id == h.record.proofs.end() ? 0
                                       : kel_owned_remove_file(h.path, gz.substr(h.path.size() + 1), id->second,
                                                               nullptr, st);
}

int ovUpdateInstall::dropDownloads(const ov_xml_update_file &entry, kel_el_estack *st)
{
    const ovUpdateRecord::File *f = fileOf(entry);
    if (!f)
        return 0;
    Home &h = homeOf(entry);
    int rc = 0;
    for (const std::string &d : f->downloads) {
        const auto id = h.record.proofs.find(d);
        if (id != h.record.proofs.end())
            rc |= kel_owned_remove_file(h.path, d.substr(h.path.size() + 1), id->second, nullptr, st);
    }
    return rc;
}

const ovUpdateRecord::File *ovUpdateInstall::fileOf(const ov_xml_update_file &entry) const
{
    const auto it = planned_.find(&entry);
    return it == planned_.end() ? nullptr : &it->second.first->record.files[it->second.second];
}

int ovUpdateInstall::makeDirs(const ov_xml_update_file &entry, kel_el_estack *st)
{
    const ovUpdateRecord::File *f = fileOf(entry);
    if (!f)
        return 0;
    Home &h = homeOf(entry);
    for (const std::string &dir : h.record.dirs) {
        // Only directories on the target's path count, because the trailing "/" is part of the
        // comparison: "d/doc" matches "d/doc/x.pdf" but not "d/docs/x.pdf".
        if (f->target.compare(0, dir.size() + 1, dir + "/") != 0)
            continue;
        if (makeDir(h, dir, st) < 0)
            return 1;
    }
    return 0;
}

int ovUpdateInstall::install(const ov_xml_update_file &entry, kel_el_estack *st)
{
    const ovUpdateRecord::File *f = fileOf(entry);
    // A removal, an unplanned entry, or an entry without downloads cannot be installed here.
    if (!f || f->op == ovUpdateRecord::Op::Remove || f->downloads.empty()) {
        kel_err_push(st, -1, "%s: %s; not planned", KEL_LOC, entry.FNAME.value_or("").c_str());
        return 1;
    }
    const std::string &fresh = f->downloads.back();
    // Data files get 0600. Program files get the mode ov_updateInstallMode derives from the target
    // and FL_EXE.
    const mode_t mode = isData(homeOf(entry)) ? 0600 : ov_updateInstallMode(f->target, entry.FL_EXE.has_value());
    if (::chmod(fresh.c_str(), mode) != 0)
        return kel_sys_error(st, KEL_LOC, fresh.c_str(), "chmod()");
    // The new file's bytes, and the previous file's that the backup keeps,
    // are recorded before either changes its name: only those are ever put
    // back or removed.
    std::vector<Proof> proofs{{f->target, fresh, true}};
    if (f->op == ovUpdateRecord::Op::Replace)
        proofs.push_back({f->backup, f->target, true});
    if (prove(homeOf(entry), proofs, st))
        return 1;
    if (f->op == ovUpdateRecord::Op::Replace) {
        if (kel_io_fault("link")) {
            kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, f->backup.c_str(), kel_errno_text("link()").c_str());
            return 1;
        }
        // The backup is kept before the new file takes the name, so the previous bytes are never
        // without a name.
        if (kel_keep_backup(f->target, f->backup, st))
            return 1;
    }
    if (kel_atomic_install(fresh, f->target, st) == 0)
        return 0;
    // The old file never left: the second name just made for it goes.
    if (f->op == ovUpdateRecord::Op::Replace) {
        Home &h = homeOf(entry);
        kel_el_estack *scratch = kel_err_new();
        const auto kept = h.record.proofs.find(f->backup);
        // Only a backup whose identity is recorded is removed. Errors from that removal go to a
        // scratch stack, and the return stays 1.
        if (kept != h.record.proofs.end())
            kel_owned_remove_file(h.path, f->backup.substr(h.path.size() + 1), kept->second, nullptr, scratch);
        kel_err_free(scratch);
    }
    return 1;
}

int ovUpdateInstall::remove(const ov_xml_update_file &entry, kel_el_estack *st)
{
    const ovUpdateRecord::File *f = fileOf(entry);
    struct stat sb;
    if (!f || ::lstat(f->target.c_str(), &sb) != 0)
        return 0; // nothing to remove
    // Recorded before it moves: only this file is ever put back.
    if (prove(homeOf(entry), {{f->backup, f->target, true}}, st))
        return 1;
    if (kel_io_fault("rename")) {
        kel_err_push(st, -1, "%s: %s; %s; %s", KEL_LOC, f->target.c_str(), f->backup.c_str(),
                     kel_errno_text("rename()").c_str());
        return 1;
    }
    if (kel_rename(f->target.c_str(), f->backup.c_str(), st))
        return 1;
    // The parent directory is synced so that the rename survives a crash.
    return kel_fsync_dir(f->target.substr(0, f->target.rfind('/')), st);
}

int ovUpdateInstall::commit(kel_el_estack *st)
{
    for (Home *h : {&data_, &program_}) {
        if (!h->written)
            continue;
        // installed is set per home. A failed write stops the loop, and any home after it keeps
        // its earlier record.
        h->record.installed = true;
        if (ov_updateRecordWrite(h->path, h->record, st))
            return 1;
    }
    return 0;
}

int ovUpdateInstall::rollBack(kel_el_estack *st)
{
    int rc = 0;
    // Homes are handled program_ first, the reverse of begin and commit.
    for (Home *h : {&program_, &data_}) {
        if (!h->written)
            continue;
        // Without its record nothing tells what is still to put back: a
        // run that finished it meanwhile took the backups.
        struct stat sb;
        const std::string path = h->path + "/" + OV_UPDATE_RECORD_NAME;
        // A missing record fails this home only. The other home is still rolled back.
        if (::lstat(path.c_str(), &sb) != 0) {
            kel_err_push(st, -1, "%s: %s; the update's record is gone", KEL_LOC, path.c_str());
            rc = 1;
            continue;
        }
        h->record.installed = false;
        // installed is cleared in the record on disk first, and ov_updateRecover then works from
        // that record.
        if (ov_updateRecordWrite(h->path, h->record, st) || ov_updateRecover(h->path, h->side, st))
            rc = 1;
        else
            h->written = false;
    }
    return rc;
}
