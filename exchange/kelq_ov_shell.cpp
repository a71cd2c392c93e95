// The shell's "open" through the desktop services.
#include "exchange/kelq_ov_shell.h"

#include <QDesktopServices>
#include <QUrl>

#include <cerrno>

namespace {

kelqOVShellOpenFn g_hook;

} // namespace

int kelq_ovShellOpen(const std::string &path)
{
    if (g_hook)
        return g_hook(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))) ? 0 : ENOENT;
}

kelqOVShellOpenFn kelq_ovSetShellOpenHook(kelqOVShellOpenFn fn)
{
    kelqOVShellOpenFn old = std::move(g_hook);
    g_hook = std::move(fn);
    return old;
}
