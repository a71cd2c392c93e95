// The working state's loaders, queries and the start-up steps that need no
// widget.
#include "app/kelq_ov_state.h"

#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_dir_rename.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_keyring.h"
#include "base/kel_crypt_stream.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_string.h"
#include "datafiles/ov_konten.h"
#include "xml/kel_xml2_el.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// An error stack for reads whose messages nobody is shown.
struct ScratchStack {
    // Allocated at construction and freed by the destructor; copying is deleted so that two
    // objects never free the same stack.
    kel_el_estack *st = kel_err_new();
    ScratchStack() = default;
    ScratchStack(const ScratchStack &) = delete;
    ScratchStack &operator=(const ScratchStack &) = delete;
    ~ScratchStack() { kel_err_free(st); }
};

// An element counts as present as soon as it holds a value, whatever its text.
bool present(const kel_xml2_str &s)
{
    return s.has_value();
}

} // namespace

kelqOVState::kelqOVState(kelqOVStateArgs args, kel_el_estack *st) : args_(std::move(args)), st_(st)
{
    // "01-01/2016" names the one-month period 20160100.
    if (args_.ewBis == args_.ewVon)
        args_.ewBis = 0;
    // An empty store path means no store at all: nothing is loaded here, and periodFacts saves
    // nothing back.
    if (!args_.factsStore.empty())
        ov_buchungen_facts_load(args_.factsStore);
}

kelqOVState::~kelqOVState() = default;

void kelqOVState::setClock(std::function<std::time_t()> clock)
{
    // An empty function makes now() fall back to std::time, and genCryptKey mixes whatever now()
    // returns into a new key.
    clock_ = std::move(clock);
}

std::time_t kelqOVState::now() const
{
    return clock_ ? clock_() : std::time(nullptr);
}

void kelqOVState::showError(const char *location) const
{
    // Without an errorDialog callback nothing is shown; callers have already pushed their message
    // onto st_ either way.
    if (ui_.errorDialog)
        ui_.errorDialog(kel_format("Ooops! Interner Fehler bei:\n%s", location).c_str());
}

// ---------------------------------------------------------------------------
// User record and key chain

int kelqOVState::readUser(const std::string &password)
{
    // Returns 0 when the user record was read. On failure it returns 1 if the reader pushed at
    // least one message past the mark and 2 if it failed silently; wrongPassword_ is handed to the
    // reader to set.
    const int mark = st_->n;
    user_ = ov_xml_user_read(userPath(), password.c_str(), &wrongPassword_, st_);
    if (user_)
        return 0;
    return st_->n > mark ? 1 : 2;
}

int kelqOVState::writeUser(const kel_atomic_before_rename &before)
{
    // Writes with password_, not with the password readUser was given, so password_ has to be set
    // before the first write.
    return ov_xml_user_write(user_.get(), userPath(), password_.c_str(), st_, before);
}

const char *kelqOVState::dataKey() const
{
    // The pointer is into the key entry's own string, so it is valid only as long as keyEntry_ and
    // the keyring holding it stay alive; it is null when there is no entry or the entry has no
    // DATA_KEY.
    return keyEntry_ && keyEntry_->DATA_KEY ? keyEntry_->DATA_KEY->c_str() : nullptr;
}

int kelqOVState::openKeyring()
{
    keyEntry_ = nullptr;
    // In ew mode nothing is read from disk: the keyring is built in memory with a single entry for
    // args_.ewFkn, which has no DATA_KEY, so dataKey() returns null there.
    if (ewModus()) {
        keyring_ = ov_xml_keyring_new();
        auto f = ov_xml_key_firma_new();
        // Company numbers are six digits with leading zeros, so ewFkn 42 gives "000042".
        f->FKN = kel_format("%06d", args_.ewFkn);
        keyEntry_ = f.get();
        keyring_->FIRMA_LIST.push_back(std::move(f));
        return 0;
    }
    // Without a user record or its KEYRING_KEY, a null key goes to the reader.
    const char *key = user_ && user_->KEYRING_KEY ? user_->KEYRING_KEY->c_str() : nullptr;
    keyring_ = ov_xml_keyring_read(keyringPath(), key, st_);
    if (!keyring_) {
        kel_err_push(st_, -1, "%s: ov_xml_keyring_read() fails", KEL_LOC_FN("kelqOV::init"));
        return 1;
    }
    return 0;
}

