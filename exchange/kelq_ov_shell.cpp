// The shell's "open" through the desktop's opener, watched until it ends.
// The toolkit's own desktop services only say whether the opener started;
// an opener that finds no program for the file ends at once with a status
// that nobody would see.
#include "exchange/kelq_ov_shell.h"

#include "base/kel_format.h"
#include "ui/kelq_application.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

kelqOVShellOpenFn g_shell_hook;

// What of the opener's error output is kept: enough for its last lines.
constexpr qsizetype kKeptErrorOutput = 4096;

std::string lastLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? std::string() : QString::fromLocal8Bit(lines.back().trimmed()).toStdString();
}

} // namespace

namespace {

// Starts the desktop's opener on path; ended is called on the GUI thread
// with its exit status (-1 when it crashed) and the last line of its error
// output, however long after. 0, or ENOENT when it cannot start.
int startOpener(const std::string &path, std::function<void(int status, const std::string &message)> ended)
{
    // Owned by the application, not by the window that asked: the window
    // may close while a viewer started through the opener still runs.
    auto *opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({QFile::decodeName(QByteArray::fromStdString(path))});
    opener->setStandardInputFile(QProcess::nullDevice());
    // A viewer run by the opener writes to these too: its output is dropped
    // and its error output read as it comes, so that no pipe ever fills.
    opener->setStandardOutputFile(QProcess::nullDevice());
    auto errors = std::make_shared<QByteArray>();
    QObject::connect(opener, &QProcess::readyReadStandardError, opener, [opener, errors] {
        errors->append(opener->readAllStandardError());
        if (errors->size() > kKeptErrorOutput)
            errors->remove(0, errors->size() - kKeptErrorOutput);
    });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, errors, ended = std::move(ended)](int code, QProcess::ExitStatus how) {
                         errors->append(opener->readAllStandardError());
                         opener->deleteLater();
                         ended(how == QProcess::NormalExit ? code : -1, lastLine(*errors));
                     });
    opener->start();
    // Only the start is waited for (fork and exec), never the opener's work.
    if (!opener->waitForStarted(-1)) {
        delete opener;
        return ENOENT;
    }
    return 0;
}

} // namespace

int kelq_ovShellOpen(const std::string &path, kelqOVOpenFailedFn failed)
{
    if (g_shell_hook)
        return g_shell_hook(path);
    return startOpener(path, [failed = std::move(failed)](int status, const std::string &message) {
        if (status != 0 && failed)
            failed({status, message});
    });
}

std::optional<kelqOVOpenFailure> kelq_ovShellOpenChecked(const std::string &path, int verdictMs)
{
    auto cannotStart = [](int err) { return kelqOVOpenFailure{err, std::strerror(err), false}; };
    if (g_shell_hook) {
        const int err = g_shell_hook(path);
        return err ? std::optional<kelqOVOpenFailure>(cannotStart(err)) : std::nullopt;
    }
    // The verdict outlives this call: an opener that ends later finds it
    // no longer listened to.
    struct Verdict {
        QEventLoop *loop = nullptr;
        std::optional<kelqOVOpenFailure> failure;
        bool ended = false;
    };
    auto verdict = std::make_shared<Verdict>();
    QEventLoop loop;
    verdict->loop = &loop;
    const int err = startOpener(path, [verdict](int status, const std::string &message) {
        if (!verdict->loop)
            return;
        verdict->ended = true;
        if (status != 0)
            verdict->failure = kelqOVOpenFailure{status, message};
        verdict->loop->quit();
    });
    if (err) {
        verdict->loop = nullptr;
        return cannotStart(err);
    }
    if (!verdict->ended) {
        QTimer::singleShot(verdictMs, &loop, &QEventLoop::quit);
        kelqApp->setWaitCursor(true);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        kelqApp->setWaitCursor(false);
    }
    verdict->loop = nullptr;
    return verdict->failure;
}

std::string kelq_ovOpenFailureText(const char *location, const kelqOVOpenFailure &failure)
{
    return kel_format("%s: %s", location, kelq_ovOpenFailureDetail(failure).c_str());
}

std::string kelq_ovOpenFailureDetail(const kelqOVOpenFailure &failure)
{
    return kel_format("xdg-open (%d; %s)", failure.status, failure.message.c_str());
}

kelqOVShellOpenFn kelq_ovSetShellOpenHook(kelqOVShellOpenFn fn)
{
    kelqOVShellOpenFn old = std::move(g_shell_hook);
    g_shell_hook = std::move(fn);
    return old;
}
