// The updater's steps. Everything the index says is checked before a file is
// touched, and every change is journalled so that a failure can put back
// exactly what this run moved.
#include "updater/ov_updater.h"

#include "app/ov_instance_lock.h"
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

// One marked entry on its way in.
struct Entry {
    std::string fname;
    ovUpdateTarget target;
    bool del = false;
    bool exe = false;
    std::optional<std::string> size, md5;
    std::string download; // ".dl" or ".dlgz" as fetched
    std::string fresh;    // the checked file, ".dl"
};

// What this run changed, in order, to be undone backwards.
struct Step {
    enum Kind { Backup, Install } kind;
    std::string from, to;
};

class Run {
public:
    Run(const ovUpdaterArgs &a, kel_el_estack *st) : a_(a), st_(st) {}
    ~Run() { discardDownloads(); }

    int run(int *installed);

private:
    int fetchIndex(std::unique_ptr<ov_xml_update> *index);
    int mark(ov_xml_update &index);
    int makeDirs(const Entry &e);
    int fetch(Entry &e);
    int install();
    void undo();
    void discardDownloads();
    int get(const std::string &url, const std::string &file);

    const ovUpdaterArgs &a_;
    kel_el_estack *st_;
    std::vector<Entry> entries_;
    std::vector<std::string> madeDirs_, downloads_;
    std::vector<Step> done_;
};

int Run::get(const std::string &url, const std::string &file)
{
    kel_ft_result res;
    const char *proxy = a_.proxy ? a_.proxy->c_str() : nullptr;
    const char *user = a_.proxy && a_.proxyUser ? a_.proxyUser->c_str() : nullptr;
    const char *password = user && a_.proxyPassword ? a_.proxyPassword->c_str() : nullptr;
    if (kel_ft_get(url.c_str(), file.c_str(), proxy, user, password, nullptr, nullptr, nullptr, kRequestTimeoutMs,
                   &res) != 0) {
        kel_err_push(st_, -1, "%s: %s; %s", KEL_LOC, url.c_str(),
                     *res.errorBuffer ? res.errorBuffer : "request fails");
        return 1;
    }
    return 0;
}

int Run::fetchIndex(std::unique_ptr<ov_xml_update> *index)
{
    const std::optional<std::string> tmp = kel_tmpnam();
    if (!tmp)
        return kel_sys_error(st_, KEL_LOC, nullptr, "mkstemp()");
    const std::string url = a_.url + "/.index.xml";
    int rc = get(url, *tmp);
    if (!rc) {
        *index = ov_xml_update_read(*tmp, st_);
        if (!*index) {
            kel_err_push(st_, -1, "%s: %s; kel_xml2_parse() fails", KEL_LOC, url.c_str());
            rc = 1;
        }
    }
    ::unlink(tmp->c_str());
    return rc;
}

int Run::mark(ov_xml_update &index)
{
    // The update dialog's check, names refused included; of what it marks
    // the updater takes the entries the running program leaves to it.
    if (ov_updateMark(index, a_.programHome, a_.dataHome, st_))
        return 1;
    for (const auto &f : index.FILE_LIST) {
        if (!f->mark || ov_updateInstallsHere(*f))
            continue;
        Entry e;
        e.fname = *f->FNAME;
        e.target = *ov_updateTarget(e.fname, a_.programHome, a_.dataHome);
        e.del = f->FL_DEL.has_value();
        e.exe = f->FL_EXE.has_value();
        e.size = f->SIZE;
        e.md5 = f->MD5;
        entries_.push_back(std::move(e));
    }
    return 0;
}