int kelqOVState::repairKeyring()
{
    // Returns 0 when there is nothing to repair or the repair went through, 1 when the side file
    // or the keyring cannot be written, and 2 when the rewritten keyring cannot be read back,
    // which leaves keyring_ null.
    if (!keyring_ || !user_ || !user_->KEYRING_KEY)
        return 0;
    // The entry that opens the company's newest company file is the one its
    // files are written with.
    std::map<long long, std::string> newest;
    // Each company number's newest file is looked up once and cached, so several entries for the
    // same company are all tested against the same file. An entry without FKN counts as company 0,
    // and an entry with no file or no DATA_KEY never opens.
    auto opens = [&](const ov_xml_key_firma &e) {
        const long long v = e.FKN ? kel_atoll(e.FKN->c_str()) : 0;
        auto it = newest.find(v);
        if (it == newest.end())
            it = newest.emplace(v, newestFirmaFile(static_cast<int>(v), nullptr)).first;
        if (it->second.empty() || !e.DATA_KEY)
            return false;
        // Wrong keys are expected here, so their read errors go to a throw-away stack and never
        // reach st_.
        ScratchStack scratch;
        return ov_xml_firma_read(it->second, e.DATA_KEY->c_str(), scratch.st) != nullptr;
    };
    // The dedupe takes entries out of the keyring, and keyEntry_ could otherwise be left pointing
    // at one of the dropped ones.
    keyEntry_ = nullptr;
    auto dropped = kelq_ov_keyringDedupe(*keyring_, opens);
    // Open for reading only, the repaired list serves this run alone.
    if (dropped.empty() || readOnly())
        return 0;

    const char *key = user_->KEYRING_KEY->c_str();
    // These raw pointers point into dropped, which outlives every use of them in this function.
    std::vector<const ov_xml_key_firma *> retired;
    for (const auto &d : dropped)
        retired.push_back(d.get());
    // The keys go to the side file before they leave the keyring, so that
    // none is ever lost; a keyring that cannot be written leaves the side
    // file as it was too (the next start retires the same entries).
    kelqOVKeptFile side(kelq_ov_keyringRetiredPath(args_.datHome));
    // Retiring the keys has to succeed before the keyring is rewritten; if it fails, the keyring
    // on disk stays untouched.
    if (kelq_ov_keyringRetire(args_.datHome, key, retired, st_)) {
        kel_err_push(st_, -1, "%s: kelq_ov_keyringRetire() fails", KEL_LOC_FN("kelqOV::init"));
        return 1;
    }
    // Marks the side file as written, so that putBack below can undo it if the keyring write then
    // fails.
    side.written();
    if (ov_xml_keyring_write(keyring_.get(), keyringPath(), key, st_)) {
        kel_err_push(st_, -1, "%s: ov_xml_keyring_write() fails", KEL_LOC_FN("kelqOV::init"));
        if (side.putBack(st_))
            kel_err_push(st_, -1, "%s: kelq_ov_keyringRetire() fails", KEL_LOC_FN("kelqOV::init"));
        return 1;
    }
    // Reading the keyring back makes keyring_ hold exactly what is on disk after the duplicates
    // were dropped.
    keyring_ = ov_xml_keyring_read(keyringPath(), key, st_);
    if (!keyring_) {
        kel_err_push(st_, -1, "%s: ov_xml_keyring_read() fails", KEL_LOC_FN("kelqOV::init"));
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Start-up steps

int kelqOVState::checkIntegrity()
{
    // Returns 0 when start-up can go on and 1 when it cannot. An access problem leaves a readable
    // sentence in plainProblem_; anything else is pushed onto st_.
    const std::string &d = args_.datHome;
    plainProblem_.clear();
    // The data directory and its spool, etc and user folders each have to exist and be
    // directories; the first one that fails ends the check.
    for (const std::string &dir : {d, kel_dd_path(d, KEL_DD_SPOOL), kel_dd_path(d, KEL_DD_ETC), kel_dd_path(d, KEL_DD_USER)}) {
        struct stat sb;
        if (::stat(dir.c_str(), &sb) != 0) {
            // A folder this user may not enter is there all the same.
            if (std::optional<std::string> plain = kelq_ov_cannotEnter(d, dir, errno)) {
                plainProblem_ = *plain;
                return 1;
            }
            kel_err_push(st_, -1, "%s: %s existiert nicht", KEL_LOC_FN("kelqOV:checkIntegrity"), dir.c_str());
            return 1;
        }
        if (!S_ISDIR(sb.st_mode)) {
            kel_err_push(st_, -1, "%s: %s ist nicht Verzeichnis", KEL_LOC_FN("kelqOV:checkIntegrity"),
                         dir.c_str());
            return 1;
        }
    }
    readOnlyText_.clear();
    readOnlyCause_ = kelq_ov_unwritableFolder(d);
    if (!readOnlyCause_ && withoutDataLock_) {
        // The lock is left out only for a directory this user cannot write.
        const int err = ::faccessat(AT_FDCWD, d.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
        // Without the data lock the run is always read-only: the cause is set even when the access
        // check passes. The errno is kept only for EROFS, EACCES and EPERM and is 0 for anything
        // else, including success.
        readOnlyCause_ = kelqOVUnwritable{d, err == EROFS || err == EACCES || err == EPERM ? err : 0};
    }
    if (readOnlyCause_)
        readOnlyText_ = kelq_ov_readOnlyText(d, *readOnlyCause_);
    struct stat sb;
    // There is no user only when both the user file and the keyring are missing. lstat also counts
    // a dangling symbolic link as present.
    const bool noUser = ::lstat(userPath().c_str(), &sb) != 0 && ::lstat(keyringPath().c_str(), &sb) != 0;
    if (noUser && readOnly()) {
        // Nothing to read yet, and nothing can be made.
        plainProblem_ = kelq_ov_unwritableSentence(d, *readOnlyCause_) +
                        " Es enthält noch keine Benutzerdaten; das Programm kann nicht geöffnet werden.";
        return 1;
    }
    // A read-only run stops here: it makes no default user and no mail folder.
    if (readOnly())
        return 0;
    if (noUser && createDefaultUser()) {
        kel_err_push(st_, -1, "%s: createDefaultUser() fails", KEL_LOC_FN("kelqOV:checkIntegrity"));
        return 1;
    }
    const std::string mail = kel_dd_path(d, KEL_DD_MAIL);
    // Any failing stat leads to a mkdir attempt with owner-only rights. Only a failing mkdir is an
    // error, either as a plain sentence or on st_.
    if (::stat(mail.c_str(), &sb) != 0 && ::mkdir(mail.c_str(), 0700) != 0) {
        if (std::optional<std::string> plain = kelq_ov_cannotMake(d, KEL_DD_MAIL, "die Pakete zum Versand", errno)) {
            plainProblem_ = *plain;
            return 1;
        }
        kel_err_push(st_, -1, "%s: %s; %s", KEL_LOC_FN("kelqOV:checkIntegrity"), mail.c_str(),
                     kel_errno_text("mkdir()").c_str());
        return 1;
    }
    return 0;
}

int kelqOVState::createDefaultUser()
{
    // The stream is opened for key generation; its key feeds both the new keyring and the user
    // record below.
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, st_));
    if (!cs) {
        kel_err_push(st_, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC_FN("kelqOV::createDefaultUser"));
        return 1;
    }
    unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE];
    if (genCryptKey(cs.get(), key)) {
        kel_err_push(st_, -1, "%s: genCryptKey() fails", KEL_LOC_FN("kelqOV::createDefaultUser"));
        return 1;
    }
    // The raw key bytes are wiped right after the text form is made, so that only hex stays in
    // memory.
    std::string hex = kel_crypt_stream_key2ascii(key);
    OPENSSL_cleanse(key, sizeof key);

    auto ring = ov_xml_keyring_new();
    // The keyring is written first, encrypted with the new key, and the user record that carries
    // that key follows; the unlink below undoes the first step if the second fails.
    if (ov_xml_keyring_write(ring.get(), keyringPath(), hex.c_str(), st_)) {
        kel_err_push(st_, -1, "%s: ov_xml_keyring_write() fails", KEL_LOC_FN("kelqOV::createDefaultUser"));
        return 1;
    }
    auto user = ov_xml_user_new();
    // Name and password are both the default password, so the first login uses that value.
    user->NAME = KELQ_OV_DEFAULT_PASSWORD;
    user->KEYRING_KEY = hex;
    if (ov_xml_user_write(user.get(), userPath(), KELQ_OV_DEFAULT_PASSWORD, st_)) {
        kel_err_push(st_, -1, "%s: ov_xml_user_write() fails", KEL_LOC_FN("kelqOV::createDefaultUser"));
        // A keyring without its user file would keep every later start from
        // making a default user.
        ::unlink(keyringPath().c_str());
        return 1;
    }
    return 0;
}

