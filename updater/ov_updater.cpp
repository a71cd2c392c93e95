// The updater's steps. Everything the index says is checked before a file is
// touched, and every change is journalled so that a failure can put back
// exactly what this run moved.
#include "updater/ov_updater.h"

#include "app/ov_instance_lock.h"
#include "base/kel_atomic_file.h"
#include "base/kel_system.h"
#include "base/kel_tmpnam.h"
#include "base/kel_zlib.h"
#include "datafiles/ov_update.h"
#include "exchange/ft/kel_ft_request.h"
#include "exchange/ov_update_check.h"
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

// One marked entry on its way in.
struct ovUpdater::Entry {
    std::string fname;
    ovUpdateTarget target;
    bool del = false;
    bool exe = false;
    std::optional<std::string> size, md5;
    std::string download; // ".dl" or ".dlgz" as fetched
    std::string fresh;    // the checked file, ".dl"
};

// What a run changed, in order, to be undone backwards.
struct ovUpdater::Step {
    enum Kind {
        Backup,   // backup made, path untouched: the backup goes
        Replaced, // path holds the new file, backup the old one: the old one back
        Added,    // path is new: it goes
        Removed,  // path moved to backup: it comes back
    } kind;
    std::string path, backup;
};

struct ovUpdater::Impl {
    int get(const std::string &url, const std::string &file);
    int fetchIndex(std::unique_ptr<ov_xml_update> *index);
    int mark(ov_xml_update &index);
    int makeDirs(const Entry &e);
    int fetch(Entry &e);
    int install();
    int undo();
    void discardDownloads();

    ovUpdaterArgs a;
    kel_el_estack *st = nullptr;
    std::vector<Entry> entries;
    std::vector<std::string> madeDirs, downloads;
    std::vector<Step> done;
};

int ovUpdater::Impl::get(const std::string &url, const std::string &file)
{
    kel_ft_result res;
    const char *proxy = a.proxy ? a.proxy->c_str() : nullptr;
    const char *user = a.proxy && a.proxyUser ? a.proxyUser->c_str() : nullptr;
    const char *password = user && a.proxyPassword ? a.proxyPassword->c_str() : nullptr;
    if (kel_ft_get(url.c_str(), file.c_str(), proxy, user, password, nullptr, nullptr, nullptr, kRequestTimeoutMs,
                   &res) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, url.c_str(), *res.errorBuffer ? res.errorBuffer : "request fails");
        return 1;
    }
    return 0;
}

int ovUpdater::Impl::fetchIndex(std::unique_ptr<ov_xml_update> *index)
{
    const std::optional<std::string> tmp = kel_tmpnam();
    if (!tmp)
        return kel_sys_error(st, KEL_LOC, nullptr, "mkstemp()");
    const std::string url = a.url + "/.index.xml";
    int rc = get(url, *tmp);
    if (!rc) {
        *index = ov_xml_update_read(*tmp, st);
        if (!*index) {
            kel_err_push(st, -1, "%s: %s; kel_xml2_parse() fails", KEL_LOC, url.c_str());
            rc = 1;
        }
    }
    ::unlink(tmp->c_str());
    return rc;
}

int ovUpdater::Impl::mark(ov_xml_update &index)
{
    // The update dialog's check, names refused included; of what it marks
    // the updater takes the entries the running program leaves to it.
    if (ov_updateMark(index, a.programHome, a.dataHome, st))
        return 1;
    for (const auto &f : index.FILE_LIST) {
        if (!f->mark || ov_updateInstallsHere(*f))
            continue;
        Entry e;
        e.fname = *f->FNAME;
        e.target = *ov_updateTarget(e.fname, a.programHome, a.dataHome);
        e.del = f->FL_DEL.has_value();
        e.exe = f->FL_EXE.has_value();
        e.size = f->SIZE;
        e.md5 = f->MD5;
        entries.push_back(std::move(e));
    }
    return 0;
}

int ovUpdater::Impl::makeDirs(const Entry &e)
{
    const std::string &home = e.target.data ? a.dataHome : a.programHome;
    const std::string rel = e.target.path.substr(home.size() + 1);
    std::string dir = home;
    size_t at = 0;
    for (size_t slash; (slash = rel.find('/', at)) != rel.npos; at = slash + 1) {
        dir += "/" + rel.substr(at, slash - at);
        struct stat sb;
        if (::lstat(dir.c_str(), &sb) == 0) {
            if (S_ISDIR(sb.st_mode))
                continue;
            kel_err_push(st, -1, "%s: %s; not a directory", KEL_LOC, dir.c_str());
            return 1;
        }
        if (kel_mkdir(dir.c_str(), 0755, st) != 0)
            return 1;
        madeDirs.push_back(dir);
    }
    return 0;
}

