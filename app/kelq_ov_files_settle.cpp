// The start after the login: the keyring held against the company and
// period folders, and what the start says of killed changes.
#include "app/kelq_ov_files_settle.h"

#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_module.h"
#include "app/kelq_ov_notes.h"
#include "app/kelq_ov_zr_change.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_notes.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace {

#define SETTLE_LOC KEL_LOC_FN("kelq_ovSettleByFiles")

bool fsThere(const std::string &path)
{
    struct stat sb;
    return ::lstat(path.c_str(), &sb) == 0;
}

bool fsIsDir(const std::string &path)
{
    struct stat sb;
    return ::lstat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// The names in dir, directories only (no link followed).
std::vector<std::string> fsDirsIn(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return out;
    while (const struct dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && fsIsDir(dir + "/" + name))
            out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

bool fsIsPeriodName(const std::string &name)
{
    return name.size() == 8 && kel_str_isdigit(name);
}

std::vector<std::string> fsPeriodsIn(const std::string &dir)
{
    std::vector<std::string> out = fsDirsIn(dir);
    out.erase(std::remove_if(out.begin(), out.end(), [](const std::string &n) { return !fsIsPeriodName(n); }),
              out.end());
    return out;
}

// The newest firma.xml below the company folder dir, "" without one.
std::string fsNewestFirma(const std::string &dir)
{
    const std::vector<std::string> periods = fsPeriodsIn(dir);
    for (auto it = periods.rbegin(); it != periods.rend(); ++it) {
        const std::string file = dir + "/" + *it + "/" + KEL_DD_FIRMA;
        struct stat sb;
        if (::lstat(file.c_str(), &sb) == 0 && S_ISREG(sb.st_mode))
            return file;
    }
    return std::string();
}

// key reads file (nullptr: it reads without one, a plain file).
bool fsReads(const std::string &file, const char *key)
{
    kel_el_estack *scratch = kel_err_new();
    const bool reads = ov_xml_firma_read(file, key, scratch) != nullptr;
    kel_err_free(scratch);
    return reads;
}

long fsNumber(const ov_xml_key_firma &e)
{
    return e.FKN ? static_cast<long>(kel_atoll(e.FKN->c_str())) : -1;
}

// A folder below spool that may hold a company: its "%06d" name, or a tree
// a killed run left aside under a staging name of a company number.
struct fsFolder {
    std::string name;
    long number = -1;
    bool staging = false;
    std::string firma; // its newest firma.xml, "" none
    bool plain = false;
    const ov_xml_key_firma *own = nullptr;   // a key of its number that reads it
    std::vector<const ov_xml_key_firma *> readers; // every key that reads it, when it has no own one
};

// What earlier starts named and could not prove, so that a folder left as
// it is is named once, not at every start: one line a folder in a store
// outside the data directory (whose layout and files older builds read),
// its identity and its path. A folder is named again once it is no longer
// the very folder named (a copy, one made anew), or when the store is lost.
class fsNamedBefore {
public:
    explicit fsNamedBefore(std::string store) : store_(std::move(store))
    {
        std::ifstream in(store_, std::ios::binary);
        std::string line;
        if (store_.empty() || !std::getline(in, line) || line != kHead)
            return;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            size_t at = 0;
            for (size_t tab; f.size() < 6 && (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
                f.push_back(line.substr(at, tab - at));
            if (const std::optional<kel_owned_id> id = kel_owned_id::parse(f, 0); id && at < line.size())
                kept_.emplace_back(*id, line.substr(at));
        }
    }

    // Whether path (the folder leaf below root) was named before; its
    // identity, to keep once it is named, in *id.
    bool named(const std::string &root, const std::string &leaf, std::optional<kel_owned_id> *id) const
    {
        *id = kel_owned_identify(root, leaf, false);
        const std::string path = root + "/" + leaf;
        return *id && std::any_of(kept_.begin(), kept_.end(), [&](const auto &k) {
                   return k.second == path && kel_owned_same(k.first, **id);
               });
    }
    void keep(const std::string &path, const kel_owned_id &id)
    {
        if (path.find('\n') == std::string::npos)
            now_.emplace_back(id, path);
    }

    // Writes what was named this start, dropping the lines of folders below
    // spool that are gone or are other folders now. A store not written
    // only means the same is named again.
    void save(const std::string &spool, kel_el_estack *st) const
    {
        if (store_.empty() || now_.empty())
            return;
        std::string text = std::string(kHead) + "\n";
        for (const auto &[id, path] : kept_) {
            if (path.rfind(spool + "/", 0) == 0) {
                const size_t slash = path.rfind('/');
                const std::optional<kel_owned_id> there =
                    kel_owned_identify(path.substr(0, slash), path.substr(slash + 1), false);
                if (!there || !kel_owned_same(id, *there))
                    continue;
            }
            text += id.text() + "\t" + path + "\n";
        }
        for (const auto &[id, path] : now_)
            text += id.text() + "\t" + path + "\n";
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(store_).parent_path(), ec);
        const int mark = st->n;
        if (kel_write_file_atomic(store_, text, st, 0600))
            kel_err_pop_to(st, mark);
    }

private:
    static constexpr const char *kHead = "ovanta2-genannt 1";
    std::string store_;
    std::vector<std::pair<kel_owned_id, std::string>> kept_, now_;
};

struct fsRenamed {
    std::string from, to;
    long fkn;
    std::string period; // "" a company's folder
};

struct fsWork {
    std::string datHome;
    kel_el_estack *st;
    fsNamedBefore named;
    std::vector<fsRenamed> renamed;
    std::vector<fsRenamed> unrenamed; // proved, but the rename failed: tried again by the next start
    std::vector<std::pair<std::string, std::string>> leftovers; // a new company's folder no key reads: was, is
    std::vector<std::string> unresolved;                        // sentences
    // Says text of the folder leaf below root, which stays as it is, unless
    // an earlier start said it of that very folder.
    void nameOnce(const std::string &root, const std::string &leaf, const std::string &text)
    {
        std::optional<kel_owned_id> id;
        if (named.named(root, leaf, &id))
            return;
        unresolved.push_back(text);
        if (id)
            named.keep(root + "/" + leaf, *id);
    }
    std::vector<std::pair<long, std::string>> archives;        // companies' archives given back

    std::string spool(const std::string &rel) const { return kel_dd_path(datHome, KEL_DD_SPOOL) + "/" + rel; }

    // Moves what holds name (below spool) aside under the table's name for
    // it, named first in a record of a change or deletion that gives the
    // folder for (below spool) that name back, kept by the clean-up before
    // the login, or one of its own. The aside path, or "" after pushing
    // (nothing moved).
    std::string moveAside(const std::string &name, const std::string &forFolder)
    {
        std::string flat = name;
        std::replace(flat.begin(), flat.end(), '/', '-');
        const std::string aside = kel_dd_path(
            datHome, kel_owned_found_aside_name(datHome, std::string(KEL_DD_SPOOL) + "/" + flat, "vorgefunden-"));
        const int mark = st->n;
        for (const char *record : {KEL_CHANGE_RECORD, KEL_DELETE_RECORD}) {
            if (kel_run_record_found(datHome, record, {KELQ_OV_CHANGE_FOLDERS}, spool(forFolder), spool(name), aside,
                                     st))
                continue;
            kel_err_pop_to(st, mark);
            return kel_owned_rename_free(spool(name), aside, st) ? std::string() : aside;
        }
        return std::string();
    }

    // Gives the folder from (below spool) the name to, moving what holds
    // to aside first. false after pushing: nothing moved, or what moved
    // aside was put back.
    bool giveName(const std::string &from, const std::string &to)
    {
        std::string aside;
        if (fsThere(spool(to)) && (aside = moveAside(to, from)).empty())
            return false;
        if (kel_owned_rename_free(spool(from), spool(to), st)) {
            if (!aside.empty())
                kel_owned_rename_free(aside, spool(to), st);
            return false;
        }
        return true;
    }
};

// The notes and module switches of company from, when no company of that
// number is left, go with its folder to the number to.
void fsRetarget(fsWork &w, long from, long to, kel_el_estack *st)
{
    const std::string toText = kel_format("%06ld", to);
    const std::string notesPath = kel_dd_path(w.datHome, KEL_DD_ETC, OV_NOTES_FILE);
    if (fsThere(notesPath)) {
        auto notes = ov_xml_notes_read(notesPath, st);
        if (!notes || (kelq_ovRenumberNotes(*notes, static_cast<int>(from), &toText) &&
                       ov_xml_notes_write(notes.get(), notesPath, st)))
            kel_err_push(st, -1, "%s: %s; the notes stay with %06ld", SETTLE_LOC, notesPath.c_str(), from);
    }
    const std::string configPath = kel_dd_path(w.datHome, KEL_DD_ETC, KEL_DD_CONFIG);
    if (fsThere(configPath)) {
        auto config = ov_xml_config_read(configPath, st);
        if (!config || (kelq_ovRenumberModules(*config, static_cast<int>(from), &toText) &&
                        ov_xml_config_write(config.get(), configPath, st)))
            kel_err_push(st, -1, "%s: %s; the modules stay with %06ld", SETTLE_LOC, configPath.c_str(), from);
    }
}

// A company a killed deletion had moved aside got its folder back from
// staging (below spool): the record of that deletion, kept or set aside,
// names the company's archive moved aside with it, which gets its name
// back too while that is free.
void fsArchiveBack(fsWork &w, const std::string &staging, long fkn)
{
    const std::string spoolStaging = std::string(KEL_DD_SPOOL) + "/" + staging;
    DIR *d = ::opendir(w.datHome.c_str());
    if (!d)
        return;
    std::vector<std::string> records;
    while (const struct dirent *e = ::readdir(d))
        if (std::string(e->d_name).rfind(KEL_DELETE_RECORD, 0) == 0)
            records.push_back(e->d_name);
    ::closedir(d);
    for (const std::string &name : records) {
        const auto asides = kel_run_record_asides(w.datHome, name);
        if (std::none_of(asides.begin(), asides.end(), [&](const auto &a) { return a.first == spoolStaging; }))
            continue;
        for (const auto &[from, to] : asides)
            if (from != spoolStaging && to == kel_format("%s/%06ld", KEL_DD_ARCHIV, fkn) &&
                fsIsDir(w.datHome + "/" + from) && !fsThere(w.datHome + "/" + to) &&
                kel_owned_rename_free(w.datHome + "/" + from, w.datHome + "/" + to, w.st) == 0)
                w.archives.emplace_back(fkn, w.datHome + "/" + to);
    }
}

// Every period's info.xml and firma.xml below dir names the company fkn,
// under its key. false after pushing.
bool fsNameFiles(const std::string &dir, long fkn, const char *key, kel_el_estack *st)
{
    const std::string text = kel_format("%06ld", fkn);
    for (const std::string &p : fsPeriodsIn(dir)) {
        const std::string info = dir + "/" + p + "/" + KEL_DD_INFO;
        const std::string firma = dir + "/" + p + "/" + KEL_DD_FIRMA;
        kel_el_estack *scratch = kel_err_new();
        auto i = fsThere(info) ? ov_xml_info_read(info, key, scratch) : nullptr;
        auto f = fsThere(firma) ? ov_xml_firma_read(firma, key, scratch) : nullptr;
        kel_err_free(scratch);
        if (i && i->FKN != text) {
            i->FKN = text;
            if (ov_xml_info_write(i.get(), info, key, st))
                return false;
        }
        if (f && f->FIRMA && f->FIRMA->FKN != text) {
            f->FIRMA->FKN = text;
            if (ov_xml_firma_write(f.get(), firma, key, st))
                return false;
        }
    }
    return true;
}

// The period name info.xml gives, "" when it gives none.
std::string fsPeriodOf(const std::string &info, const char *key)
{
    kel_el_estack *scratch = kel_err_new();
    auto i = ov_xml_info_read(info, key, scratch);
    kel_err_free(scratch);
    if (!i || !i->ZR_JAHR || !i->ZR_VON || !i->ZR_BIS)
        return std::string();
    const long long jahr = kel_atoll(i->ZR_JAHR->c_str()), von = kel_atoll(i->ZR_VON->c_str()),
                    bis = kel_atoll(i->ZR_BIS->c_str());
    if (jahr < 1000 || jahr > 9999 || von < 0 || von > 99 || bis < 0 || bis > 99)
        return std::string();
    return kelq_ov_periodName(static_cast<int>(jahr), static_cast<int>(von), static_cast<int>(bis));
}

// What every key of ring proves of the folders below spool.
std::vector<fsFolder> fsFolders(const std::string &datHome, const std::vector<const ov_xml_key_firma *> &keys)
{
    std::vector<fsFolder> out;
    const std::string spool = kel_dd_path(datHome, KEL_DD_SPOOL);
    for (const std::string &name : fsDirsIn(spool)) {
        fsFolder f;
        f.name = name;
        if (name.size() == 6 && kel_str_isdigit(name)) {
            f.number = static_cast<long>(kel_atoll(name.c_str()));
        } else if (kel_run_record_is_staging_name(name) && name.size() == 5 + 6 + 7 &&
                   kel_str_isdigit(name.substr(5, 6))) {
            f.number = static_cast<long>(kel_atoll(name.substr(5, 6).c_str()));
            f.staging = true;
        } else {
            continue;
        }
        f.firma = fsNewestFirma(spool + "/" + name);
        if (f.firma.empty())
            continue;
        f.plain = fsReads(f.firma, nullptr);
        if (f.plain)
            continue;
        for (const ov_xml_key_firma *k : keys)
            if (!f.staging && fsNumber(*k) == f.number && fsReads(f.firma, k->DATA_KEY->c_str()))
                f.own = k;
        if (!f.own)
            for (const ov_xml_key_firma *k : keys)
                if (fsReads(f.firma, k->DATA_KEY->c_str()))
                    f.readers.push_back(k);
        out.push_back(std::move(f));
    }
    return out;
}

// The numbers of the new companies a record of a change names: read this
// start, or set aside by a start before.
std::set<long> fsNewCompanies(const std::string &datHome, const kelqOVKilledChanges &killed)
{
    std::set<long> out;
    auto add = [&](const std::vector<std::string> &note) {
        if (note.size() >= 2 && note[0] == KELQ_OV_CHANGE_NEW_FIRMA && kelq_ovChangeNoteReads(note))
            out.insert(static_cast<long>(kel_atoll(note[1].c_str())));
    };
    for (const auto &[name, settled] : killed.records)
        add(settled.note);
    DIR *d = ::opendir(datHome.c_str());
    if (!d)
        return out;
    const std::string prefix = std::string(KEL_CHANGE_RECORD) + "-";
    while (const struct dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0)
            if (const std::optional<std::vector<std::string>> note = kel_run_record_note(datHome, name))
                add(*note);
    }
    ::closedir(d);
    return out;
}

// A sign of an unfinished change beside the records: a record set aside,
// a company folder without a key of its number, a key without a folder.
bool fsSigns(const std::string &datHome, const std::vector<const ov_xml_key_firma *> &keys)
{
    DIR *d = ::opendir(datHome.c_str());
    bool aside = false;
    if (d) {
        while (const struct dirent *e = ::readdir(d)) {
            const std::string name = e->d_name;
            for (const char *record : {KEL_CHANGE_RECORD, KEL_DELETE_RECORD})
                aside = aside || name.rfind(std::string(record) + "-", 0) == 0;
        }
        ::closedir(d);
    }
    if (aside)
        return true;
    std::set<long> folders, numbers;
    for (const std::string &f : kelq_ov_firmaDirs(datHome))
        folders.insert(static_cast<long>(kel_atoll(f.c_str())));
    for (const ov_xml_key_firma *k : keys)
        numbers.insert(fsNumber(*k));
    if (folders != numbers)
        return true;
    // A company folder that no key of its number reads.
    for (const long fkn : folders) {
        const std::string firma = fsNewestFirma(kel_dd_company(datHome, fkn));
        if (!firma.empty() && !fsReads(firma, nullptr) &&
            std::none_of(keys.begin(), keys.end(), [&](const ov_xml_key_firma *k) {
                return fsNumber(*k) == fkn && fsReads(firma, k->DATA_KEY->c_str());
            }))
            return true;
    }
    // A period folder whose info.xml gives other months than its name: a
    // killed period edit whose record is gone (a copy, a start before).
    for (const long fkn : folders) {
        const std::string dir = kel_dd_company(datHome, fkn);
        for (const std::string &p : fsPeriodsIn(dir))
            for (const ov_xml_key_firma *k : keys) {
                if (fsNumber(*k) != fkn)
                    continue;
                const std::string q = fsPeriodOf(dir + "/" + p + "/" + KEL_DD_INFO, k->DATA_KEY->c_str());
                if (!q.empty() && q != p)
                    return true;
            }
    }
    return false;
}

// Whether a key of keys reads a firma.xml of any period below the company
// folder dir.
bool fsAnyKeyReads(const std::string &dir, const std::vector<const ov_xml_key_firma *> &keys)
{
    for (const std::string &p : fsPeriodsIn(dir)) {
        const std::string file = dir + "/" + p + "/" + KEL_DD_FIRMA;
        if (fsThere(file) && std::any_of(keys.begin(), keys.end(), [&](const ov_xml_key_firma *k) {
                return fsReads(file, k->DATA_KEY->c_str());
            }))
            return true;
    }
    return false;
}

// Whether company fkn is there: its folder, and a key of its number that
// reads it.
bool fsCompanyThere(const std::string &datHome, const ov_xml_keyring &ring, long fkn)
{
    const std::string firma = fsNewestFirma(kel_dd_company(datHome, fkn));
    if (firma.empty())
        return false;
    for (const auto &e : ring.FIRMA_LIST)
        if (fsNumber(*e) == fkn && e->DATA_KEY && fsReads(firma, e->DATA_KEY->c_str()))
            return true;
    return false;
}

} // namespace

