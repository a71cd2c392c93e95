// The program as a process (ovanta2_test: the shipped start with its boxes
// recorded on standard error): exit codes and texts of a bad command line
// and of missing directories, one instance per user and per data directory
// and the locks that the end of the process frees, the sweep of what killed
// runs left in the data directory (a company change broken off told once),
// and the file-type registration of a start.
#include "ov_process.h"
#include "app/kelq_ov_fkn_edit.h"
#include "base/kel_leftovers.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/kill_at.h"
#include "support/ov_data_dir_builder.h"
#include "support/shell.h"
#include "support/tree_snapshot.h"
#include "base/kel_owned.h"
#include "base/kel_update_record.h"
#include "ui/kelq_lined.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ov_test::OvProcess;
using ov_test::OvSandbox;

bool contains(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

const char *const SECOND_START = "dialog: k.e.l. Ovanta - Fehler\n"
                                 "Ovanta ist bereits einmal auf diesem Computer gestartet.<br>Das Programm kann nicht "
                                 "zweimal gestartet werden.\nstack:\n\nend dialog\n";

} // namespace

TEST(ProgramProcess, BadPeriodEndsWithUsageAndTheErrorReport)
{
    OvSandbox box;
    OvProcess p(box, {"-o", box.home(), "-O", box.data(), "-z", "1-00/2015"});
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.exitCode(), 1);
    const std::string err = p.stderrText();
    EXPECT_EQ(err.rfind("Usage: ", 0), 0u) << err;
    for (const char *line : {"Options:\n\t-o program-directory ($OV_HOME)\n", "\t-O data-directory ($OV_DAT_HOME)\n",
                             "\t-p prüfung\n", "\t-a abstimmen\n", "\t-f width (force font-width)\n",
                             "\t-m EW-Modus\n", "\t-g fname (EW-Modus Auswertungsdatei in fname speichern)\n",
                             "\t-F fkn (EW-Modus)\n",
                             "\t-z Buchungszeitraum (EW-Modus) zrvon-zrbis/jahr (z.B. 01-00/2015)\n",
                             "\t-x debug_level\n"})
        EXPECT_TRUE(contains(err, line)) << line;
    const std::string report = p.dialog(0);
    EXPECT_TRUE(contains(report, "\nOoops! Interner Fehler bei:\nmain()[ov.cpp#")) << report;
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
    EXPECT_EQ(second.stderrText(), SECOND_START);
    EXPECT_TRUE(first.running());

    // However the first one ends, the lock is free afterwards.
    first.kill(SIGKILL);
    EXPECT_TRUE(box.lockIsFree());
}

