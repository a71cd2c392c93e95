// GoogleTest main for widget tests: one application frame for the whole
// program, created before any test runs, as the program's main() creates it.
// Runs headless with a temporary home; ends like the program does, without
// static destructors under a live toolkit application.
#include "ui/kelq_ew_app.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// The headless platform cannot raise windows and says so each time; that
// says nothing about the code under test.
void quietOffscreen(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (msg == QLatin1String("This plugin does not support raise()"))
        return;
    if (g_defaultHandler)
        g_defaultHandler(type, ctx, msg);
    else
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// The program refreshes the desktop's caches with tools it starts and does
// not wait for. Run from a test, they could still write into the test's
// sandbox while the test removes it, and leave it behind in /tmp. Stand-ins
// that do nothing come first on the path; the registration's test runs the
// real tools itself and waits for them.
bool quietDesktopTools(const std::string &home)
{
    const std::string bin = home + "/bin";
    if (mkdir(bin.c_str(), 0700) != 0)
        return false;
    for (const char *tool : {"update-mime-database", "update-desktop-database"}) {
        const std::string path = bin + "/" + tool;
        FILE *f = std::fopen(path.c_str(), "w");
        if (!f)
            return false;
        const bool written = std::fputs("#!/bin/sh\nexit 0\n", f) >= 0;
        if (std::fclose(f) != 0 || !written || chmod(path.c_str(), 0700) != 0)
            return false;
    }
    const char *path = std::getenv("PATH");
    const std::string searched = bin + ":" + (path && *path ? path : "/usr/bin:/bin");
    return setenv("PATH", searched.c_str(), 1) == 0;
}

// QTest stamps the clicks it makes with a count of its own, half a second
// on per click, not with a time, while the box guard judges input by its
// stamps, in the one clock the display gives. On the headless display every
// click the toolkit reports as the display's is one of QTest's: it goes
// unstamped, as synthesized input does, and counts as made when it
// arrives. A click a test posts itself keeps the stamp it was given.
class UnstampTestClicks : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (e->spontaneous())
                static_cast<QMouseEvent *>(e)->setTimestamp(0);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Europe/Berlin", 0);
    setenv("EW_HOME", "/", 0);
    // A death test's child is this program again, and it dies: it keeps the
    // home of the run that started it, which that run takes away.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild = deathTestChild || std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
    std::string home;
    if (!deathTestChild) {
        home = (std::filesystem::temp_directory_path() / "ovhome.XXXXXX").string();
        if (!mkdtemp(home.data()))
            return 2;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        if (!quietDesktopTools(home))
            return 2;
    }
    g_defaultHandler = qInstallMessageHandler(quietOffscreen);

    ::testing::InitGoogleTest(&argc, argv);
    auto *frame = new kelqEWApplication(argc, argv, "k.e.l. Ovanta", nullptr, 0, 3);
    if (!frame->isOk()) {
        std::fprintf(stderr, "test main: the application frame did not start\n");
        return 2;
    }
    // After the guard's own filter, so that it runs first.
    qApp->installEventFilter(new UnstampTestClicks);
    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    if (!home.empty())
        std::filesystem::remove_all(home, ec);
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(rc);
}