int kelq_ovSettleByFiles(const std::string &datHome, const ov_xml_keyring &ring, kelqOVKilledChanges killed,
                         const std::string &namedStore, kelqOVStartSettled *out, kel_el_estack *st)
{
    *out = kelqOVStartSettled();
    out->left = std::move(killed.left);
    const int mark = st->n;
    std::vector<const ov_xml_key_firma *> keys;
    for (const auto &e : ring.FIRMA_LIST)
        if (e->DATA_KEY && !e->DATA_KEY->empty() && fsNumber(*e) >= 0)
            keys.push_back(e.get());
    fsWork w{datHome, st, fsNamedBefore(namedStore), {}, {}, {}, {}, {}};
    const bool fresh = !killed.records.empty();

    if (fresh || fsSigns(datHome, keys)) {
        // Companies: a folder that no key of its number reads gets the name
        // of the one key that reads it, when that key reads no other.
        std::vector<fsFolder> folders = fsFolders(datHome, keys);
        const std::set<long> made = fsNewCompanies(datHome, killed);
        // The other folder k reads, "" none.
        auto provesElsewhere = [&](const ov_xml_key_firma *k, const fsFolder &self) {
            for (const fsFolder &f : folders)
                if (&f != &self && (f.own == k || std::find(f.readers.begin(), f.readers.end(), k) != f.readers.end()))
                    return f.name;
            return std::string();
        };
        for (const fsFolder &f : folders) {
            if (f.own)
                continue;
            const std::string path = w.spool(f.name);
            if (f.readers.size() == 1 && provesElsewhere(f.readers[0], f).empty()) {
                const ov_xml_key_firma *k = f.readers[0];
                const long to = fsNumber(*k);
                const std::string toName = kel_format("%06ld", to);
                // Renamed before its files are: a folder that keeps its
                // name keeps its bytes too, for the record that may still
                // settle it.
                if (!w.giveName(f.name, toName)) {
                    kel_err_push(st, -1, "%s: %s; not named %s", SETTLE_LOC, path.c_str(), toName.c_str());
                    w.unrenamed.push_back({path, w.spool(toName), to, std::string()});
                    continue;
                }
                if (!fsNameFiles(w.spool(toName), to, k->DATA_KEY->c_str(), st))
                    kel_err_push(st, -1, "%s: %s; its files do not all name %s", SETTLE_LOC, w.spool(toName).c_str(),
                                 toName.c_str());
                w.renamed.push_back({path, w.spool(toName), to, std::string()});
                if (f.staging)
                    fsArchiveBack(w, f.name, to);
                if (!f.staging && f.number != to && !fsThere(kel_dd_company(datHome, f.number)) &&
                    std::none_of(keys.begin(), keys.end(), [&](const ov_xml_key_firma *e) { return fsNumber(*e) == f.number; }))
                    fsRetarget(w, f.number, to, st);
                continue;
            }
            if (f.readers.empty() && !f.staging && made.count(f.number)) {
                // A new company whose key never reached the keyring: no
                // one can read it, and its number would stay taken. (What
                // nobody can read is all it is: no record names it.)
                const std::string aside = kel_dd_path(
                    datHome, kel_owned_found_aside_name(datHome, std::string(KEL_DD_SPOOL) + "/" + f.name, "vorgefunden-"));
                if (kel_owned_rename_free(path, aside, st) == 0)
                    w.leftovers.emplace_back(path, aside);
                continue;
            }
            // What no key proves is named with its path and left as it is:
            // found beside a record or not (made by hand, copied in, left by
            // another program), once.
            if (f.staging || (f.readers.empty() && fsAnyKeyReads(path, keys)))
                continue;
            std::string what;
            if (f.readers.empty()) {
                what = "Daten, die kein Schlüssel der Schlüsseldatei lesen kann";
            } else if (f.readers.size() == 1) {
                what = "die Daten der Firma " + kel_format("%ld", fsNumber(*f.readers[0])) +
                       ", deren Schlüssel auch den Ordner " + w.spool(provesElsewhere(f.readers[0], f)) + " liest";
            } else {
                std::string who;
                for (const ov_xml_key_firma *k : f.readers) {
                    if (!who.empty())
                        who += ", ";
                    who += kel_format("%06ld", fsNumber(*k));
                }
                what = "Daten, die die Schlüssel mehrerer Firmen (" + who + ") lesen";
            }
            w.nameOnce(kel_dd_path(datHome, KEL_DD_SPOOL), f.name,
                       "Im Ordner " + path + " liegen " + what +
                           "; Ovanta hat daran nichts geändert. Bitte prüfen Sie den Ordner.");
        }

        // Periods: a period folder gets the name its info.xml gives.
        for (const std::string &company : kelq_ov_firmaDirs(datHome)) {
            const long fkn = static_cast<long>(kel_atoll(company.c_str()));
            const std::string dir = kel_dd_company(datHome, fkn);
            const std::string firma = fsNewestFirma(dir);
            const char *key = nullptr;
            for (const ov_xml_key_firma *k : keys)
                if (!key && fsNumber(*k) == fkn && !firma.empty() && fsReads(firma, k->DATA_KEY->c_str()))
                    key = k->DATA_KEY->c_str();
            if (!key)
                continue;
            for (const std::string &p : fsPeriodsIn(dir)) {
                const std::string q = fsPeriodOf(dir + "/" + p + "/" + KEL_DD_INFO, key);
                if (q.empty() || q == p)
                    continue;
                const std::string path = dir + "/" + p;
                if (fsThere(dir + "/" + q) && fsPeriodOf(dir + "/" + q + "/" + KEL_DD_INFO, key) == q) {
                    w.nameOnce(dir, p,
                               "Die Ordner " + path + " und " + dir + "/" + q + " enthalten beide den Buchungszeitraum " +
                                   kelq_ovZRLabel(q) + "; Ovanta hat daran nichts geändert. Bitte prüfen Sie die Ordner.");
                    continue;
                }
                if (!w.giveName(company + "/" + p, company + "/" + q)) {
                    kel_err_push(st, -1, "%s: %s; not named %s", SETTLE_LOC, path.c_str(), q.c_str());
                    w.unrenamed.push_back({path, dir + "/" + q, fkn, q});
                    continue;
                }
                w.renamed.push_back({path, dir + "/" + q, fkn, q});
            }
        }
    }

    // The records kept for this start, and the one whose found lines this
    // start wrote: settled now, whole or set aside.
    std::vector<std::pair<std::string, kel_run_settled>> records;
    for (auto &[name, settled] : killed.records)
        if (!settled.kept)
            records.emplace_back(name, std::move(settled));
    for (const char *name : {KEL_CHANGE_RECORD, KEL_DELETE_RECORD}) {
        if (!fsThere(datHome + "/" + name))
            continue;
        // A folder the files proved kept its name: the record stays as it
        // is for the next start, which tries again.
        if (!w.unrenamed.empty()) {
            if (const std::optional<std::vector<std::string>> note = kel_run_record_note(datHome, name)) {
                kel_run_settled held;
                held.settled = true;
                held.note = *note;
                records.emplace_back(name, std::move(held));
            }
            continue;
        }
        const size_t at = out->left.entries.size();
        kel_run_settled settled;
        if (kel_run_record_recover(datHome, name, st, nullptr, &out->left, &settled)) {
            kel_err_push(st, -1, "%s: kel_run_record_recover() fails", SETTLE_LOC);
            continue;
        }
        out->left.label(at, kelq_ovChangeRunWords(settled.note));
        if (settled.settled)
            records.emplace_back(name, std::move(settled));
    }

    // What is said of a change is what the files hold now. A folder this
    // start gave its name is said of where the change's record alone would
    // not have put it.
    std::vector<std::string> said;
    std::vector<std::pair<long, std::string>> covered; // company, period ("" the company's folder)
    for (auto &[name, settled] : records) {
        const std::vector<std::string> &n = settled.note;
        const bool recordDone = settled.done;
        std::string outcome;
        const std::string kind = n.empty() || !kelq_ovChangeNoteReads(n) ? std::string() : n[0];
        const long fkn = kind.empty() || n.size() < 2 ? 0 : static_cast<long>(kel_atoll(n[1].c_str()));
        long open = 0;
        std::string openZr;
        const std::string unknown = "was davon schon gespeichert war, lässt sich an den Dateien nicht ablesen; Ovanta "
                                    "hat daran nichts geändert";
        // The files proved where the data is, but the folder kept its
        // name: said of the folder itself below.
        auto unrenamedOf = [&](long company, const std::string &period) {
            return std::any_of(w.unrenamed.begin(), w.unrenamed.end(),
                               [&](const fsRenamed &r) { return r.fkn == company && r.period == period; });
        };
        const std::string notYet = "das ließ sich noch nicht ganz in Ordnung bringen, wie der nächste Satz sagt";
        // Every change but a new company's starts from a company the
        // keyring names. A record taken back whole left the keyring as it
        // was before its change: naming no company of that number, what the
        // record claims never was, and only that it was found is said.
        if (!kind.empty() && kind != KELQ_OV_CHANGE_NEW_FIRMA && kind != KELQ_OV_CHANGE_FOLDERS && !recordDone &&
            settled.whole &&
            std::none_of(keys.begin(), keys.end(), [&](const ov_xml_key_firma *e) { return fsNumber(*e) == fkn; })) {
            said.push_back(kelq_ovUnprovedChangeText(settled));
            continue;
        }
        if (kind == KELQ_OV_CHANGE_FKN) {
            const long to = static_cast<long>(kel_atoll(n[2].c_str()));
            if (fsCompanyThere(datHome, ring, to))
                settled.done = true, open = to;
            else if (fsCompanyThere(datHome, ring, fkn))
                settled.done = false, open = fkn;
            else
                outcome = unrenamedOf(to, std::string()) || unrenamedOf(fkn, std::string()) ? notYet : unknown;
            covered.emplace_back(recordDone ? to : fkn, std::string());
        } else if (kind == KELQ_OV_CHANGE_ZR) {
            const std::string dir = kel_dd_company(datHome, fkn) + "/";
            if (fsIsDir(dir + n[3]))
                settled.done = true, open = fkn, openZr = n[3];
            else if (fsIsDir(dir + n[2]))
                settled.done = false, open = fkn, openZr = n[2];
            else
                outcome = unrenamedOf(fkn, n[2]) || unrenamedOf(fkn, n[3]) ? notYet : unknown;
            covered.emplace_back(fkn, recordDone ? n[3] : n[2]);
        } else if (kind == KELQ_OV_CHANGE_DELETE) {
            const bool key = std::any_of(keys.begin(), keys.end(), [&](const ov_xml_key_firma *e) { return fsNumber(*e) == fkn; });
            if (!key && !fsThere(kel_dd_company(datHome, fkn)))
                settled.done = true, out->deleted.push_back(fkn);
            else if (fsCompanyThere(datHome, ring, fkn))
                settled.done = false, open = fkn;
            else
                outcome = unknown;
            if (!recordDone)
                covered.emplace_back(fkn, std::string());
        } else if (kind == KELQ_OV_CHANGE_NEW_FIRMA) {
            settled.done = fsCompanyThere(datHome, ring, fkn);
            open = settled.done ? fkn : 0;
            // Its folder that no key reads went aside (said below): not
            // everything is as before.
            if (!settled.done && settled.whole &&
                std::any_of(w.leftovers.begin(), w.leftovers.end(),
                            [&](const auto &l) { return l.first == w.spool(kel_format("%06ld", fkn)); }))
                outcome = "das Anlegen ist zurückgenommen, alles ist wie vorher bis auf den Ordner der Firma, der "
                          "beiseitegelegt wurde";
        } else if (kind == KELQ_OV_CHANGE_FIRMA || kind == KELQ_OV_CHANGE_NEW_ZR) {
            open = fkn;
        }
        if (open && !out->open && fsCompanyThere(datHome, ring, open))
            out->open = static_cast<int>(open), out->openZr = openZr;
        const std::string text = kelq_ovInterruptedChangeText(settled, outcome);
        if (!text.empty())
            said.push_back(text);
    }
    for (const fsRenamed &r : w.renamed) {
        if (std::find(covered.begin(), covered.end(), std::pair<long, std::string>(r.fkn, r.period)) != covered.end())
            continue;
        said.push_back(r.period.empty()
                           ? "Der Ordner " + r.from + " enthält die Daten der Firma " + kel_format("%ld", r.fkn) +
                                 ", die ihr Schlüssel liest; er heißt jetzt " + r.to + "."
                           : "Der Ordner " + r.from + " enthält den Buchungszeitraum " + kelq_ovZRLabel(r.period) +
                                 " der Firma " + kel_format("%ld", r.fkn) + "; er heißt jetzt " + r.to + ".");
        if (!out->open)
            out->open = static_cast<int>(r.fkn), out->openZr = r.period;
    }
    out->waiting = !w.unrenamed.empty();
    for (const fsRenamed &r : w.unrenamed)
        said.push_back((r.period.empty() ? "Der Ordner " + r.from + " enthält die Daten der Firma " +
                                               kel_format("%ld", r.fkn) + ", die ihr Schlüssel liest"
                                         : "Der Ordner " + r.from + " enthält den Buchungszeitraum " +
                                               kelq_ovZRLabel(r.period) + " der Firma " + kel_format("%ld", r.fkn)) +
                       "; er ließ sich nicht in " + r.to +
                       " umbenennen. Ovanta versucht es beim nächsten Start wieder.");
    for (const auto &[fkn, archive] : w.archives)
        if (std::find(covered.begin(), covered.end(), std::pair<long, std::string>(fkn, std::string())) == covered.end())
            said.push_back("Die Auswertungen der Firma " + kel_format("%ld", fkn) + " liegen wieder im Ordner " +
                           archive + ".");
    for (const auto &[was, is] : w.leftovers)
        said.push_back("Im Ordner " + was +
                       " lag eine Firma, deren Anlegen abgebrochen wurde und deren Daten kein Schlüssel der "
                       "Schlüsseldatei lesen kann; sie liegt jetzt unter " + is + ", die FKN " +
                       kel_format("%lld", kel_atoll(was.substr(was.size() - 6).c_str())) +
                       " kann wieder angelegt werden.");
    said.insert(said.end(), w.unresolved.begin(), w.unresolved.end());
    w.named.save(kel_dd_path(datHome, KEL_DD_SPOOL), st);
    for (const std::string &s : said)
        out->told += (out->told.empty() ? "" : " ") + s;
    return st->n > mark ? 1 : 0;
}
