// The detached start through the toolkit's process class.
#include "exchange/kelq_ov_launch.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cerrno>
#include <unistd.h>

namespace {

// The replacement starter. While it holds a function, kelq_ovStartDetached passes every launch to
// it and starts nothing itself.
kelqOVLaunchFn g_hook;

} // namespace

int kelq_ovStartDetached(const kelqOVLaunch &launch)
{
    if (g_hook)
        return g_hook(launch);
    // The process class says only that a start failed; the system says why.
    if (launch.program.empty())
        return ENOENT;
    // Only a program given with a slash is checked here; a bare name is left to the process
    // class's search. If access() fails without setting errno, the result is ENOENT.
    if (launch.program.find('/') != std::string::npos && ::access(launch.program.c_str(), X_OK) != 0)
        return errno ? errno : ENOENT;
    QProcess p;
    p.setProgram(QString::fromStdString(launch.program));
    QStringList args;
    for (const std::string &a : launch.args)
        args << QString::fromStdString(a);
    p.setArguments(args);
    if (!launch.env.empty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : launch.env)
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        p.setProcessEnvironment(env);
    }
    // Past the checks above, the process class gives only success or failure, so every failed
    // start is reported as ENOENT.
    return p.startDetached() ? 0 : ENOENT;
}

kelqOVLaunchFn kelq_ovSetLaunchHook(kelqOVLaunchFn fn)
{
    // The old starter is moved out first, so the caller gets back exactly the one being replaced.
    kelqOVLaunchFn old = std::move(g_hook);
    g_hook = std::move(fn);
    return old;
}
