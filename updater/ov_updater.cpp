// The updater's steps. Everything the index says is checked before a file is
// touched, and every name the run makes is recorded before it is made, so
// that a failure, or a kill, can put back exactly what this run moved.
#include "updater/ov_updater.h"

#include "app/ov_instance_lock.h"
#include "base/kel_system.h"
#include "base/kel_tmpnam.h"
#include "base/kel_zlib.h"
#include "datafiles/ov_update.h"
#include "exchange/ft/kel_ft_request.h"
#include "exchange/ov_update_check.h"
#include "exchange/ov_update_cleanup.h"
#include "exchange/ov_update_install.h"
#include "exchange/ov_update_outcome.h"
#include "exchange/ov_update_rules.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

const char *const ov_updaterUsage =
    "usage: ov_update [-p host[:port] -c [-a user]] <update url> <program directory>";

namespace {

// A request ends once fewer than KEL_FT_IDLE_BYTES moved in this long.
constexpr int kRequestTimeoutMs = 30000;

bool hostPortOk(const std::string &s)
{
    const size_t colon = s.rfind(':');
    const std::string host = s.substr(0, colon);
    if (host.empty() || host.find_first_of(" \t\r\n/@") != host.npos)
        return false;
    if (colon == s.npos)
        return true;
    const std::string port = s.substr(colon + 1);
    return !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == port.npos;
}

bool startsWith(const std::string &s, const char *head)
{
    return s.rfind(head, 0) == 0;
}

} // namespace

struct ovUpdater::Impl {
    int get(const std::string &url, const std::string &file);
    int fetchIndex();
    int mark();
    int fetch(const ov_xml_update_file &e);
    int installAll();

    ovUpdaterArgs a;
    kel_el_estack *st = nullptr;
    std::unique_ptr<ov_xml_update> index;
    std::vector<const ov_xml_update_file *> entries;
    std::unique_ptr<ovUpdateInstall> install;
    // Why the run failed, as the user reads it, and what that left.
    std::string reason;
    ovUpdateFilesAfter after = ovUpdateFilesAfter::Unchanged;
    // What the program's next start reads of this update, and whether the
    // last write of it took.
    ovUpdateNote note;
    bool noted = true;
    // The roll-back that could not be noted, for the program started next.
    std::optional<ovUpdateFilesAfter> unnotedRollBack;

    // Writes note; false, said on standard error, when it cannot.
    bool writeNote();

    // Ends a run that did not install: the note says why, what the files
    // are, and, as its detail, what the run knows of the cause (cause,
    // then the error stack). 1.
    int fail(const std::string &why, ovUpdateFilesAfter files, const std::string &cause = std::string());
};

int ovUpdater::Impl::fail(const std::string &why, ovUpdateFilesAfter files, const std::string &cause)
{
    reason = why;
    after = files;
    note.reason = why;
    note.files = files;
    const std::string stack = kel_err_format(st, "\n").value_or("");
    note.detail = cause.empty() ? stack : stack.empty() ? cause : cause + "\n" + stack;
    // Without its note the start still tells from the one written before
    // anything changed: nothing that was right is lost by a full disk here.
    writeNote();
    return 1;
}

bool ovUpdater::Impl::writeNote()
{
    kel_el_estack *scratch = kel_err_new();
    noted = ov_updateNoteWrite(a.dataHome, note, scratch) == 0;
    if (!noted) {
        kel_err_push(scratch, -1, "%s: the note for the program cannot be written", KEL_LOC);
        kel_err_print(scratch, stderr);
    }
    kel_err_free(scratch);
    return noted;
}

int ovUpdater::Impl::get(const std::string &url, const std::string &file)
{
    kel_ft_result res;
    const char *proxy = a.proxy ? a.proxy->c_str() : nullptr;
    const char *user = a.proxy && a.proxyUser ? a.proxyUser->c_str() : nullptr;
    const char *password = user && a.proxyPassword ? a.proxyPassword->c_str() : nullptr;
    // Into the file as made: its record names that very file.
    if (kel_ft_get(url.c_str(), file.c_str(), proxy, user, password, nullptr, nullptr, nullptr, kRequestTimeoutMs,
                   &res, nullptr, kel_ft_answer_how::in_place) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, url.c_str(), *res.errorBuffer ? res.errorBuffer : "request fails");
        return 1;
    }
    return 0;
}