int kelqOVState::genCryptKey(kel_crypt_stream *cs, unsigned char key[16])
{
    // With setClock in use, the injected time is what gets mixed into the key. A result of -1 is
    // treated as a failing time() call.
    const std::time_t t = now();
    if (t == static_cast<std::time_t>(-1)) {
        kel_err_push(st_, -1, "%s: %s", KEL_LOC_FN("kelqOV::genCryptKey"), kel_errno_text("time()").c_str());
        return 1;
    }
    kel_crypt_stream_keygen_add(cs, &t, sizeof t);
    // The key is derived only after the time has been added to the generator's input.
    if (kel_crypt_stream_keygen(cs, key)) {
        kel_err_push(st_, -1, "%s: kel_crypt_stream_keygen() fails", KEL_LOC_FN("kelqOV::genCryptKey"));
        return 1;
    }
    return 0;
}

int kelqOVState::cleanTmp()
{
    // Returns 0 when the tmp folder is ready or may be left alone, and 1 when it cannot be made.
    const std::string tmp = kel_dd_path(args_.datHome, KEL_DD_TMP);
    plainProblem_.clear();
    if (readOnly())
        return 0;
    // Without the data directory's lock nothing is removed: another start
    // may be using what is there.
    if (withoutDataLock_ && kelq_ov_isDir(tmp))
        return 0;
    // Failures of the removal are ignored: what stays is only in the way.
    kel_el_estack *quiet = kel_err_new();
    // With the lock, the folder is renewed through kel_renew_dir, whose messages are thrown away.
    // Without the lock, and with no folder there yet, it is only created.
    const int rc = withoutDataLock_ ? ::mkdir(tmp.c_str(), 0700) : kel_renew_dir(tmp, quiet);
    // errno is saved before kel_err_free can change it and is restored below, so that
    // kel_errno_text reports the failure of the directory call itself.
    const int err = errno;
    kel_err_free(quiet);
    if (rc) {
        if (std::optional<std::string> plain =
                kelq_ov_cannotMake(args_.datHome, KEL_DD_TMP, "Arbeitsdateien (Datensicherung, Übertragung, Listen)", err)) {
            plainProblem_ = *plain;
            return 1;
        }
        errno = err;
        kel_err_push(st_, -1, "%s: %s; %s", KEL_LOC_FN("kelqOV::init"), tmp.c_str(),
                     kel_errno_text("mkdir()").c_str());
        return 1;
    }
    return 0;
}

