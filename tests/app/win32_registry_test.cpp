// The installation values and the ".ov2" registration: what the INI file and
// the environment give, what the registration writes (checked by the
// desktop's own validators), when it writes and how it fails.
#include "app/win32_registry.h"

#include "ov_env.h"
#include "support/estack.h"
#include "support/shell.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using ov_test::ScopedEnv;
using ov_test::shell_out;
using ov_test::shell_quote;
using ov_test::Stack;
using ov_test::XdgHome;

// kPackage and kDesktop are relative to the XDG data directory: xdg.dataFile() turns them into
// full paths, and xdg.dir().read() reaches them under "data/".
const char *kPackage = "mime/packages/ovanta2.xml";
const char *kDesktop = "applications/KEL.Ovanta2File.desktop";

bool exists(const std::string &p)
{
    return std::filesystem::exists(p);
}

} // namespace

TEST(Registry, ValuesComeFromEnvironmentOrIniFile)
{
    XdgHome xdg;
    // The INI value is quoted and holds escaped quotes, and the expected result has neither the
    // outer quotes nor the backslashes, so the reader unquotes and unescapes the value.
    xdg.ini("[General]\nOV_HOME=\"/opt/with space/\\\"q\\\"\"\nOV_DAT_HOME=/srv/data\n");
    Stack st;
    EXPECT_EQ(win32RegOvHome(st.st).value_or("<none>"), "/opt/with space/\"q\"");
    EXPECT_EQ(win32RegOvDatHome(st.st).value_or("<none>"), "/srv/data");
    {
        // Inside this block the environment variable wins over the OV_DAT_HOME the INI file gives.
        ScopedEnv env("OV_DAT_HOME", "/env/data");
        EXPECT_EQ(win32RegOvDatHome(st.st).value_or("<none>"), "/env/data");
    }
    // The last argument decides whether a missing key counts as an error. With true the lookup
    // gives nullopt and pushes nothing, so the stack stays empty. With false the same lookup
    // pushes a message naming the key and errno 2.
    EXPECT_EQ(win32RegVar(st.st, "OTHER", true), std::nullopt);
    EXPECT_EQ(st.size(), 0);
    EXPECT_EQ(win32RegVar(st.st, "OTHER", false), std::nullopt);
    EXPECT_EQ(st.top_message(), "OTHER; QSettings::value() (2; No such file or directory); 2");
}

TEST(Registry, MissingIniFileFailsEvenForAnOptionalValue)
{
    XdgHome xdg;
    Stack st;
    // Without an INI file the lookup fails on the file itself: the message names the INI path and
    // open(), not the key, and the top entry is tagged with the reading function and its source
    // file.
    EXPECT_EQ(win32RegOvDatHome(st.st), std::nullopt);
    EXPECT_EQ(st.top_message(), "'" + xdg.iniPath() + "'; open() (2; No such file or directory)");
    EXPECT_EQ(st.top().rfind("win32RegVar()[win32_registry.cpp#", 0), 0u);
}