int ovUpdater::Impl::fetchIndex()
{
    const std::optional<std::string> tmp = kel_tmpnam();
    if (!tmp)
        return kel_sys_error(st, KEL_LOC, nullptr, "mkstemp()");
    const std::string url = a.url + "/.index.xml";
    int rc = get(url, *tmp);
    if (!rc) {
        index = ov_xml_update_read(*tmp, st);
        if (!index) {
            kel_err_push(st, -1, "%s: %s; kel_xml2_parse() fails", KEL_LOC, url.c_str());
            rc = 1;
        }
    }
    ::unlink(tmp->c_str());
    return rc;
}

int ovUpdater::Impl::mark()
{
    // The update dialog's check, names refused included; of what it marks
    // the updater takes the entries the running program leaves to it.
    if (ov_updateMark(*index, a.programHome, a.dataHome, st))
        return 1;
    for (const auto &f : index->FILE_LIST)
        if (f->mark && !ov_updateInstallsHere(*f))
            entries.push_back(f.get());
    return 0;
}

int ovUpdater::Impl::fetch(const ov_xml_update_file &e)
{
    const ovUpdateRecord::File *f = install->fileOf(e);
    if (!f || f->op == ovUpdateRecord::Op::Remove)
        return 0;
    if (install->makeDirs(e, st)) {
        reason = "der Ordner für die Datei " + *e.FNAME + " kann nicht angelegt werden";
        return 1;
    }
    if (get(a.url + "/" + ov_updateUrlEncode(*e.FNAME), f->downloads.front())) {
        reason = "die Datei " + *e.FNAME + " konnte nicht heruntergeladen werden";
        return 1;
    }
    const std::string damaged = "die heruntergeladene Datei " + *e.FNAME + " ist nicht die angekündigte (Größe oder "
                                "Prüfsumme weichen ab)";
    if (install->unpack(e, st)) {
        kel_err_push(st, -1, "%s: kel_zlib_unzip() fails", KEL_LOC);
        reason = damaged;
        return 1;
    }
    if (ov_updateVerify(f->downloads.back(), e.SIZE, e.MD5, st)) {
        reason = damaged;
        return 1;
    }
    return 0;
}

int ovUpdater::Impl::installAll()
{
    // Each file is replaced the way every file is written: the old one stays
    // until the new one, synced, takes its name in one rename; the ".dlbk"
    // is a second name for the old one made before. Whenever the updater
    // ends, every path holds its old or its new file, and the record says
    // which ones to put back.
    for (const ov_xml_update_file *e : entries) {
        if (e->FL_DEL ? install->remove(*e, st) : install->install(*e, st)) {
            reason = "die Datei " + e->FNAME.value_or("") + " konnte nicht ersetzt werden";
            return 1;
        }
    }
    return 0;
}

ovUpdater::ovUpdater(ovUpdaterArgs args) : impl_(std::make_unique<Impl>())
{
    impl_->a = std::move(args);
}

ovUpdater::~ovUpdater() = default;

