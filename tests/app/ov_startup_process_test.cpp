// The start-up sequence in the program as a process: a data directory that
// is not usable ends the program with exit code 1 and creates nothing, a
// damaged file of the last company leaves the main window without company
// and the data as they were, and no key of the key chain ever reaches
// standard error.
#include "ov_process.h"

#include "support/ov_data_dir_builder.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using ov_test::OvProcess;
using ov_test::OvSandbox;

bool outputContains(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

TEST(StartupProcess, MissingSpoolEndsWithCodeOneAndCreatesNothing)
{
    OvSandbox box;
    // Only etc/user is made, not a full data directory, so the missing spool folder is where init
    // stops. The checks after exit show that neither spool nor mail was created, that the user
    // folder stayed empty and that the lock was released.
    fs::create_directories(box.data() + "/etc/user");
    OvProcess p(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.exitCode(), 1);
    const std::string report = p.dialog(0);
    EXPECT_TRUE(outputContains(report, "Ooops! Interner Fehler bei:\nkelqOV::init()")) << report;
    EXPECT_TRUE(outputContains(report, box.data() + "/spool existiert nicht")) << report;
    EXPECT_TRUE(p.dialog(1).empty());
    EXPECT_FALSE(fs::exists(box.data() + "/mail"));
    EXPECT_FALSE(fs::exists(box.data() + "/spool"));
    EXPECT_TRUE(fs::is_empty(box.data() + "/etc/user"));
    EXPECT_TRUE(box.lockIsFree());
}

TEST(StartupProcess, DamagedFileOfTheLastCompanyEndsInTheMainWindow)
{
    // damage turns the file's bytes into broken content: only the first half, zero bytes of the
    // same length, or one flipped bit. loader is the text expected in the first recorded dialog.
    struct Case {
        const char *file;
        std::function<std::string(const std::string &)> damage;
        const char *loader;
    } cases[] = {
        {"konten.xml", [](const std::string &s) { return s.substr(0, s.size() / 2); }, "loadFirma() fails"},
        {"info.xml", [](const std::string &s) { return std::string(s.size(), '\0'); }, "loadInfo() fails"},
        {"text.xml",
         [](const std::string &s) {
             std::string t = s;
             // Flips bit 0x10 of the byte 100 characters after the start of the CDATA section that
             // the period texts put into text.xml; for example 'a' (0x61) becomes 'q' (0x71).
             t[s.find("<![CDATA[") + 100] ^= 0x10;
             return t;
         },
         "loadStdText() fails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        OvSandbox box;
        ov_test::DataDirBuilder data(box.data());
        data.company(4711);
        ov_test::TestPeriod period;
        period.texts = {{"Kasse", "Barkauf"}};
        const std::string dir = data.period(4711, period);
        data.user("xj", "004711", "20150112");
        data.config([](ov_xml_config &cfg) { cfg.TRANSART = "E-Mail"; });
        // The damage is written before the snapshot, so the snapshot holds the damaged file and
        // the final check shows that the start left it as it was.
        box.write(dir + "/" + c.file, c.damage(box.read(dir + "/" + c.file)));
        const auto before = ov_test::tree_snapshot(box.data());

        OvProcess p(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        // A caption with no " - <company>" after the program name means no company was opened.
        EXPECT_TRUE(outputContains(p.stderrText(), "\nwindows: k.e.l. Ovanta\n")) << p.stderrText();
        EXPECT_TRUE(outputContains(p.dialog(0), c.loader)) << p.stderrText();
        EXPECT_TRUE(p.running());
        p.kill(SIGTERM);
        // The lock file, mail and tmp are left out of the comparison because the start may create
        // or renew them; everything else must be unchanged.
        EXPECT_EQ(ov_test::tree_snapshot(box.data(), {".kelOvantaMutex.lock", "mail", "tmp"}), before);
    }
}

TEST(StartupProcess, NoKeyReachesStandardError)
{
    struct Case {
        const char *what;
        bool brokenInfo;     // the window stays open with an error report
        bool wrongKeyring;   // the keyring does not open: exit code 1
        const char *waitFor;
    } cases[] = {
        {"unreadable period state", true, false, "loadInfo() fails"},
        {"keyring under another key", false, true, "ov_xml_keyring_read() fails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OvSandbox box;
        box.makeDataDir();
        ov_test::DataDirBuilder data(box.data());
        data.company(4711);
        ov_test::TestPeriod period;
        data.period(4711, period);
        data.user();
        // Collected as they are; the loop at the end also looks for each one in upper case, so a
        // key printed in either case is caught.
        std::vector<std::string> secrets = {data.keyringKey(), data.keyOf(4711)};
        if (c.brokenInfo)
            box.write(data.periodDir(4711, 2015, 1, 12) + "/info.xml", "<KEL_XML2_MAIN CRYPTINFO=\"x\"><oops");
        if (c.wrongKeyring) {
            // A user file whose KEYRING_KEY does not open the keyring.
            auto u = ov_xml_user_new();
            u->NAME = "xj";
            // A fresh key that does not open the keyring; it goes into the secrets, so it must not
            // appear on standard error either.
            u->KEYRING_KEY = ov_test::newHexKey();
            secrets.push_back(*u->KEYRING_KEY);
            kel_el_estack *st = kel_err_new();
            ASSERT_EQ(ov_xml_user_write(u.get(), data.userPath(), "xj", st), 0);
            kel_err_free(st);
        }
        OvProcess p(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(p.waitForStderr(c.waitFor)) << p.stderrText();
        if (c.wrongKeyring) {
            ASSERT_TRUE(p.waitForExit());
            EXPECT_EQ(p.exitCode(), 1);
        } else {
            // Waits for the record of the error dialog to end before it checks that the process
            // still runs and kills it.
            p.waitForStderr("end dialog");
            EXPECT_TRUE(p.running());
            p.kill(SIGKILL);
        }
        const std::string err = p.stderrText();
        for (const std::string &key : secrets) {
            EXPECT_FALSE(outputContains(err, key)) << err;
            std::string upper = key;
            for (char &ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_FALSE(outputContains(err, upper)) << err;
        }
    }
}

} // namespace