kelqOVKonten *kelqOVState::createKonten()
{
    // Made once and then reused; clearCompany replaces it with a fresh one.
    if (!konten_)
        konten_ = std::make_unique<kelqOVKonten>(this);
    return konten_.get();
}

// ---------------------------------------------------------------------------
// Current company and period

void kelqOVState::setZR(int fkn, int von, int bis, int jahr)
{
    fkn_ = fkn;
    zrVon_ = von;
    // One month is one period however it was typed (last month empty or
    // the first again): held as its folder name and a restart hold it, so
    // that the caption, the pack's name and its USERDATA name it alike.
    zrBis_ = bis == von ? 0 : bis;
    // For example setZR(7, 3, 3, 2016) keeps zrBis_ as 0, while setZR(7, 1, 3, 2016) keeps 3.
    zrJahr_ = jahr;
}

std::string kelqOVState::zrDir() const
{
    return kelq_ov_zrDir(args_.datHome, fkn_, zrJahr_, zrVon_, zrBis_);
}

std::optional<kelqOVUnwritable> kelqOVState::unwritableCompanyFolder() const
{
    // With no company loaded there is nothing to check. Otherwise the company folder, its current
    // period folder and its list folder are checked together.
    if (!firma_)
        return std::nullopt;
    return kelq_ov_unwritableOf({kelq_ov_firmaDir(args_.datHome, fkn_), zrDir(),
                                 kel_dd_list_company(args_.datHome, fkn_)});
}

std::optional<kelqOVUnwritable> kelqOVState::unwritableEwFolder() const
{
    const std::string dir = kelq_ov_firmaDir(args_.datHome, args_.ewFkn);
    std::vector<std::string> folders{dir};
    // Unlike the company check, every period folder of the ew company is tested, not just the
    // current one.
    for (const std::string &name : kelq_ov_zrDirs(args_.datHome, args_.ewFkn))
        folders.push_back(dir + "/" + name);
    folders.push_back(kel_dd_list_company(args_.datHome, args_.ewFkn));
    return kelq_ov_unwritableOf(folders);
}

void kelqOVState::clearCompany()
{
    firma_.reset();
    info_.reset();
    // The key entry belongs to the company being dropped, so dataKey() returns null from here
    // until another company loads.
    keyEntry_ = nullptr;
    setZR(0, 0, 0, 0);
    // A fresh accounts object is made only if one existed; otherwise the next createKonten makes
    // one.
    if (konten_) {
        // An accounts object never holds another company's chart.
        konten_ = std::make_unique<kelqOVKonten>(this);
    }
    if (ui_.setCaption)
        ui_.setCaption(QStringLiteral("k.e.l. Ovanta"));
}

std::unique_ptr<ov_xml_info> kelqOVState::swapInfo(std::unique_ptr<ov_xml_info> info)
{
    // Returns the previous record, which now belongs to the caller.
    info_.swap(info);
    return info;
}

std::unique_ptr<ov_xml_firma> kelqOVState::swapFirma(std::unique_ptr<ov_xml_firma> firma)
{
    firma_.swap(firma);
    return firma;
}

std::unique_ptr<ov_xml_keyring> kelqOVState::swapKeyring(std::unique_ptr<ov_xml_keyring> ring, ov_xml_key_firma *entry)
{
    keyring_.swap(ring);
    // The entry is taken as given; because dataKey() reads through it, it has to point into an
    // entry that lives as long as it stays set.
    keyEntry_ = entry;
    return ring;
}

std::string kelqOVState::newestFirmaFile(int fkn, std::string *zr) const
{
    auto dirs = kelq_ov_zrDirs(args_.datHome, fkn);
    // Walks the period folders from the end of the order kelq_ov_zrDirs returns, and the first one
    // holding a company file wins. When none has one, an empty string comes back and *zr is left
    // untouched.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        std::string file = kelq_ov_firmaDir(args_.datHome, fkn) + "/" + *it + "/" + KEL_DD_FIRMA;
        if (kelq_ov_isFile(file)) {
            if (zr)
                *zr = *it;
            return file;
        }
    }
    return std::string();
}