int ovUpdater::run(int *installed, kel_el_estack *st)
{
    Impl &r = *impl_;
    r.st = st;
    r.reason.clear();
    r.after = ovUpdateFilesAfter::Unchanged;
    r.note = ovUpdateNote();
    // What the program's update dialog installed before it started this run
    // stays told, whatever this run's note says.
    if (const std::optional<ovUpdateNote> started = ov_updateNoteRead(r.a.dataHome))
        r.note.installedBefore = started->installedBefore;
    *installed = 0;
    // What an interrupted install left is finished or undone first, so
    // that this one starts from a whole tree.
    if (ov_updateCleanupHomes(true, r.a.programHome, r.a.dataHome, st))
        return r.fail("eine frühere Aktualisierung konnte nicht abgeschlossen werden", ovUpdateFilesAfter::Unchanged);
    if (kel_ft_global_init() != 0) {
        kel_err_push(st, -1, "%s: kel_ft_global_init() fails", KEL_LOC);
        return r.fail("die Aktualisierungsdatei konnte nicht heruntergeladen werden", ovUpdateFilesAfter::Unchanged);
    }
    if (r.fetchIndex())
        return r.fail("die Aktualisierungsdatei konnte nicht heruntergeladen werden", ovUpdateFilesAfter::Unchanged);
    if (r.mark())
        return r.fail("die Aktualisierungsdatei ist fehlerhaft oder nennt eine unzulässige Datei",
                      ovUpdateFilesAfter::Unchanged);
    if (r.entries.empty()) {
        // Nothing to do is no failure, but the program ended for it.
        r.fail("es liegt keine neuere Version von Ovanta vor", ovUpdateFilesAfter::Unchanged);
        return 0;
    }
    r.install = std::make_unique<ovUpdateInstall>(r.a.programHome, r.a.dataHome, true);
    for (const ov_xml_update_file *e : r.entries) {
        if (r.install->plan(*e, st))
            return r.fail("die Aktualisierung konnte nicht vorbereitet werden", ovUpdateFilesAfter::Unchanged);
    }
    // Before anything of this update changes, the next start learns what
    // it brings: whatever ends the run from here on, the program's files
    // then say whether it took.
    ovUpdateNote brings;
    brings.installedBefore = r.note.installedBefore;
    brings.version = r.index->VERSION.value_or("");
    for (const ov_xml_update_file *e : r.entries)
        brings.targets.emplace_back(e->local_path->substr(r.a.programHome.size() + 1),
                                    e->FL_DEL ? std::string() : e->MD5.value_or(""));
    if (ov_updateNoteWrite(r.a.dataHome, brings, st))
        return r.fail("die Aktualisierung konnte nicht vorbereitet werden", ovUpdateFilesAfter::Unchanged);
    r.note = brings;
    // Recorded before anything is made: from here on, however the run
    // ends, the next run or start finds what to undo.
    if (r.install->begin(st))
        return r.fail("die Aktualisierung konnte nicht vorbereitet werden", ovUpdateFilesAfter::Unchanged);
    for (const ov_xml_update_file *e : r.entries) {
        if (r.fetch(*e)) {
            // No file of the program changed yet; what the downloads left,
            // the record still names for the next start.
            r.install->rollBack(st);
            return r.fail(r.reason, ovUpdateFilesAfter::Unchanged);
        }
    }
    const bool placed = r.installAll() == 0;
    if (!placed || r.install->commit(st)) {
        const std::string why = placed ? "die Aktualisierung konnte nicht abgeschlossen werden" : r.reason;
        return r.fail(why, r.install->rollBack(st) ? ovUpdateFilesAfter::Mixed : ovUpdateFilesAfter::Restored);
    }
    *installed = static_cast<int>(r.entries.size());
    return 0;
}

std::string ov_updaterFailedLine(ovUpdateFilesAfter files)
{
    switch (files) {
    case ovUpdateFilesAfter::Unchanged:
        return "ov_update: the update failed; the program's files are unchanged";
    case ovUpdateFilesAfter::Restored:
        return "ov_update: the update failed; the program's changed files were put back";
    case ovUpdateFilesAfter::Mixed:
        break;
    }
    return "ov_update: the update failed; not every changed file of the program could be put back, so it may "
           "hold old and new files";
}

std::string ovUpdater::failedLine() const
{
    return ov_updaterFailedLine(impl_->after);
}

int ovUpdater::rollBack(const std::string &detail, kel_el_estack *st)
{
    Impl &r = *impl_;
    r.st = st;
    if (!r.install) {
        kel_err_push(st, -1, "%s: nothing was installed", KEL_LOC);
        return 1;
    }
    const std::string why = "die neue Version von Ovanta ließ sich nicht starten";
    // Noted before the first file goes back: the new program's start may
    // have taken the note already, and a roll-back that ends half-way is
    // then still told, from the files.
    r.note.reason = why;
    r.note.files.reset();
    r.note.detail = detail;
    r.writeNote();
    const int rc = r.install->rollBack(st);
    // Put back is what the files say, whatever the record knew.
    const ovUpdateFilesAfter files = rc == 0 && ov_updateNoteFresh(r.a.programHome, r.note) == 0
                                         ? ovUpdateFilesAfter::Restored
                                         : ovUpdateFilesAfter::Mixed;
    r.fail(why, files, detail);
    r.unnotedRollBack.reset();
    if (!r.noted)
        r.unnotedRollBack = files;
    return rc;
}

std::optional<std::string> ovUpdater::unnotedRollBack() const
{
    if (!impl_->unnotedRollBack)
        return std::nullopt;
    return std::string(OV_UPDATE_ROLLED_BACK_VARIABLE) + "=" +
           (*impl_->unnotedRollBack == ovUpdateFilesAfter::Restored ? "restored" : "mixed");
}

