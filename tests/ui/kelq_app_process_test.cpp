// The application frame as a whole, one fresh process per case (see
// kelq_scenario.cpp): command-line options and environment, a missing frame
// home, the orderly exit with and without waiting errors, geometry hints
// written at exit, the framework's assertion and the numeric locale.
#include "support/temp_dir.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace {

// exitCode stays -1 unless the process ended normally; out holds standard output only.
struct Result {
    int exitCode = -1;
    std::string out;
};

// Starts the scenario program given by KELQ_SCENARIO_EXE with args, where args[0] names the case,
// and waits up to 120 s. Separate channels keep standard error out of r.out, so the exact
// comparisons see only what the scenario printed; standard error is shown only when the run timed
// out or crashed, and then a default Result is returned.
Result runScenario(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(KELQ_SCENARIO_EXE), args);
    Result r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "scenario did not end normally: " << p.readAllStandardError().toStdString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    return r;
}

QProcessEnvironment baseEnv()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("EW_HOME", "/");
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("EW_LOGNAME");
    return env;
}

// The search resumes one character after each hit, so overlapping hits count: "aa" in "aaa" gives
// 2.
int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// In case one, -D, -x and -u each take the next word, leaving argc=2 with only file.ov2. In case
// two, a trailing -u with no value is dropped while -f dir is kept. In case three, -A and -style
// fusion are taken, the trailing -D is dropped and the flags become 0xb.
TEST(AppProcess, OptionsAreTakenInOrderAndTheRestReachesMain)
{
    struct Case {
        QStringList args;
        std::string expected;
    } cases[] = {
        {{"-D", "text", "-x", "3", "-u", "anna", "file.ov2"},
         "argc=2\nargv[0]=<program>\nargv[1]=file.ov2\nargv[argc]=NULL\ntext=text\nlevel=3\n"
         "login=anna\nEW_LOGNAME=anna\nflags=0x0\n"},
        {{"-f", "dir", "-u"},
         "argc=3\nargv[0]=<program>\nargv[1]=-f\nargv[2]=dir\nargv[argc]=NULL\ntext=<none>\nlevel=0\n"
         "login=<none>\nEW_LOGNAME=<none>\nflags=0x0\n"},
        {{"-A", "-style", "fusion", "x.ov2", "-D"},
         "argc=2\nargv[0]=<program>\nargv[1]=x.ov2\nargv[argc]=NULL\ntext=<none>\nlevel=0\n"
         "login=<none>\nEW_LOGNAME=<none>\nflags=0xb\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // "args" selects the scenario; the case's words follow it as the program's options.
        Result r = runScenario(QStringList{"args"} + c.args, baseEnv());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "ok=1\n" + c.expected);
    }
}

TEST(AppProcess, MissingFrameHomeLeavesTheFrameNotOk)
{
    QProcessEnvironment env = baseEnv();
    // Without EW_HOME the frame is not ok, yet the scenario still exits with 0 and prints the
    // message instead of showing a dialog.
    env.remove("EW_HOME");
    Result r = runScenario({"nohome"}, env);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("ok=0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": EW_HOME not set\n"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "dialog:"), 0);
}

TEST(AppProcess, ExitShowsWaitingErrorsOnceAndKeepsTheStatus)
{
    // With nothing waiting, exit status 3 comes through and nothing but ok=1 is printed; with one
    // waiting entry, exactly one dialog is shown and the status stays 3.
    Result empty = runScenario({"exit-empty"}, baseEnv());
    EXPECT_EQ(empty.exitCode, 3);
    EXPECT_EQ(empty.out, "ok=1\n");

    Result one = runScenario({"exit-entry"}, baseEnv());
    EXPECT_EQ(one.exitCode, 3);
    EXPECT_EQ(count(one.out, "dialog:"), 1) << one.out;
    // "\\n" in the literal is a backslash followed by n, the form in which the scenario prints
    // line breaks inside dialog text.
    EXPECT_NE(one.out.find("dialog: k.e.l. Ovanta - Fehler (Detail) | Ooops! Interner Fehler bei:\\n"),
              std::string::npos)
        << one.out;
}

TEST(AppProcess, ExitWritesTheGeometryHintsOfTheRun)
{
    ov_test::TempDir config;
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    // The hints file lies in a folder named after the virtual desktop size, e.g.
    // kelqt/geometry_hints/1024_768/scenario for 1024 by 768, below the XDG_CONFIG_HOME set to the
    // temporary directory.
    const std::string file = "kelqt/geometry_hints/" + std::to_string(desktop.width()) + "_"
                             + std::to_string(desktop.height()) + "/scenario";
    config.write(file, "Dlg: 11 21 300 200\nOld: 5 5 10 10\n");
    QProcessEnvironment env = baseEnv();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));

    Result r = runScenario({"hints"}, env);
    EXPECT_EQ(r.exitCode, 0);
    const std::string head = "ok=1\nhints=1\nat=10,20\nframe=";
    ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
    // The frame around (30,40,220,120), as the platform draws it.
    const std::string frame = r.out.substr(head.size(), r.out.find('\n', head.size()) - head.size());
    // After the run, the Old line reads 4 4 10 10 and comes first, and the Dlg line holds the
    // frame printed by the scenario.
    EXPECT_EQ(config.read(file), "Old: 4 4 10 10\nDlg: " + frame + "\n");
}

TEST(AppProcess, AssertionShowsTheConditionAndEndsWithFailure)
{
    // A failed assertion shows one dialog naming the condition, here tab, and ends the process
    // with status 1.
    Result r = runScenario({"assert"}, baseEnv());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(count(r.out, "dialog:"), 1) << r.out;
    EXPECT_NE(r.out.find(": Assertion failed: tab\n"), std::string::npos) << r.out;
}

// Needs the German locale installed (tools/test generates it): without it
// the scenario fails instead of proving nothing.
TEST(AppProcess, NumbersKeepTheirPointUnderAGermanLocale)
{
    QProcessEnvironment env = baseEnv();
    // Under German LC_ALL, the scenario must report LC_NUMERIC as C while LC_MONETARY follows the
    // environment, and 12.50 keeps its point.
    env.insert("LC_ALL", "de_DE.UTF-8");
    Result r = runScenario({"locale"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "ok=1\nLC_NUMERIC=C\nLC_MONETARY=de_DE.UTF-8\namount=12.50\n");
}

// The toolkit's German texts do not depend on the language the environment
// names, whether the program was started by a German user or not.
TEST(AppProcess, ToolkitTextsAreGermanWhateverTheEnvironmentsLanguage)
{
    struct Case {
        const char *lang; // nullptr: LANG, LC_ALL and LANGUAGE unset
    } const cases[] = {{nullptr}, {"C"}, {"en_US.UTF-8"}, {"fr_FR.UTF-8"}, {"de_DE.UTF-8"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        QProcessEnvironment env = baseEnv();
        // LC_MESSAGES is removed too; a null lang leaves all four unset, and the other cases set
        // LANG and LANGUAGE alike.
        for (const char *v : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(v);
        if (c.lang) {
            env.insert("LANG", c.lang);
            env.insert("LANGUAGE", c.lang);
        }
        Result r = runScenario({"toolkit-language"}, env);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        // The same German button and label texts are expected for each of the five environments.
        EXPECT_EQ(r.out, "ok=1\nCancel=Abbrechen\nLook in=Suchen in:\n");
    }
}

} // namespace