kelqOVState::Chosen kelqOVState::chooseFirma() const
{
    Chosen c;
    // In ew mode the period named by the arguments is used unless a company file exists in one of
    // the company's period folders, in which case the newest such period replaces it.
    if (ewModus()) {
        c.fkn = kel_format("%06d", args_.ewFkn);
        c.zr = kelq_ov_periodName(args_.ewJahr, args_.ewVon, args_.ewBis);
        std::string zr;
        std::string file = newestFirmaFile(args_.ewFkn, &zr);
        if (!file.empty()) {
            c.zr = zr;
            c.file = file;
        }
        return c;
    }
    // The company's key reads its company file: nothing else can be opened.
    auto reads = [&](int fkn, const std::string &file) {
        // A missing entry or a failed read both count as unreadable; their messages go to a
        // throw-away stack.
        const ov_xml_key_firma *e = ov_xml_keyring_find(keyring_.get(), fkn);
        kel_el_estack *scratch = kel_err_new();
        const bool ok = e && ov_xml_firma_read(file, e->DATA_KEY ? e->DATA_KEY->c_str() : "", scratch) != nullptr;
        kel_err_free(scratch);
        return ok;
    };
    if (user_ && user_->LAST_FKN) {
        const int last = static_cast<int>(kel_atoll(user_->LAST_FKN->c_str()));
        const std::string dir = kelq_ov_firmaDir(args_.datHome, last);
        c.fkn = *user_->LAST_FKN;
        if (user_->LAST_ZR) {
            // LAST_ZR is normalised to eight digits, so "20160100" stays "20160100" and "160100"
            // becomes "00160100".
            std::string file = dir + kel_format("/%08lld/%s", kel_atoll(user_->LAST_ZR->c_str()), KEL_DD_FIRMA);
            if (kelq_ov_isFile(file)) {
                c.file = file;
                c.zr = kel_format("%08lld", kel_atoll(user_->LAST_ZR->c_str()));
            }
        }
        // If LAST_ZR is missing or its file is gone, the company's newest period is taken, and
        // c.zr stays empty only when there is none.
        if (c.zr.empty())
            c.file = newestFirmaFile(last, &c.zr);
        struct stat sb;
        // A company without a key, or whose key does not read it, cannot
        // be opened: said plainly, and the next company that can opens
        // instead. One that is gone altogether is said gone.
        if (!ov_xml_keyring_find(keyring_.get(), last) && ::lstat(dir.c_str(), &sb) != 0) {
            c.note = kel_format("Die Firma %d, die zuletzt geöffnet war, gibt es nicht mehr.", last);
        } else if (!c.file.empty() && !reads(last, c.file)) {
            c.note = ov_xml_keyring_find(keyring_.get(), last)
                         ? kel_format("Der Schlüssel der Firma %d in der Schlüsseldatei liest ihre Daten im Ordner "
                                      "%s nicht; Ovanta kann sie nicht öffnen.",
                                      last, dir.c_str())
                         : kel_format("Für die Firma %d im Ordner %s enthält die Schlüsseldatei keinen Schlüssel; "
                                      "Ovanta kann ihre Daten nicht öffnen.",
                                      last, dir.c_str());
            c.noteAlone = true;
        }
        // Any note empties the choice but keeps the note, so the search below looks for another
        // company.
        if (!c.note.empty())
            c = Chosen{std::string(), std::string(), std::string(), c.note, c.noteAlone};
    }
    // Each company that qualifies overwrites the previous one, so the last one in the order
    // kelq_ov_firmaDirs returns is chosen.
    if (c.zr.empty()) {
        // The last company, in number order, that has a period and a key
        // wins.
        for (const std::string &f : kelq_ov_firmaDirs(args_.datHome)) {
            std::string zr;
            const int fkn = static_cast<int>(kel_atoll(f.c_str()));
            std::string file = newestFirmaFile(fkn, &zr);
            if (!file.empty() && reads(fkn, file)) {
                c.fkn = f;
                c.zr = zr;
                c.file = file;
            }
        }
        // A note is kept with no replacement only when noteAlone is set, which only the
        // unreadable-key branch does; a note that a company is gone is dropped if nothing else
        // opens.
        if (!c.note.empty() && !c.file.empty())
            c.note += kel_format(" Ovanta öffnet die Firma %lld.", kel_atoll(c.fkn.c_str()));
        else if (!c.noteAlone)
            c.note.clear();
    }
    return c;
}