std::optional<ovUpdaterArgs> ov_updaterParse(const std::vector<std::string> &args, std::string *error)
{
    ovUpdaterArgs a;
    bool connect = false;
    std::optional<std::string> proxy;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &s = args[i];
        const bool takesValue = s == "-p" || s == "-a";
        if (takesValue && i + 1 >= args.size()) {
            *error = "option " + s + " needs a value";
            return std::nullopt;
        }
        if (s == "-p") {
            proxy = args[++i];
            if (!hostPortOk(*proxy)) {
                *error = "invalid proxy '" + *proxy + "'";
                return std::nullopt;
            }
        } else if (s == "-a") {
            a.proxyUser = args[++i];
            if (a.proxyUser->empty()) {
                *error = "empty proxy user";
                return std::nullopt;
            }
        } else if (s == "-c") {
            connect = true;
        } else if (s.size() > 1 && s[0] == '-') {
            *error = "unknown option " + s;
            return std::nullopt;
        } else {
            rest.push_back(s);
        }
    }
    if (connect != proxy.has_value() || (a.proxyUser && !proxy)) {
        *error = "-p and -c go together, -a needs them";
        return std::nullopt;
    }
    if (rest.size() != 2) {
        *error = "an update URL and a program directory are needed";
        return std::nullopt;
    }
    a.proxy = proxy;
    a.url = rest[0];
    a.programHome = rest[1];
    while (!a.url.empty() && a.url.back() == '/')
        a.url.pop_back();
    if (!(startsWith(a.url, "http://") || startsWith(a.url, "https://")) || a.url.size() <= 8 ||
        a.url.find_first_of(" \t\r\n") != a.url.npos) {
        *error = "invalid update URL '" + rest[0] + "'";
        return std::nullopt;
    }
    while (a.programHome.size() > 1 && a.programHome.back() == '/')
        a.programHome.pop_back();
    if (a.programHome.empty() || a.programHome[0] != '/' || a.programHome == "/") {
        *error = "the program directory must be an absolute path";
        return std::nullopt;
    }
    return a;
}

int ov_updaterWaitForLock(ovInstanceLock *lock, ovInstanceLock *dataLock, const std::string &dataHome, int waitMs,
                          kel_el_estack *st)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    struct stat sb;
    const bool data = ::stat(dataHome.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
    for (;;) {
        int rc = lock->held() ? 0 : lock->acquire(st);
        if (rc != 0 && rc != OV_INSTANCE_RUNNING) {
            kel_err_push(st, -1, "%s: ovInstanceLock::acquire() fails", KEL_LOC);
            return 1;
        }
        if (rc == 0 && data) {
            std::string why;
            rc = dataLock->acquireData(dataHome, &why);
            if (rc != 0 && rc != OV_INSTANCE_RUNNING) {
                kel_err_push(st, -1, "%s: %s", KEL_LOC, why.c_str());
                lock->release();
                return 1;
            }
        }
        if (rc == 0)
            return 0;
        if (std::chrono::steady_clock::now() >= until) {
            lock->release();
            kel_err_push(st, -1, "%s: the program still runs after %d s", KEL_LOC, waitMs / 1000);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int ov_updaterStartProgram(const std::string &programHome, const std::string &dataHome, int watchMs, std::string *why,
                           kel_el_estack *st, const std::optional<std::string> &rolledBack)
{
    const std::string program = programHome + "/bin/ovanta2";
    const std::string rolledBackName = std::string(OV_UPDATE_ROLLED_BACK_VARIABLE) + "=";
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v(*e);
        if (!startsWith(v, "OV_PROXY_PASSWORD=") && !startsWith(v, "OV_HOME=") && !startsWith(v, "OV_DAT_HOME=") &&
            !startsWith(v, rolledBackName.c_str()))
            env.push_back(v);
    }
    // The program gets the data directory this run worked on (and waited
    // for), also where no settings file names one.
    env.push_back("OV_HOME=" + programHome);
    env.push_back("OV_DAT_HOME=" + dataHome);
    if (rolledBack)
        env.push_back(*rolledBack);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char *argv[] = {arg0.data(), nullptr};

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    const std::string loc = KEL_LOC;
    auto failed = [&](const std::string &reason) {
        if (why)
            *why = reason;
        kel_err_push(st, -1, "%s: %s", loc.c_str(), reason.c_str());
        return 1;
    };
    if (rc != 0)
        return failed(program + "; " + kel_win_error_text("posix_spawn()", rc));

    // A program that the system cannot run (a missing library, a broken
    // file behind a start that worked) ends at once; one that runs is left
    // running when the watch is over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchMs);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            if (WIFSIGNALED(status))
                return failed(program + " endete beim Start durch das Signal " + std::to_string(WTERMSIG(status)) +
                              " (" + strsignal(WTERMSIG(status)) + ")");
            if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
                return failed(program + " endete beim Start mit dem Code " + std::to_string(WEXITSTATUS(status)));
            return 0;
        }
        if (got < 0 || std::chrono::steady_clock::now() >= until)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