int Run::makeDirs(const Entry &e)
{
    const std::string &home = e.target.data ? a_.dataHome : a_.programHome;
    const std::string rel = e.target.path.substr(home.size() + 1);
    std::string dir = home;
    size_t at = 0;
    for (size_t slash; (slash = rel.find('/', at)) != rel.npos; at = slash + 1) {
        dir += "/" + rel.substr(at, slash - at);
        struct stat sb;
        if (::lstat(dir.c_str(), &sb) == 0) {
            if (S_ISDIR(sb.st_mode))
                continue;
            kel_err_push(st_, -1, "%s: %s; not a directory", KEL_LOC, dir.c_str());
            return 1;
        }
        if (kel_mkdir(dir.c_str(), 0755, st_) != 0)
            return 1;
        madeDirs_.push_back(dir);
    }
    return 0;
}

int Run::fetch(Entry &e)
{
    if (makeDirs(e))
        return 1;
    e.fresh = e.target.path + ".dl";
    e.download = e.target.gz ? e.target.path + ".dlgz" : e.fresh;
    downloads_.push_back(e.download);
    if (get(a_.url + "/" + ov_updateUrlEncode(e.fname), e.download))
        return 1;
    if (e.target.gz) {
        downloads_.push_back(e.fresh);
        const int rc = kel_zlib_unzip(e.download.c_str(), e.fresh.c_str(), st_);
        ::unlink(e.download.c_str());
        if (rc) {
            kel_err_push(st_, -1, "%s: kel_zlib_unzip() fails", KEL_LOC);
            return 1;
        }
    }
    if (ov_updateVerify(e.fresh, e.size, e.md5, st_))
        return 1;
    const unsigned mode = ov_updateInstallMode(e.target.path, e.exe);
    if (::chmod(e.fresh.c_str(), mode) != 0)
        return kel_sys_error(st_, KEL_LOC, e.fresh.c_str(), "chmod()");
    return 0;
}

int Run::install()
{
    for (const Entry &e : entries_) {
        const std::string backup = e.target.path + ".dlbk";
        struct stat sb;
        if (::lstat(e.target.path.c_str(), &sb) == 0) {
            if (kel_rename(e.target.path.c_str(), backup.c_str(), st_))
                return 1;
            done_.push_back({Step::Backup, e.target.path, backup});
        }
        if (e.del)
            continue;
        if (kel_rename(e.fresh.c_str(), e.target.path.c_str(), st_))
            return 1;
        done_.push_back({Step::Install, e.fresh, e.target.path});
    }
    return 0;
}

void Run::undo()
{
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
        if (it->kind == Step::Install)
            ::unlink(it->to.c_str());
        else if (kel_rename(it->to.c_str(), it->from.c_str(), st_))
            kel_err_push(st_, -1, "%s: %s; cannot be put back", KEL_LOC, it->from.c_str());
    }
    done_.clear();
}

void Run::discardDownloads()
{
    for (const std::string &d : downloads_)
        ::unlink(d.c_str());
    downloads_.clear();
    for (auto it = madeDirs_.rbegin(); it != madeDirs_.rend(); ++it)
        ::rmdir(it->c_str());
    madeDirs_.clear();
}

int Run::run(int *installed)
{
    std::unique_ptr<ov_xml_update> index;
    if (fetchIndex(&index) || mark(*index))
        return 1;
    for (Entry &e : entries_)
        if (!e.del && fetch(e))
            return 1;
    if (install()) {
        undo();
        return 1;
    }
    // Installed: the downloads are in place now, nothing is left to discard.
    downloads_.clear();
    madeDirs_.clear();
    *installed = static_cast<int>(entries_.size());
    return 0;
}

} // namespace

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

int ov_updaterRun(const ovUpdaterArgs &args, int *installed, kel_el_estack *st)
{
    *installed = 0;
    if (kel_ft_global_init() != 0) {
        kel_err_push(st, -1, "%s: kel_ft_global_init() fails", KEL_LOC);
        return 1;
    }
    Run run(args, st);
    return run.run(installed);
}

int ov_updaterStartProgram(const std::string &programHome, kel_el_estack *st)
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
    if (rc != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, program.c_str(), kel_win_error_text("posix_spawn()", rc).c_str());
        return 1;
    }
    return 0;
}