TEST(Registry, SetOvRegValWritesTheIniFileAndKeepsOtherKeys)
{
    XdgHome xdg;
    Stack st;
    // Created with its directory when missing.
    ASSERT_EQ(win32RegSetOvRegVal(st.st, "/first"), 0) << st.text();
    EXPECT_EQ(win32RegOvDatHome(st.st).value_or("<none>"), "/first");

    // The INI file now has a second section. After the setter runs, OV_HOME and [Other]/key must
    // both still be there, so the setter changes one key and keeps the rest of the file.
    xdg.ini("[General]\nOV_HOME=/opt/ov\n[Other]\nkey=value\n");
    // The value holds quotes, a backslash, a semicolon, an equals sign and a trailing space, all
    // of which matter to INI syntax. Reading it back must give the same bytes.
    const std::string odd = "/data with \"quotes\", \\back; and=sign ";
    ASSERT_EQ(win32RegSetOvRegVal(st.st, odd.c_str()), 0) << st.text();
    EXPECT_EQ(win32RegOvDatHome(st.st).value_or("<none>"), odd);
    EXPECT_EQ(win32RegOvHome(st.st).value_or("<none>"), "/opt/ov");
    // [Other] is read with QSettings directly, apart from the functions under test.
    QSettings ini(QString::fromStdString(xdg.iniPath()), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Other/key").toString().toStdString(), "value");
    EXPECT_EQ(st.size(), 0);
}

TEST(Registry, FileTypeIsWrittenOnceAndAcceptedByTheDesktopTools)
{
    XdgHome xdg;
    Stack st;
    const std::string program = "/opt/k.e.l. Ovanta/bin/ovanta2";
    // With force false on an empty data home, both the MIME package and the desktop entry are
    // created.
    ASSERT_EQ(win32RegSetOvFiletype(st.st, program.c_str(), false), 0) << st.text();
    const std::string package = xdg.dataFile(kPackage);
    const std::string desktop = xdg.dataFile(kDesktop);
    ASSERT_TRUE(exists(package));
    ASSERT_TRUE(exists(desktop));
    // The program path contains spaces, so the Exec line wraps it in double quotes and adds %f for
    // the file to open.
    EXPECT_EQ(xdg.dir().read("data/" + std::string(kDesktop)),
              "[Desktop Entry]\nType=Application\nName=k.e.l. Ovanta2 Datei\n"
              "Exec=\"/opt/k.e.l. Ovanta/bin/ovanta2\" %f\nMimeType=application/ovanta2;\n"
              "NoDisplay=true\nTerminal=false\n");
    const std::string mime = xdg.dir().read("data/" + std::string(kPackage));
    EXPECT_NE(mime.find("<mime-type type=\"application/ovanta2\">"), std::string::npos);
    EXPECT_NE(mime.find("<comment>k.e.l. Ovanta2 Datei</comment>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.ov2\"/>"), std::string::npos);

    int status = -1;
    // The generated files must satisfy the desktop's own validators, and desktop-file-validate
    // must not print even a warning.
    std::string out = shell_out("xmllint --noout " + shell_quote(package) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    out = shell_out("desktop-file-validate " + shell_quote(desktop) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    // The caches the program refreshes in the background, made here by the
    // real tools (past the test run's stand-ins), waited for.
    const std::string tools = "PATH=/usr/bin:/bin ";
    out = shell_out(tools + "update-mime-database " + shell_quote(xdg.dataFile("mime")) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(xdg.dir().read("data/mime/globs").find("application/ovanta2:*.ov2"), std::string::npos);
    out = shell_out(tools + "update-desktop-database " + shell_quote(xdg.dataFile("applications")) + " 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(xdg.dir().read("data/applications/mimeinfo.cache").find("application/ovanta2=KEL.Ovanta2File.desktop;"),
              std::string::npos);

    int found = -1;
    // A return of 0 means the lookup itself worked. found is 1 for the registered type name and 0
    // for an unknown one.
    EXPECT_EQ(win32RegExtensionExist("ovanta2", &found, st.st), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(win32RegExtensionExist("other", &found, st.st), 0);
    EXPECT_EQ(found, 0);

    // Registered once: a later start leaves the entries as they are (also
    // when someone else changed them) ...
    xdg.dir().write("data/" + std::string(kDesktop), "changed by hand\n");
    ASSERT_EQ(win32RegSetOvFiletype(st.st, "/elsewhere/ovanta2", false), 0);
    EXPECT_EQ(xdg.dir().read("data/" + std::string(kDesktop)), "changed by hand\n");
    // ... unless forced.
    ASSERT_EQ(win32RegSetOvFiletype(st.st, "/elsewhere/ovanta2", true), 0);
    EXPECT_NE(xdg.dir().read("data/" + std::string(kDesktop)).find("Exec=\"/elsewhere/ovanta2\" %f\n"),
              std::string::npos);
    EXPECT_EQ(st.size(), 0);
}

TEST(Registry, ProgramPathIsQuotedForTheDesktopEntry)
{
    // Each path is paired with the Exec line expected in the file. The quote in "a\"b" is escaped
    // with a backslash, and that backslash is escaped again by the desktop entry format, so the
    // file holds two backslashes before the quote. A literal backslash becomes four backslashes,
    // and % becomes %%.
    struct Case {
        std::string path;
        std::string exec; // the Exec line as stored
    } cases[] = {
        {"/opt/a\"b/ovanta2", "Exec=\"/opt/a\\\\\"b/ovanta2\" %f"},
        {"/opt/$HOME/`x`/ovanta2", "Exec=\"/opt/\\\\$HOME/\\\\`x\\\\`/ovanta2\" %f"},
        {"/opt/back\\slash/ovanta2", "Exec=\"/opt/back\\\\\\\\slash/ovanta2\" %f"},
        {"/opt/100%/ovanta2", "Exec=\"/opt/100%%/ovanta2\" %f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Each case needs a fresh data home, because a second unforced registration leaves the
        // first entry unchanged.
        XdgHome xdg;
        Stack st;
        ASSERT_EQ(win32RegSetOvFiletype(st.st, c.path.c_str(), false), 0) << st.text();
        const std::string entry = xdg.dir().read("data/" + std::string(kDesktop));
        EXPECT_NE(entry.find(c.exec + "\n"), std::string::npos) << entry;
        int status = -1;
        // Every escaped form must still pass desktop-file-validate.
        std::string out = shell_out("desktop-file-validate " + shell_quote(xdg.dataFile(kDesktop)) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
    }
}

TEST(Registry, FailuresOfTheRegistration)
{
    {
        SCOPED_TRACE("data home cannot hold directories: not an error, nothing written");
        XdgHome xdg;
        xdg.dir().write("file", "x");
        // XDG_DATA_HOME points below a regular file, so no directory can be made there.
        ScopedEnv data("XDG_DATA_HOME", xdg.dir().file("file/data"));
        Stack st;
        EXPECT_EQ(win32RegSetOvFiletype(st.st, "/opt/ovanta2", false), 0);
        EXPECT_EQ(st.size(), 0);
    }
    {
        SCOPED_TRACE("desktop entry cannot be written: 1, the package file not written");
        XdgHome xdg;
        // A directory sits at the desktop entry's path, so the entry cannot be written. The call
        // returns 1 with a single message, the top entry comes from win32RegSetOvFiletype and
        // names that path, and no package file is left behind.
        std::filesystem::create_directories(xdg.dataFile(kDesktop) + "/in the way");
        Stack st;
        EXPECT_EQ(win32RegSetOvFiletype(st.st, "/opt/ovanta2", false), 1);
        EXPECT_EQ(st.size(), 1);
        EXPECT_EQ(st.top().rfind("win32RegSetOvFiletype()[win32_registry.cpp#", 0), 0u) << st.top();
        EXPECT_NE(st.top_message().find(xdg.dataFile(kDesktop) + "; "), std::string::npos) << st.top();
        EXPECT_FALSE(exists(xdg.dataFile(kPackage)));
    }
    {
        SCOPED_TRACE("a path a desktop entry cannot carry");
        XdgHome xdg;
        Stack st;
        // A newline in the program path makes the call return 1 with one message, before either
        // file exists.
        EXPECT_EQ(win32RegSetOvFiletype(st.st, "/opt/new\nline/ovanta2", false), 1);
        EXPECT_EQ(st.size(), 1);
        EXPECT_FALSE(exists(xdg.dataFile(kPackage)));
        EXPECT_FALSE(exists(xdg.dataFile(kDesktop)));
    }
}