int kelqOVState::loadFirma(const char *file, const char *fknText, const char *zrName)
{
    Chosen c;
    // With all three arguments null the company is chosen automatically. Otherwise the caller
    // names it, and a missing period name is answered with a message box and a return of 0, not
    // with an error.
    if (!file && !fknText && !zrName) {
        c = chooseFirma();
        choiceNote_ = c.note;
        // This is set only when the note stands alone and no other company was found to open.
        choiceUnreadable_ = c.noteAlone && c.file.empty();
    } else {
        if (!zrName) {
            if (ui_.errorBox)
                ui_.errorBox("Es ist kein Zeitraum für die Firma angelegt");
            return 0;
        }
        c.file = file ? file : "";
        c.fkn = fknText ? fknText : "";
        c.zr = zrName;
    }
    if (ewModus()) {
        // In ew mode the company file of the period named by the arguments wins over the chosen
        // one whenever it exists.
        std::string ew = kelq_ov_zrDir(args_.datHome, args_.ewFkn, args_.ewJahr, args_.ewVon, args_.ewBis) +
                         "/" + KEL_DD_FIRMA;
        if (kelq_ov_isFile(ew))
            c.file = ew;
    }
    // With no company or no file nothing is loaded, and 0 is returned.
    if (c.fkn.empty() || c.file.empty())
        return 0;

    const int fkn = static_cast<int>(kel_atoll(c.fkn.c_str()));
    ov_xml_key_firma *entry = ov_xml_keyring_find(keyring_.get(), fkn);
    if (!entry) {
        kel_err_push(st_, -1, "%s: Kein OV Schlüssel für FKN %s gefunden", KEL_LOC_FN("kelqOV::loadFirma"),
                     c.fkn.c_str());
        return 1;
    }
    auto digits = [&](size_t pos, size_t n) {
        // A name such as "20160103" gives year 2016, from 1 and to 3; "20160100" gives to 0.
        // Positions past the end of the name give 0.
        return pos < c.zr.size() ? static_cast<int>(kel_atoll(c.zr.substr(pos, n).c_str())) : 0;
    };

    // Everything of the old company stays at hand until the new one has
    // loaded completely: a half-loaded company would let the forms write one
    // company's records under another company's key.
    struct Saved {
        int fkn, von, bis, jahr;
        ov_xml_key_firma *entry;
        std::unique_ptr<ov_xml_firma> firma;
    } saved{fkn_, zrVon_, zrBis_, zrJahr_, keyEntry_, std::move(firma_)};
    // Puts the old company back. If there was no old company, no accounts object, or its accounts
    // fail to reload, everything is cleared instead; the accounts may by then hold the failed
    // company's chart.
    auto restore = [&] {
        const bool had = saved.firma != nullptr;
        setZR(saved.fkn, saved.von, saved.bis, saved.jahr);
        keyEntry_ = saved.entry;
        firma_ = std::move(saved.firma);
        if (!had || !konten_ || konten_->loadKonten())
            clearCompany();
    };

    // The key entry and the period have to be set before the read, because dataKey() reads through
    // keyEntry_.
    keyEntry_ = entry;
    setZR(fkn, digits(4, 2), digits(6, 2), digits(0, 4));
    std::unique_ptr<ov_xml_firma> rec = ov_xml_firma_read(c.file, dataKey(), st_);
    if (!rec) {
        kel_err_push(st_, -1, "%s: ov_xml_firma_read() fails", KEL_LOC_FN("kelqOV::loadFirma"));
        restore();
        return 1;
    }
    firma_ = std::move(rec);
    createKonten();
    if (konten_->loadKonten()) {
        kel_err_push(st_, -1, "%s: konten::loadKonten() fails", KEL_LOC_FN("kelqOV::loadFirma"));
        // The new record is dropped first so that none of the failed company's data stays in
        // firma_.
        firma_.reset();
        restore();
        return 1;
    }
    // Written only when the choice changed: a start writes nothing it
    // does not have to.
    if (user_ && (user_->LAST_FKN != c.fkn || user_->LAST_ZR != c.zr)) {
        // The old values are kept so the in-memory record can be undone if the write fails.
        kel_xml2_str oldFkn = user_->LAST_FKN, oldZr = user_->LAST_ZR;
        user_->LAST_FKN = c.fkn;
        user_->LAST_ZR = c.zr;
        // Open for reading only, the choice is remembered for this run.
        if (!ewModus() && !readOnly() && writeUser()) {
            kel_err_push(st_, -1, "%s: ov_xml_user_write() fails", KEL_LOC_FN("kelqOV::loadFirma"));
            user_->LAST_FKN = oldFkn;
            user_->LAST_ZR = oldZr;
            firma_.reset();
            restore();
            return 1;
        }
    }
    return 0;
}

std::string kelqOVState::captionText() const
{
    std::string name;
    if (firma() && firma()->ADR && firma()->ADR->NAME)
        name = *firma()->ADR->NAME;
    const char *marker = checkMode() ? " ** Prüfung ** " : "";
    // For example company 42 named X with period 01–03 of 2016 gives "000042 / X 01-03.2016 ",
    // with a trailing space when check mode is off; a one-month period prints only "01.2016".
    if (zrBis_ != 0)
        return kel_format("%06d / %s %02d-%02d.%04d %s", fkn_, name.c_str(), zrVon_, zrBis_, zrJahr_, marker);
    return kel_format("%06d / %s %02d.%04d %s", fkn_, name.c_str(), zrVon_, zrJahr_, marker);
}

int kelqOVState::loadInfo()
{
    // Reset first, so a failed read leaves no info from an earlier period; the caption changes
    // only on success.
    info_.reset();
    info_ = ov_xml_info_read(zrDir() + "/" + KEL_DD_INFO, dataKey(), st_);
    if (!info_) {
        kel_err_push(st_, -1, "%s: ov_xml_info_read() fails", KEL_LOC_FN("kelqOV::loadInfo"));
        return 1;
    }
    if (ui_.setCaption)
        ui_.setCaption(QStringLiteral("k.e.l. Ovanta - ") + QString::fromStdString(captionText()));
    return 0;
}

template <class R, class Read>
int kelqOVState::loadOptional(std::unique_ptr<R> &slot, const std::string &path, Read read, const char *fn,
                              const char *reader)
{
    slot.reset();
    // A missing file is not an error: the slot stays empty and 0 is returned. A file that exists
    // but cannot be read returns 1, also with the slot empty.
    if (!kelq_ov_isFile(path))
        return 0;
    slot = read(path);
    if (!slot) {
        kel_err_push(st_, -1, "%s: %s() fails", KEL_LOC_FN(fn), reader);
        return 1;
    }
    return 0;
}

