// The program started on a data directory, or one company folder of it,
// mounted read-only (in a mount namespace of its own, where the sandbox
// allows one): the start says in plain words what cannot be written and
// why, the company opens, and nothing in the read-only part changes.
#include "ov_process.h"

#include "support/ov_data_dir_builder.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::OvProcess;
using ov_test::OvSandbox;

// Runs its last words with dir bind-mounted read-only over itself, seen by
// that process alone.
std::vector<std::string> readOnlyMount(const std::string &dir)
{
    return {"unshare", "-m", "--propagation", "private", "sh", "-c",
            "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" && shift && exec \"$@\"", "sh",
            dir};
}

bool canMountReadOnly(const std::string &dir)
{
    std::string cmd;
    for (const std::string &w : readOnlyMount(dir))
        cmd += "'" + w + "' ";
    return std::system((cmd + "touch '" + dir + "/probe' 2>/dev/null; test ! -e '" + dir + "/probe'").c_str()) == 0 &&
           !fs::exists(dir + "/probe");
}

TEST(ReadOnlyProcess, TheStartOnAReadOnlyMountSaysSoAndChangesNothing)
{
    // Both ways it was seen: with the work folder there, and without it.
    for (bool withTmp : {true, false}) {
        SCOPED_TRACE(withTmp);
        OvSandbox box;
        box.makeDataDir();
        ov_test::DataDirBuilder data(box.data());
        data.company(4711);
        data.period(4711, ov_test::testPeriod(2015, 1, 12));
        data.user("xj", "004711", "20150112");
        data.config([](ov_xml_config &cfg) { cfg.TRANSART = "E-Mail"; });
        fs::create_directories(box.data() + "/mail");
        if (withTmp)
            box.write(box.data() + "/tmp/left.txt", "x");
        if (!canMountReadOnly(box.data()))
            GTEST_SKIP() << "no read-only bind mount in this sandbox";
        const auto before = ov_test::tree_snapshot(box.data());

        OvProcess p(box, {"-o", box.home(), "-O", box.data()}, readOnlyMount(box.data()));
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        const std::string said = p.dialog(0);
        EXPECT_NE(said.find("Das Datenverzeichnis " + box.data() + " liegt auf einem schreibgeschützten Datenträger. "
                            "Das Programm ist nur zum Lesen geöffnet."),
                  std::string::npos)
            << p.stderrText();
        EXPECT_EQ(said.find("Ooops"), std::string::npos) << said;
        EXPECT_TRUE(p.dialog(1).empty()) << p.stderrText();
        EXPECT_NE(p.stderrText().find("\nwindows: k.e.l. Ovanta - 004711 / Muster GmbH"), std::string::npos)
            << p.stderrText();
        p.kill(SIGTERM);
        EXPECT_EQ(ov_test::tree_snapshot(box.data()), before);
    }
}

// Only one company's folder mounted read-only: the start says so of that
// company alone (the file system's own answer, no seam), opens it, and the
// program is not taken for read-only as a whole.
TEST(ReadOnlyProcess, OneCompanyOnAReadOnlyMountIsSaidOfThatCompany)
{
    OvSandbox box;
    box.makeDataDir();
    ov_test::DataDirBuilder data(box.data());
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.company(4712);
    data.period(4712, ov_test::testPeriod(2016, 1, 12));
    data.user("xj", "004711", "20150112");
    data.config([](ov_xml_config &cfg) { cfg.TRANSART = "E-Mail"; });
    fs::create_directories(box.data() + "/mail");
    const std::string company = data.companyDir(4711);
    if (!canMountReadOnly(company))
        GTEST_SKIP() << "no read-only bind mount in this sandbox";
    const auto before = ov_test::tree_snapshot(company);

    OvProcess p(box, {"-o", box.home(), "-O", box.data()}, readOnlyMount(company));
    ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
    const std::string said = p.dialog(0);
    EXPECT_NE(said.find("Die Firma 004711 kann nicht geändert werden: der Ordner " + company +
                        " liegt auf einem schreibgeschützten Datenträger. Mit den anderen Firmen arbeitet "
                        "das Programm wie gewohnt."),
              std::string::npos)
        << p.stderrText();
    EXPECT_EQ(said.find("nur zum Lesen"), std::string::npos) << said;
    EXPECT_TRUE(p.dialog(1).empty()) << p.stderrText();
    EXPECT_NE(p.stderrText().find("\nwindows: k.e.l. Ovanta - 004711 / Muster GmbH"), std::string::npos)
        << p.stderrText();
    p.kill(SIGTERM);
    EXPECT_EQ(ov_test::tree_snapshot(company), before);
    // The work folder was renewed: the rest of the directory was written.
    EXPECT_TRUE(fs::is_directory(box.data() + "/tmp"));
}

} // namespace
