// The program as a process (ovanta2_test: the shipped start with its boxes
// recorded on standard error): exit codes and texts of a bad command line
// and of missing directories, one instance per user and the lock that the
// end of the process frees, and the file-type registration of a start.
#include "ov_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

using ov_test::OvProcess;
using ov_test::OvSandbox;

bool contains(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

TEST(ProgramProcess, BadPeriodEndsWithUsageAndTheErrorReport)
{
    OvSandbox box;
    OvProcess p(box, {"-o", box.home(), "-O", box.data(), "-z", "1-00/2015"});
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.exitCode(), 1);
    const std::string err = p.stderrText();
    EXPECT_EQ(err.rfind("Usage: ", 0), 0u) << err;
    for (const char *line : {"Options:\n\t-o programmm-directory ($OV_HOME)\n", "\t-O data-directory ($OV_DAT_HOME)\n",
                             "\t-p prüfung\n", "\t-a abstimmen\n", "\t-f width (force font-width)\n",
                             "\t-m EW-Modus\n", "\t-g fname (EW-Modus Auswertungsdatei in fname speichern)\n",
                             "\t-F fkn (EW-Modus)\n",
                             "\t-z Buchungszeitraum (EW-Modus) zrvon-zrbis/jahr (z.B. 01-00/2015)\n",
                             "\t-x debug_level\n"})
        EXPECT_TRUE(contains(err, line)) << line;
    const std::string report = p.dialog(0);
    EXPECT_TRUE(contains(report, "\nOoops! interner fehler bei:\nmain()[ov.cpp#")) << report;
    EXPECT_TRUE(contains(report, "Zeitraum ungültig")) << report;
    EXPECT_TRUE(contains(report, "process_arguments() fails")) << report;
    EXPECT_FALSE(contains(err, "event loop running"));
    // The lock went with the process.
    EXPECT_TRUE(box.lockIsFree());
}

TEST(ProgramProcess, WithoutProgramDirectoryTheStartFails)
{
    OvSandbox box;
    OvProcess p(box, {});
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.exitCode(), 1);
    const std::string report = p.dialog(0);
    EXPECT_TRUE(contains(report, "OV_HOME not set")) << report;
    EXPECT_TRUE(contains(report, "OV_DAT_HOME not set")) << report;
    EXPECT_TRUE(contains(report, "process_arguments() fails")) << report;
}

TEST(ProgramProcess, SecondStartIsRefusedAndTheFirstRunsOn)
{
    OvSandbox box;
    box.makeDataDir();
    OvProcess first(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(first.waitForStderr("event loop running")) << first.stderrText();
    EXPECT_FALSE(box.lockIsFree());

    OvProcess second(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.stderrText(),
              "dialog: k.e.l. Ovanta - Fehler\n"
              "Ovanta ist bereits einmal auf diesem Computer gestart.<br>Das Programm kann nicht zweimal gestartet "
              "werden.\nstack:\n\nend dialog\n");
    EXPECT_TRUE(first.running());

    // However the first one ends, the lock is free afterwards.
    first.kill(SIGKILL);
    EXPECT_TRUE(box.lockIsFree());
}

TEST(ProgramProcess, FirstStartRegistersTheFileTypeAndLaterStartsLeaveIt)
{
    OvSandbox box;
    box.makeDataDir();
    const std::string package = box.xdgData() + "/mime/packages/ovanta2.xml";
    const std::string desktop = box.xdgData() + "/applications/KEL.Ovanta2File.desktop";
    {
        OvProcess p(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        p.kill(SIGTERM);
    }
    ASSERT_TRUE(std::filesystem::exists(package));
    const std::string entry = box.read(desktop);
    EXPECT_TRUE(contains(entry, "Exec=\"" + box.home() + "/bin/ovanta2\" %f\n")) << entry;

    box.write(desktop, "kept\n");
    {
        OvProcess p(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        p.kill(SIGTERM);
    }
    EXPECT_EQ(box.read(desktop), "kept\n");
}

TEST(ProgramProcess, UnusableDesktopDirectoriesDoNotStopTheStart)
{
    {
        SCOPED_TRACE("data home below a file");
        OvSandbox box;
        box.makeDataDir();
        box.write(box.root() + "/plain", "x");
        box.env().insert("XDG_DATA_HOME", QString::fromStdString(box.root() + "/plain/data"));
        OvProcess p(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        EXPECT_FALSE(contains(p.stderrText(), "dialog: "));
        p.kill(SIGTERM);
    }
    {
        SCOPED_TRACE("desktop entry cannot be written");
        OvSandbox box;
        box.makeDataDir();
        std::filesystem::create_directories(box.xdgData() + "/applications/KEL.Ovanta2File.desktop/x");
        OvProcess p(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        const std::string report = p.dialog(0);
        EXPECT_TRUE(contains(report, "win32RegRegisterOvFiletype() fails")) << report;
        p.kill(SIGTERM);
    }
}