std::unique_ptr<ov_xml_config> kelqOVState::configCopy() const
{
    // The result is always a new object, a deep copy through the descriptor when a config is
    // loaded and an empty config otherwise, so the caller can change it without touching config_.
    auto copy = ov_xml_config_new();
    if (config_)
        kel_xml2_el_desc_el_copy(copy.get(), config_.get(), ov_xml_config_desc, 0);
    return copy;
}

int kelqOVState::loadConfig()
{
    const std::string path = kel_dd_path(args_.datHome, KEL_DD_ETC, KEL_DD_CONFIG);
    if (loadOptional(config_, path, [&](const std::string &p) { return ov_xml_config_read(p, st_); },
                     "kelqOV::loadConfig", "ov_xml_config_read"))
        return 1;
    // Only this one old transfer address is replaced. A write that fails is reported, but the load
    // still returns 0 and the new address stays in memory.
    if (config_ && config_->USRV && *config_->USRV == kelq_ovOldTransferUrl && !readOnly()) {
        config_->USRV = kelq_ovDefaultTransferUrl;
        if (ov_xml_config_write(config_.get(), path, st_)) {
            kel_err_push(st_, -1, "%s: ov_xml_config_write() fails", KEL_LOC_FN("kelqOV::loadConfig"));
            showError(KEL_LOC_FN("kelqOV::loadConfig"));
        }
    }
    return 0;
}

int kelqOVState::loadSteuer()
{
    // The tax file lives in etc and is read without the data key, unlike the per-period files
    // below.
    return loadOptional(steuer_, kel_dd_path(args_.datHome, KEL_DD_ETC, OV_STEUER_FILE),
                        [&](const std::string &p) { return ov_xml_steuer_read(p, st_); }, "kelqOV::loadSteuer",
                        "ov_xml_steuer_read");
}

int kelqOVState::loadKostenstellen()
{
    return loadOptional(kostenstellen_, zrDir() + "/" + OV_KOSTENSTELLEN_FILE,
                        [&](const std::string &p) { return ov_xml_kostenstellen_read(p, dataKey(), st_); },
                        "kelqOV::loadKostenstellen", "ov_xml_kostenstellen_read");
}

int kelqOVState::loadStdText()
{
    return loadOptional(stdText_, zrDir() + "/" + OV_STD_TEXT_FILE,
                        [&](const std::string &p) { return ov_xml_std_text_read(p, dataKey(), st_); },
                        "kelqOV::loadStdText", "ov_xml_std_text_read");
}

void kelqOVState::mergeStdTextUsage(bool build)
{
    // tv_ is always replaced. With build false or no standard texts it stays empty.
    tv_ = ov_xml_tv_new();
    if (!build || !stdText_)
        return;
    for (auto &t : stdText_->TEXT_LIST) {
        if (!t->TEXT)
            continue;
        std::string tText = *t->TEXT;
        // The standard text is trimmed in place, so stdText_ itself is changed by this merge.
        t->TEXT = kel_trim(tText);
        bool matched = false;
        for (auto &u : tv_->TV_LIST) {
            if (!u->TEXT)
                continue;
            std::string uText = *u->TEXT;
            u->TEXT = kel_trim(uText);
            // A match needs the same text, ignoring case, and the same JID. Because tv_ starts
            // empty, only entries added for earlier texts in this loop can match.
            if (kel_strcasecmp(u->TEXT->c_str(), t->TEXT->c_str()) != 0 || u->JID != t->JID)
                continue;
            matched = true;
            long long cnt = u->CNT ? kel_atoll(u->CNT->c_str()) - 1 : 0;
            // The count drops by one but never below 1: "5" becomes "4", and "1" or a missing
            // count becomes 1. Two equal standard texts therefore end up as a single entry with
            // count 998.
            u->CNT = kel_format("%lld", cnt < 1 ? 1LL : cnt);
        }
        if (!matched) {
            auto u = ov_xml_tv_text_new();
            u->JID = t->JID;
            u->TEXT = t->TEXT;
            u->CNT = "999";
            tv_->TV_LIST.push_back(std::move(u));
        }
    }
}

int kelqOVState::reloadKonten()
{
    // Makes the accounts object first if none exists yet.
    return createKonten()->loadKonten();
}

// ---------------------------------------------------------------------------
// Queries

bool kelqOVState::firmaExists(int fkn) const
{
    // In ew mode no company counts as existing. Otherwise a keyring entry or a company folder is
    // enough on its own.
    if (ewModus())
        return false;
    return ov_xml_keyring_find(keyring_.get(), fkn) != nullptr || kelq_ov_isDir(kelq_ov_firmaDir(args_.datHome, fkn));
}

bool kelqOVState::zrExists(int fkn, const std::string &zr) const
{
    return kelq_ov_isDir(kelq_ov_firmaDir(args_.datHome, fkn) + "/" + zr);
}

std::unique_ptr<ov_xml_info> kelqOVState::readInfoShown(const std::string &path, const char *fn, bool *failed) const
{
    auto info = ov_xml_info_read(path, dataKey(), st_);
    *failed = !info;
    if (!info) {
        kel_err_push(st_, -1, "%s: ov_xml_info_read() fails", KEL_LOC_FN(fn));
        showError(KEL_LOC_FN(fn));
    }
    return info;
}

