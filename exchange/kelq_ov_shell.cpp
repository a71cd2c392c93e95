// The shell's "open" through the desktop's opener, watched until it ends.
// The toolkit's own desktop services only say whether the opener started;
// an opener that finds no program for the file ends at once with a status
// that nobody would see.
#include "exchange/kelq_ov_shell.h"

#include "base/kel_format.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cerrno>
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

int kelq_ovShellOpen(const std::string &path, kelqOVOpenFailedFn failed)
{
    if (g_shell_hook)
        return g_shell_hook(path);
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
                     [opener, errors, failed = std::move(failed)](int code, QProcess::ExitStatus how) {
                         errors->append(opener->readAllStandardError());
                         opener->deleteLater();
                         if (how == QProcess::NormalExit && code == 0)
                             return;
                         if (failed)
                             failed({how == QProcess::NormalExit ? code : -1, lastLine(*errors)});
                     });
    opener->start();
    // Only the start is waited for (fork and exec), never the opener's work.
    if (!opener->waitForStarted(-1)) {
        delete opener;
        return ENOENT;
    }
    return 0;
}

std::string kelq_ovOpenFailureText(const char *location, const kelqOVOpenFailure &failure)
{
    return kel_format("%s: xdg-open (%d; %s)", location, failure.status, failure.message.c_str());
}

kelqOVShellOpenFn kelq_ovSetShellOpenHook(kelqOVShellOpenFn fn)
{
    kelqOVShellOpenFn old = std::move(g_shell_hook);
    g_shell_hook = std::move(fn);
    return old;
}
