// Runs ovanta2_test (the program with its boxes recorded on standard error)
// in a sandbox of its own: private XDG directories, runtime directory and
// program directory, no OV_HOME/OV_DAT_HOME from the caller's environment.
#pragma once

#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ov_test {

class OvSandbox {
public:
    OvSandbox()
    {
        std::filesystem::create_directories(root() + "/run");
        ::chmod((root() + "/run").c_str(), 0700);
        std::filesystem::create_directories(home());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HOME", QString::fromStdString(root()));
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(root() + "/config"));
        env_.insert("XDG_DATA_HOME", QString::fromStdString(xdgData()));
        env_.insert("XDG_CACHE_HOME", QString::fromStdString(root() + "/cache"));
        env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(root() + "/run"));
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("TZ", "Europe/Berlin");
        env_.remove("OV_HOME");
        env_.remove("OV_DAT_HOME");
        env_.remove("OV_TEST_ANSWER");
        env_.remove("EW_HOME");
    }

    std::string root() const { return dir_.path(); }
    std::string home() const { return root() + "/program"; }
    std::string data() const { return root() + "/data"; }
    std::string xdgData() const { return root() + "/share"; }
    QProcessEnvironment &env() { return env_; }

    // The directories a data directory needs before its first start.
    void makeDataDir() const
    {
        for (const char *d : {"spool", "etc/user"})
            std::filesystem::create_directories(data() + "/" + d);
    }
    void write(const std::string &path, const std::string &content) const
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string read(const std::string &path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // True when no process holds the single-instance locks: the one in the
    // runtime directory and the one in the data directory.
    bool lockIsFree() const
    {
        return lockFileIsFree(root() + "/run/kelOvantaMutex.lock") && lockFileIsFree(data() + "/.kelOvantaMutex.lock");
    }
    static bool lockFileIsFree(const std::string &path)
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

private:
    TempDir dir_;
    QProcessEnvironment env_;
};

class OvProcess {
public:
    // wrapper: a command line that runs the program given as its last
    // words (none: the program is started directly).
    OvProcess(OvSandbox &box, const std::vector<std::string> &args, const std::vector<std::string> &wrapper = {})
    {
        QStringList list;
        for (const std::string &w : wrapper)
            list << QString::fromStdString(w);
        if (!wrapper.empty())
            list << QStringLiteral(OVANTA2_TEST_EXE);
        for (const std::string &a : args)
            list << QString::fromStdString(a);
        p_.setProcessEnvironment(box.env());
        p_.setWorkingDirectory(QString::fromStdString(box.root()));
        p_.start(wrapper.empty() ? QStringLiteral(OVANTA2_TEST_EXE) : list.takeFirst(), list);
        p_.waitForStarted(30000);
    }
    ~OvProcess()
    {
        if (p_.state() != QProcess::NotRunning)
            kill(SIGKILL);
    }
    OvProcess(const OvProcess &) = delete;
    OvProcess &operator=(const OvProcess &) = delete;

    // Waits for the end of the process (a sanitizer build starts slowly).
    // A process that ended already counts: the toolkit's wait reports
    // false for it, and a quick build often ends before it is asked.
    bool waitForExit()
    {
        const bool ended = (p_.state() == QProcess::NotRunning && p_.error() != QProcess::FailedToStart) ||
                           p_.waitForFinished(120000);
        collect();
        return ended && p_.exitStatus() == QProcess::NormalExit;
    }
    // Waits until standard error holds the text or the process ended.
    bool waitForStderr(const std::string &text)
    {
        for (int i = 0; i < 1200; ++i) {
            collect();
            if (err_.find(text) != std::string::npos)
                return true;
            if (p_.state() == QProcess::NotRunning)
                return false;
            p_.waitForReadyRead(100);
        }
        return false;
    }
    bool running() const { return p_.state() == QProcess::Running; }
    void kill(int sig)
    {
        ::kill(static_cast<pid_t>(p_.processId()), sig);
        p_.waitForFinished(60000);
        collect();
    }
    int exitCode() const { return p_.exitCode(); }
    std::string stderrText()
    {
        collect();
        return err_;
    }
    // The n-th recorded dialog ("dialog: ..." up to "end dialog"), empty when
    // there are fewer.
    std::string dialog(size_t n)
    {
        collect();
        size_t pos = 0;
        for (size_t i = 0;; ++i) {
            pos = err_.find("dialog: ", pos);
            if (pos == std::string::npos)
                return {};
            const size_t end = err_.find("end dialog\n", pos);
            if (i == n)
                return err_.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? err_.size() : end;
        }
    }

private:
    void collect() { err_ += p_.readAllStandardError().toStdString(); }
    QProcess p_;
    std::string err_;
};

} // namespace ov_test