bool kelqOVState::isReadyForNewZR(int fkn) const
{
    // Only the current period decides; older periods are never read, so one
    // unreadable old period cannot block new periods.
    const std::string dir = kelq_ov_firmaDir(args_.datHome, fkn) + "/" + kelq_ov_periodName(zrJahr_, zrVon_, zrBis_);
    // A period that has no folder yet blocks nothing. An unreadable info file blocks, and a
    // readable one needs IS_FINAL or OV_IMPORT.
    if (!kelq_ov_isDir(dir))
        return true;
    bool failed = false;
    auto info = readInfoShown(dir + "/" + KEL_DD_INFO, "kelqOV::isReadyForNewZR", &failed);
    if (failed)
        return false;
    return present(info->IS_FINAL) || present(info->OV_IMPORT);
}

bool kelqOVState::isImported(int fkn) const
{
    const std::string year = kel_format("%04d", zrJahr_);
    const std::string von = kel_format("%02d", zrVon_);
    const std::string bis = kel_format("%02d", zrBis_);
    // For 2016, from 01, to 03 this matches "20160103" and "20160100". The first matching period
    // that cannot be read ends the search with false.
    for (const std::string &name : kelq_ov_zrDirs(args_.datHome, fkn)) {
        if (name.compare(0, 4, year) != 0 || name.compare(4, 2, von) != 0)
            continue;
        if (name.compare(6, 2, bis) != 0 && name.compare(6, 2, "00") != 0)
            continue;
        bool failed = false;
        auto info = readInfoShown(kelq_ov_firmaDir(args_.datHome, fkn) + "/" + name + "/" + KEL_DD_INFO,
                                  "kelqOV::isImported", &failed);
        if (failed)
            return false;
        if (present(info->OV_IMPORT))
            return true;
    }
    return false;
}

std::unique_ptr<ov_xml_buchungen> kelqOVState::readBuchungen(const std::string &path, bool keep,
                                                             bool *unreadable) const
{
    // A missing file returns null with *unreadable false. Only an existing file that fails to read
    // sets it to true.
    if (unreadable)
        *unreadable = false;
    if (!kelq_ov_isFile(path))
        return nullptr;
    const int mark = st_->n;
    auto b = ov_xml_buchungen_read(path, dataKey(), st_);
    if (!b && unreadable)
        *unreadable = true;
    // With keep false, every message the read pushed is removed again.
    if (!keep)
        kel_err_pop_to(st_, mark);
    return b;
}

std::unique_ptr<ov_xml_buchungen> kelqOVState::readPeriodBuchungen(bool keep, bool *unreadable) const
{
    return readBuchungen(zrDir() + "/" + KEL_DD_BUCHUNGEN, keep, unreadable);
}

bool kelqOVState::isFirmaUnused() const
{
    const std::string dir = kelq_ov_firmaDir(args_.datHome, fkn_);
    // A company with no folder counts as unused. One with a period that has bookings, or whose
    // bookings cannot be read, is in use; otherwise it is unused only with at most one period, so
    // two empty periods count as used.
    if (!kelq_ov_isDir(dir))
        return true;
    int periods = 0;
    for (const std::string &name : kelq_ov_zrDirs(args_.datHome, fkn_)) {
        ++periods;
        const std::string path = dir + "/" + name + "/" + KEL_DD_BUCHUNGEN;
        if (!kelq_ov_isFile(path))
            continue;
        const int mark = st_->n;
        ov_buchungen_facts facts;
        const int rc = ov_buchungen_facts_read(path, dataKey(), &facts, st_);
        kel_err_pop_to(st_, mark);
        // Unreadable bookings may hold bookings: the company is in use.
        if (rc || facts.bookings > 0)
            return false;
    }
    return periods < 2;
}

std::optional<ov_buchungen_facts> kelqOVState::periodFacts() const
{
    const std::string path = zrDir() + "/" + KEL_DD_BUCHUNGEN;
    if (!kelq_ov_isFile(path))
        return std::nullopt;
    const int mark = st_->n;
    ov_buchungen_facts facts;
    // The store is saved even after a failed read, and the messages of both the read and the save
    // are always popped.
    const int rc = ov_buchungen_facts_read(path, dataKey(), &facts, st_);
    // A store that cannot be written costs the next start a read, nothing
    // more: no message for it.
    if (!args_.factsStore.empty())
        ov_buchungen_facts_save(args_.factsStore, st_);
    kel_err_pop_to(st_, mark);
    if (rc)
        return std::nullopt;
    return facts;
}

bool kelqOVState::hasBuchungen() const
{
    const auto f = periodFacts();
    // A missing or unreadable bookings file counts as having no bookings; the two functions below
    // treat it the same way.
    return f && f->bookings > 0;
}

bool kelqOVState::hasImportedBuchungen() const
{
    const auto f = periodFacts();
    return f && f->imported > 0;
}

int kelqOVState::countUncheckedBuchungen() const
{
    const auto f = periodFacts();
    return f ? static_cast<int>(f->unchecked) : 0;
}