int ovUpdater::Impl::fetch(Entry &e)
{
    if (makeDirs(e))
        return 1;
    e.fresh = e.target.path + ".dl";
    e.download = e.target.gz ? e.target.path + ".dlgz" : e.fresh;
    downloads.push_back(e.download);
    if (get(a.url + "/" + ov_updateUrlEncode(e.fname), e.download))
        return 1;
    if (e.target.gz) {
        downloads.push_back(e.fresh);
        const int rc = kel_zlib_unzip(e.download.c_str(), e.fresh.c_str(), st);
        ::unlink(e.download.c_str());
        if (rc) {
            kel_err_push(st, -1, "%s: kel_zlib_unzip() fails", KEL_LOC);
            return 1;
        }
    }
    if (ov_updateVerify(e.fresh, e.size, e.md5, st))
        return 1;
    const unsigned mode = ov_updateInstallMode(e.target.path, e.exe);
    if (::chmod(e.fresh.c_str(), mode) != 0)
        return kel_sys_error(st, KEL_LOC, e.fresh.c_str(), "chmod()");
    return 0;
}

int ovUpdater::Impl::install()
{
    // Each file is replaced the way every file is written: the old one stays
    // until the new one, synced, takes its name in one rename; the ".dlbk"
    // is a second name for the old one made before. Whenever the updater
    // ends, every path holds its old or its new file.
    for (const Entry &e : entries) {
        const std::string &path = e.target.path;
        const std::string backup = path + ".dlbk";
        struct stat sb;
        const bool existed = ::lstat(path.c_str(), &sb) == 0;
        if (e.del) {
            if (!existed)
                continue;
            if (kel_rename(path.c_str(), backup.c_str(), st))
                return 1;
            done.push_back({Step::Removed, path, backup});
            continue;
        }
        if (existed) {
            if (kel_keep_backup(path, backup, st))
                return 1;
            done.push_back({Step::Backup, path, backup});
        }
        if (kel_atomic_install(e.fresh, path, st))
            return 1;
        if (existed)
            done.back().kind = Step::Replaced;
        else
            done.push_back({Step::Added, path, backup});
    }
    return 0;
}

int ovUpdater::Impl::undo()
{
    int rc = 0;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        bool ok = true;
        switch (it->kind) {
        case Step::Backup:
            ok = ::unlink(it->backup.c_str()) == 0 || errno == ENOENT;
            break;
        case Step::Added:
            ok = ::unlink(it->path.c_str()) == 0 || errno == ENOENT;
            break;
        case Step::Replaced:
        case Step::Removed:
            // One rename: the old file takes its name back over the new one.
            ok = kel_rename(it->backup.c_str(), it->path.c_str(), st) == 0;
            break;
        }
        if (!ok) {
            kel_err_push(st, -1, "%s: %s; cannot be put back", KEL_LOC, it->path.c_str());
            rc = 1;
        }
    }
    done.clear();
    return rc;
}

void ovUpdater::Impl::discardDownloads()
{
    for (const std::string &d : downloads)
        ::unlink(d.c_str());
    downloads.clear();
    // Only the directories this run made, and only once they are empty.
    for (auto it = madeDirs.rbegin(); it != madeDirs.rend(); ++it)
        ::rmdir(it->c_str());
    madeDirs.clear();
}

ovUpdater::ovUpdater(ovUpdaterArgs args) : impl_(std::make_unique<Impl>())
{
    impl_->a = std::move(args);
}

ovUpdater::~ovUpdater()
{
    impl_->discardDownloads();
}

int ovUpdater::run(int *installed, kel_el_estack *st)
{
    Impl &r = *impl_;
    r.st = st;
    *installed = 0;
    if (kel_ft_global_init() != 0) {
        kel_err_push(st, -1, "%s: kel_ft_global_init() fails", KEL_LOC);
        return 1;
    }
    std::unique_ptr<ov_xml_update> index;
    if (r.fetchIndex(&index) || r.mark(*index))
        return 1;
    for (Entry &e : r.entries)
        if (!e.del && r.fetch(e))
            return 1;
    if (r.install()) {
        r.undo();
        return 1;
    }
    // Installed: the downloads are in place now; the directories made stay
    // known for a roll-back.
    r.downloads.clear();
    *installed = static_cast<int>(r.entries.size());
    return 0;
}

int ovUpdater::rollBack(kel_el_estack *st)
{
    impl_->st = st;
    const int rc = impl_->undo();
    impl_->discardDownloads();
    return rc;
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

int ov_updaterWaitForLock(ovInstanceLock *lock, int waitMs, kel_el_estack *st)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int rc = lock->acquire(st);
        if (rc == 0)
            return 0;
        if (rc != OV_INSTANCE_RUNNING) {
            kel_err_push(st, -1, "%s: ovInstanceLock::acquire() fails", KEL_LOC);
            return 1;
        }
        if (std::chrono::steady_clock::now() >= until) {
            kel_err_push(st, -1, "%s: the program still runs after %d s", KEL_LOC, waitMs / 1000);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int ov_updaterStartProgram(const std::string &programHome, int watchMs, std::string *why, kel_el_estack *st)
{
    const std::string program = programHome + "/bin/ovanta2";
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (!startsWith(std::string(v), "OV_PROXY_PASSWORD=") && !startsWith(std::string(v), "OV_HOME="))
            env.emplace_back(v);
    }
    env.push_back("OV_HOME=" + programHome);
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