TEST(ProgramProcess, OneDataDirectoryTakesOneInstanceWhateverTheEnvironment)
{
    OvSandbox box;
    box.makeDataDir();
    OvProcess first(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(first.waitForStderr("event loop running")) << first.stderrText();
    const QProcessEnvironment firstEnv = box.env();

    // Other logins, remote sessions and users find no per-user lock of the
    // first start; the data directory's own lock refuses them all the same.
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, std::string>> set;
        std::vector<const char *> unset;
    } cases[] = {
        {"another runtime directory", {{"XDG_RUNTIME_DIR", "/run2"}}, {}},
        {"no runtime directory, another temporary directory", {{"TMPDIR", "/tmp2"}}, {"XDG_RUNTIME_DIR"}},
        {"another home and runtime directory",
         {{"HOME", "/home2"}, {"XDG_CONFIG_HOME", "/home2/config"}, {"XDG_RUNTIME_DIR", "/run3"}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        box.env() = firstEnv;
        for (const auto &[name, dir] : c.set) {
            fs::create_directories(box.root() + dir);
            ::chmod((box.root() + dir).c_str(), 0700);
            box.env().insert(name, QString::fromStdString(box.root() + dir));
        }
        for (const char *name : c.unset)
            box.env().remove(name);
        OvProcess second(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(second.waitForExit());
        EXPECT_EQ(second.exitCode(), 0);
        // The toolkit may say first that it has no runtime directory.
        EXPECT_EQ(second.dialog(0) + "end dialog\n", SECOND_START) << second.stderrText();
        EXPECT_EQ(second.dialog(1), "");
        EXPECT_TRUE(first.running());
    }

    // Another data directory in another environment is another instance.
    box.env() = firstEnv;
    box.env().insert("XDG_RUNTIME_DIR", QString::fromStdString(box.root() + "/run2"));
    const std::string other = box.root() + "/data2";
    for (const char *d : {"spool", "etc/user"})
        fs::create_directories(other + "/" + d);
    OvProcess third(box, {"-o", box.home(), "-O", other});
    ASSERT_TRUE(third.waitForStderr("event loop running")) << third.stderrText();
    EXPECT_FALSE(OvSandbox::lockFileIsFree(other + "/.kelOvantaMutex.lock"));
    struct stat sb;
    ASSERT_EQ(::stat((other + "/.kelOvantaMutex.lock").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    third.kill(SIGKILL);
    first.kill(SIGKILL);
    box.env() = firstEnv;
    EXPECT_TRUE(box.lockIsFree());
}

TEST(ProgramProcess, StartRemovesWhatKilledWritesLeftAndNothingElse)
{
    OvSandbox box;
    ov_test::DataDirBuilder data(box.data());
    data.company(4711);
    ov_test::TestPeriod period;
    period.bookings = std::vector<ov_test::TestBooking>{ov_test::TestBooking{}};
    const std::string zr = data.period(4711, period);
    data.user("xj", "004711", "20150112");
    // What outlives a kill: temporaries of every kind of write, a half-built
    // period and company. A temporary is a regular file named by mkstemp.
    const std::vector<std::string> leftovers = {
        zr + "/.buchungen.xml.tmpAb12Cd",
        zr + "/.konten.xml.tmpZZZZZZ",
        zr + "/backup/.20150131_120000.xml.tmp0a1B2c",
        box.data() + "/etc/.config.xml.tmpq1w2e3",
        box.data() + "/etc/user/.keyring.xml.tmpXyZ123",
        box.data() + "/backup/.backup-004711.ov2.tmp999999",
        box.data() + "/mail/.004711_2015_01-12.ov2.tmpabcdef",
        box.data() + "/tmp/1466006400-aB3dE9/keyring.xml",
    };
    // Folders at the names trees were built under, which no record names:
    // by their names alone they are nobody's leftovers.
    for (const std::string &f : {data.companyDir(4711) + "/.new-20160100/buchungen.xml",
                                 box.data() + "/spool/.new-004712/20150100/info.xml"})
        box.write(f, "user's");
    // Names it did not make, or not as files, and a link to outside.
    box.write(box.root() + "/outside/.x.tmpAAAAAA", "outside");
    box.write(box.root() + "/outside/kept", "outside");
    for (const char *f : {".konten.xml.tmp", "konten.xml.tmpAb12Cd", ".konten.xml.tmpAb12C", ".konten.xml.tmpAb1-Cd",
                           ".new-notes", "mine.txt"})
        box.write(zr + "/" + f, "user's");
    fs::create_directories(zr + "/.dir.tmpAb12Cd");
    fs::create_directories(zr + "/backup");
    fs::create_directory_symlink(box.root() + "/outside", zr + "/.new-link");
    fs::create_symlink(box.root() + "/outside/.x.tmpAAAAAA", zr + "/.y.tmpBBBBBB");
    // Where the program writes nothing, or nothing of such a name.
    for (const char *f : {"/mydocs/.new-projekt/plan.txt", "/mydocs/.Kasse.csv.tmpAB12cd",
                          "/mydocs/spool/.new-004711/info.xml", "/backup/.notiz.txt.tmpAbc123",
                          "/mail/.brief.txt.tmpAbc123", "/.notiz.txt.tmpAbc123"})
        box.write(box.data() + f, "user's");
    fs::create_directory_symlink(box.root() + "/outside", box.data() + "/mydocs/draussen");
    fs::create_directories(box.data() + "/tmp");
    fs::create_directory_symlink(box.root() + "/outside", box.data() + "/tmp/draussen");
    const auto spool = ov_test::tree_snapshot(box.data() + "/spool");
    const auto outside = ov_test::tree_snapshot(box.root() + "/outside");
    auto users = [&] {
        return ov_test::tree_snapshot(box.data(), {"spool", "etc", "tmp", "mail/.004711_2015_01-12.ov2.tmpabcdef",
                                                   "backup/.backup-004711.ov2.tmp999999", ".kelOvantaMutex.lock"});
    };
    const auto mine = users();
    for (const std::string &f : leftovers)
        box.write(f, std::string(4096, 'x'));

    OvProcess p(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
    p.kill(SIGTERM);
    for (const std::string &f : leftovers)
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_EQ(ov_test::tree_snapshot(box.data() + "/spool"), spool);
    EXPECT_EQ(ov_test::tree_snapshot(box.root() + "/outside"), outside);
    EXPECT_EQ(users(), mine);
    EXPECT_TRUE(fs::is_empty(box.data() + "/tmp"));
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
        box.write(box.data() + "/etc/famt.xml",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_LIST><F><NR>2115</NR>"
                  "<ADR><NAME>Kiel-Nord</NAME></ADR></F></F_LIST></KEL_XML2_MAIN>\n");
        box.env().insert("XDG_DATA_HOME", QString::fromStdString(box.root() + "/plain/data"));
        OvProcess p(box, {"-o", box.home(), "-O", box.data()});
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        // Without a company only the company form shows.
        EXPECT_EQ(p.dialog(0).rfind("dialog: k.e.l. Ovanta - Firma NEU\n", 0), 0u) << p.stderrText();
        EXPECT_EQ(p.dialog(1), "") << p.stderrText();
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

TEST(ProgramProcess, MissingSpoolEndsWithCodeOneAndCreatesNothing)
{
    OvSandbox box;
    std::filesystem::create_directories(box.data() + "/etc/user");
    OvProcess p(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.exitCode(), 1);
    const std::string report = p.dialog(0);
    EXPECT_TRUE(contains(report, box.data() + "/spool existiert nicht")) << report;
    std::vector<std::string> entries;
    for (const auto &e : std::filesystem::recursive_directory_iterator(box.data()))
        entries.push_back(e.path().string().substr(box.data().size()));
    std::sort(entries.begin(), entries.end());
    // Nothing but the lock that keeps a second instance off the directory.
    EXPECT_EQ(entries, (std::vector<std::string>{"/.kelOvantaMutex.lock", "/etc", "/etc/user"}));
}

TEST(ProgramProcess, MadeDataDirectoryStartsWithoutPromptAndWithoutCompany)
{
    OvSandbox box;
    int status = -1;
    const std::string out =
        ov_test::shell_out(std::string(OV_TOOLS_DIR) + "/make-datadir " + ov_test::shell_quote(box.data()) + " 2>&1",
                           &status);
    ASSERT_EQ(status, 0) << out;
    OvProcess p(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
    // No password prompt; without a company only the company form shows.
    EXPECT_EQ(p.dialog(0).rfind("dialog: k.e.l. Ovanta - Firma NEU\n", 0), 0u) << p.stderrText();
    EXPECT_EQ(p.dialog(1), "") << p.stderrText();
    for (const char *f : {"/etc/user/ov.xml", "/etc/user/keyring.xml"}) {
        struct stat sb;
        ASSERT_EQ(::stat((box.data() + f).c_str(), &sb), 0) << f;
        EXPECT_EQ(sb.st_mode & 0777, 0600u) << f;
    }
    EXPECT_TRUE(std::filesystem::is_directory(box.data() + "/mail"));
    for (const char *d : {"", "/spool", "/etc/user", "/mail"}) {
        struct stat sb;
        ASSERT_EQ(::stat((box.data() + d).c_str(), &sb), 0) << d;
        EXPECT_EQ(sb.st_mode & 0777, 0700u) << "data directory" << d;
    }
    p.kill(SIGTERM);
}

TEST(ProgramProcess, DataDirectoryScriptLeavesAnExistingDirectoryAlone)
{
    OvSandbox box;
    box.write(box.data() + "/mine.txt", "kept");
    int status = -1;
    ov_test::shell_out(std::string(OV_TOOLS_DIR) + "/make-datadir " + ov_test::shell_quote(box.data()), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(box.read(box.data() + "/mine.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(box.data() + "/spool"));
    ov_test::shell_out(std::string(OV_TOOLS_DIR) + "/make-datadir 2>/dev/null", &status);
    EXPECT_EQ(status, 64);
}

// A lock that cannot be taken for a reason other than a directory nobody
// can write (here a lock file that is a link, which is never followed) is
// said in plain words, and the start ends without an internal error.
TEST(ProgramProcess, ALockThatCannotBeTakenEndsWithAPlainMessage)
{
    OvSandbox box;
    box.makeDataDir();
    box.write(box.root() + "/elsewhere", "");
    std::filesystem::create_symlink(box.root() + "/elsewhere", box.data() + "/.kelOvantaMutex.lock");
    OvProcess p(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(p.waitForExit());
    EXPECT_EQ(p.exitCode(), 1);
    const std::string box0 = p.dialog(0);
    EXPECT_EQ(box0, "dialog: k.e.l. Ovanta - Fehler\nDas Datenverzeichnis " + box.data() +
                        " kann nicht gesperrt werden.<br>Die Sperrdatei .kelOvantaMutex.lock im "
                        "Datenverzeichnis ist ein symbolischer Verweis.<br>Ohne Sperre könnten zwei Programme "
                        "zugleich dieselben Daten ändern; Ovanta wird beendet.\nstack:\n\n")
        << p.stderrText();
    EXPECT_FALSE(contains(p.stderrText(), "Interner Fehler")) << p.stderrText();
    EXPECT_EQ(box.read(box.root() + "/elsewhere"), "");
}

// An update install killed half-way: the start puts the program's files
// back as they were, drops what the dialog's install left beside the data
// files it installed, touches nothing its records do not name, and says
// that the dialog's update broke off.
TEST(ProgramProcess, StartFinishesOrUndoesAnInterruptedUpdateByItsRecords)
{
    OvSandbox box;
    box.makeDataDir();
    const std::string prog = box.home(), dat = box.data();
    // The updater stopped after its second file: a new tool beside an old
    // library, a file to go still there, a new one in place.
    box.write(prog + "/bin/tool", "new tool");
    box.write(prog + "/bin/tool.dlbk", "old tool");
    box.write(prog + "/lib/a.so", "old lib");
    box.write(prog + "/lib/a.so.dl", "new lib");
    box.write(prog + "/bin/old", "old to go");
    box.write(prog + "/share/neu/new.txt", "new file");
    // What an install made or kept, it recorded by identity once it was there.
    auto prove = [](ovUpdateRecord &r, const std::string &home, const std::string &path, bool content) {
        const std::optional<kel_owned_id> id = kel_owned_identify(home, path.substr(home.size() + 1), content);
        ASSERT_TRUE(id) << path;
        r.proofs[path] = *id;
        if (!content)
            r.proofs[path].size = -1, r.proofs[path].sha256 = "-";
    };
    ovUpdateRecord updater;
    updater.whole = true;
    updater.dirs = {prog + "/share/neu"};
    updater.files = {{ovUpdateRecord::Op::Replace, prog + "/bin/tool", prog + "/bin/tool.dlbk", {prog + "/bin/tool.dl"}},
                     {ovUpdateRecord::Op::Add, prog + "/share/neu/new.txt", "", {prog + "/share/neu/new.txt.dl"}},
                     {ovUpdateRecord::Op::Replace, prog + "/lib/a.so", prog + "/lib/a.so.dlbk", {prog + "/lib/a.so.dl"}},
                     {ovUpdateRecord::Op::Remove, prog + "/bin/old", prog + "/bin/old.dlbk", {}}};
    prove(updater, prog, prog + "/share/neu", false);
    prove(updater, prog, prog + "/bin/tool", true);
    prove(updater, prog, prog + "/bin/tool.dlbk", true);
    prove(updater, prog, prog + "/share/neu/new.txt", true);
    prove(updater, prog, prog + "/lib/a.so.dl", false);
    ASSERT_EQ(ov_updateRecordWrite(prog, updater, nullptr), 0);
    // The dialog installed a chart and was killed before the next one.
    box.write(dat + "/etc/Konten_SK03.xml", "new chart");
    box.write(dat + "/etc/Konten_SK03.xml.dlbk", "old chart");
    box.write(dat + "/etc/Konten_SK03.xml.dlgz", "gz");
    box.write(dat + "/etc/Konten_SK04.xml.dl", "half");
    ovUpdateRecord dialog;
    dialog.files = {{ovUpdateRecord::Op::Replace, dat + "/etc/Konten_SK03.xml", dat + "/etc/Konten_SK03.xml.dlbk",
                     {dat + "/etc/Konten_SK03.xml.dlgz", dat + "/etc/Konten_SK03.xml.dl"}},
                    {ovUpdateRecord::Op::Add, dat + "/etc/Konten_SK04.xml", "", {dat + "/etc/Konten_SK04.xml.dl"}}};
    prove(dialog, dat, dat + "/etc/Konten_SK03.xml", true);
    prove(dialog, dat, dat + "/etc/Konten_SK03.xml.dlbk", true);
    prove(dialog, dat, dat + "/etc/Konten_SK03.xml.dlgz", false);
    prove(dialog, dat, dat + "/etc/Konten_SK04.xml.dl", false);
    ASSERT_EQ(ov_updateRecordWrite(dat, dialog, nullptr), 0);
    // Names like those, nobody's record names them.
    for (const std::string &f : {dat + "/mydocs/Notizen.dl", dat + "/mydocs/Kasse.dlbk", prog + "/share/x.dlbk"})
        box.write(f, "the user's");

    OvProcess p(box, {"-o", prog, "-O", dat});
    ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
    p.kill(SIGTERM);
    EXPECT_EQ(ov_test::tree_snapshot(prog), (std::map<std::string, std::string>{{"bin/", ""},
                                                                                {"bin/old", "old to go"},
                                                                                {"bin/tool", "old tool"},
                                                                                {"lib/", ""},
                                                                                {"lib/a.so", "old lib"},
                                                                                {"share/", ""},
                                                                                {"share/x.dlbk", "the user's"}}));
    EXPECT_EQ(box.read(dat + "/etc/Konten_SK03.xml"), "new chart");
    for (const char *gone : {"/etc/Konten_SK03.xml.dlbk", "/etc/Konten_SK03.xml.dlgz", "/etc/Konten_SK04.xml.dl",
                             "/.ov_update.record"})
        EXPECT_FALSE(std::filesystem::exists(dat + gone)) << gone;
    for (const std::string &f : {dat + "/mydocs/Notizen.dl", dat + "/mydocs/Kasse.dlbk"})
        EXPECT_EQ(box.read(f), "the user's") << f;
    EXPECT_FALSE(contains(p.stderrText(), "abgebrochener Lauf")) << p.stderrText();
    // The dialog's install broke off with one chart new and one not there:
    // said once, in plain words; the updater's, undone whole, is told from
    // its note, which this start does not have.
    EXPECT_EQ(p.dialog(0), "dialog: k.e.l. Ovanta - Fehler\n<qt><p>Die letzte Aktualisierung wurde abgebrochen und "
                           "nicht vollständig installiert. Ein Teil der Dateien von Ovanta ist neu, ein Teil alt. "
                           "Bitte führen Sie die Aktualisierung erneut durch (Menüpunkt 'Extras &gt; Programm "
                           "aktualisieren').</p></qt>\nstack:\n\n")
        << p.stderrText();
    const std::string err = p.stderrText();
    EXPECT_EQ(err.find("Die letzte Aktualisierung"), err.rfind("Die letzte Aktualisierung")) << err;
}

// A record that proves nothing (written by hand, damaged, or from an older
// copy) names the user's keyring: the start removes nothing, sets the record
// aside and says so in German, naming where it lies.
TEST(ProgramProcess, StartTellsOfARecordThatProvesNothingAndRemovesNothing)
{
    OvSandbox box;
    ov_test::DataDirBuilder data(box.data());
    data.company(4711);
    data.period(4711, ov_test::TestPeriod{});
    data.user("xj", "004711", "20150112");
    const std::string dat = box.data();
    const std::string ring = box.read(dat + "/etc/user/keyring.xml");
    box.write(dat + "/.ov_update.record",
              "ov_update record 1\nwhole\ninstalling\nfile\tadd\tetc/user/keyring.xml\t\n");
    OvProcess p(box, {"-o", box.home(), "-O", dat});
    ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
    p.kill(SIGTERM);
    EXPECT_EQ(box.read(dat + "/etc/user/keyring.xml"), ring);
    EXPECT_FALSE(std::filesystem::exists(dat + "/.ov_update.record"));
    const std::string told = p.dialog(0);
    EXPECT_TRUE(contains(told, "Vermerk")) << told;
    EXPECT_TRUE(contains(told, dat + "/.ov_update.record-")) << told;
}

// What was seen: "FKN ändern" 555555 -> 565656 killed after its folder had
// moved left the keyring on the old number, and the next start silently
// opened another company. Now the start takes the change back by its record
// and says so once; the start after it says nothing more.
TEST(ProgramProcess, StartTakesBackAKilledNumberChangeAndSaysSoOnce)
{
    OvSandbox box;
    const std::string dat = box.data();
    {
        ov_test::DataDirBuilder data(dat);
        data.company(555555);
        data.period(555555, ov_test::testPeriod(2015, 1, 12));
        data.user("xj", "555555", "20150112");
    }
    const std::string pristine = box.root() + "/pristine";
    fs::copy(dat, pristine, fs::copy_options::recursive);
    const std::string ring = box.read(dat + "/etc/user/keyring.xml");
    // The first kill that leaves the folder under the new number.
    bool moved = false;
    for (int n = 1; n < 200 && !moved; ++n) {
        fs::remove_all(dat);
        fs::copy(pristine, dat, fs::copy_options::recursive);
        ov_test::FakeNeighbours fakes;
        ov_test::RecordDialogs quiet;
        ov_test::Window w(dat);
        w.runInit();
        ASSERT_EQ(w->fkn(), 555555);
        ov_test::FormAnswers<kelqOVFKNEdit> form([](kelqOVFKNEdit &f) {
            f.newField()->setFieldVal("565656");
            f.checkValues();
            return f.result();
        });
        ASSERT_EQ(ov_test::runKilledAt(n, [&] {
                      QMetaObject::invokeMethod(w.ov.data(), "onFKNEdit");
                      return 0;
                  }),
                  ov_test::KillRun::killed);
        moved = fs::is_directory(dat + "/spool/565656");
    }
    ASSERT_TRUE(moved);
    ASSERT_FALSE(fs::exists(dat + "/spool/555555"));
    ASSERT_EQ(box.read(dat + "/etc/user/keyring.xml"), ring);
    ASSERT_TRUE(fs::exists(dat + "/" + KEL_CHANGE_RECORD));

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        OvProcess p(box, {"-o", box.home(), "-O", dat});
        ASSERT_TRUE(p.waitForStderr("event loop running")) << p.stderrText();
        p.kill(SIGTERM);
        const std::string err = p.stderrText();
        const std::string said = "Ovanta wurde zuletzt beendet, während die FKN 555555 in 565656 geändert wurde; die "
                                 "Änderung ist zurückgenommen, die Firma hat weiter die FKN 555555.";
        if (start == 0) {
            EXPECT_EQ(p.dialog(0), "dialog: k.e.l. Ovanta - Info\n<qt><p>" + said + "</p></qt>\nstack:\n\n") << err;
            EXPECT_EQ(err.find(said), err.rfind(said)) << err;
        } else {
            EXPECT_FALSE(contains(err, "zuletzt beendet")) << err;
        }
        EXPECT_TRUE(contains(err, "windows: k.e.l. Ovanta - 555555 / Muster GmbH")) << err;
        EXPECT_TRUE(fs::is_directory(dat + "/spool/555555/20150112"));
        EXPECT_FALSE(fs::exists(dat + "/spool/565656"));
        EXPECT_FALSE(fs::exists(dat + "/" + KEL_CHANGE_RECORD));
    }
}
