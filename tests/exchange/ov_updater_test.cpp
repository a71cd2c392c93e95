// The updater program run as a process against the fake data centre: it
// waits for the program's lock, replaces the program's files all or none,
// keeps their modes and the previous versions, goes through a proxy with the
// password from its environment, and starts the program again either way.
#include "app/ov_instance_lock.h"
#include "base/kel_latin1.h"
#include "base/kel_owned.h"
#include "exchange/ov_update_cleanup.h"
#include "exchange/ov_update_outcome.h"
#include "exchange/ov_update_rules.h"
#include "support/estack.h"
#include "support/kill_at.h"
#include "support/fake_datacentre.h"
#include "support/scoped_env.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "base/kel_update_record.h"
#include "updater/ov_updater.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeDataCentre;
using ov_test::shell_out;
using ov_test::shell_quote;
using ov_test::TempDir;

struct Outcome {
    int rc = -1;
    std::string err;
};

class Updater : public ::testing::Test {
public:
    TempDir tmp;
    FakeDataCentre fake;
    std::string items;

    void SetUp() override
    {
        ASSERT_TRUE(fake.ok()) << fake.error();
        fs::create_directories(tmp.file("run"));
        fs::create_directories(tmp.file("upd"));
        fs::create_directories(tmp.file("data/etc"));
        fake.serveUpdates(tmp.file("upd"), "linux");
        program("bin/ovanta2", starter("old"), 0755);
    }

    std::string home() const { return tmp.file("prog"); }
    std::string url() const { return fake.updateUrl() + "/linux"; }

    // A program that notes its start, its OV_HOME and whether a proxy
    // password reached it.
    std::string starter(const std::string &tag) const
    {
        return "#!/bin/sh\necho \"" + tag + " $OV_HOME ${OV_PROXY_PASSWORD-none}\" >> " +
               shell_quote(tmp.file("started")) + "\n";
    }

    void program(const std::string &rel, const std::string &content, mode_t mode) const
    {
        tmp.write("prog/" + rel, content);
        ::chmod(tmp.file("prog/" + rel).c_str(), mode);
    }

    static std::string md5(const std::string &path)
    {
        return shell_out("md5sum " + shell_quote(path) + " | cut -c1-32").substr(0, 32);
    }

    // An index entry whose file the fake serves (gzip -n for a ".gz" name);
    // SIZE and MD5 describe content unless overridden.
    void entry(const std::string &fname, const std::string &content, const std::string &extra = "",
               std::optional<std::string> size = std::nullopt, std::optional<std::string> sum = std::nullopt)
    {
        const bool gz = fname.size() > 3 && fname.substr(fname.size() - 3) == ".gz";
        const std::string plain = gz ? fname.substr(0, fname.size() - 3) : fname;
        tmp.write("upd/" + plain, content);
        if (gz)
            shell_out("gzip -n -f " + shell_quote(tmp.file("upd/" + plain)));
        items += "<FILE_LIST_EL><FNAME>" + fname + "</FNAME><SIZE>" + size.value_or(std::to_string(content.size())) +
                 "</SIZE><MD5>" + sum.value_or(md5Of(content)) + "</MD5>" + extra + "</FILE_LIST_EL>";
    }
    std::string md5Of(const std::string &content)
    {
        tmp.write("md5.tmp", content);
        return md5(tmp.file("md5.tmp"));
    }
    void raw(const std::string &item) { items += item; }

    // An empty update directory and no start recorded, for the next case.
    void freshSite()
    {
        fs::remove_all(tmp.file("upd"));
        fs::create_directories(tmp.file("upd"));
        fs::remove(tmp.file("started"));
        items.clear();
    }

    // The index as the data centre writes it, in ISO-8859-1.
    void index(const std::string &version = "2.1.0")
    {
        std::string latin1;
        ASSERT_TRUE(kel_utf8_to_latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<VERSION>" +
                                           version + "</VERSION><FILE_LIST>" + items +
                                           "</FILE_LIST></KEL_XML2_MAIN>\n",
                                       latin1));
        tmp.write("upd/.index.xml", latin1);
    }

    Outcome run(const std::vector<std::string> &args, const std::string &env = "") const
    {
        std::string cmd = "cd / && env -u OV_PROXY_PASSWORD -u OV_HOME XDG_RUNTIME_DIR=" +
                          shell_quote(tmp.file("run")) + " OV_DAT_HOME=" + shell_quote(tmp.file("data")) + " " + env +
                          " " + shell_quote(OV_UPDATE_EXE);
        for (const std::string &a : args)
            cmd += " " + shell_quote(a);
        cmd += " 2>" + shell_quote(tmp.file("stderr")) + " >/dev/null";
        Outcome o;
        shell_out(cmd, &o.rc);
        o.err = tmp.read("stderr");
        return o;
    }
    Outcome run() const { return run({url(), home()}); }

    // The program's start record, once it is there.
    std::string started(int waitMs = 5000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!fs::exists(tmp.file("started")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return tmp.read("started");
    }

    mode_t mode(const std::string &rel) const
    {
        struct stat sb;
        return ::lstat(tmp.file("prog/" + rel).c_str(), &sb) == 0 ? sb.st_mode & 07777 : 0;
    }

    // The note the program leaves as it starts the updater.
    void begun() const
    {
        ov_test::Stack st;
        ASSERT_EQ(ov_updateNoteWrite(tmp.file("data"), ovUpdateNote(), st.st), 0) << st.text();
    }

    // The program's start after an update: what the records name is
    // finished or undone, then the outcome is told, once.
    std::optional<ovUpdateTold> nextStart(kel_owned_report *told = nullptr) const
    {
        ov_test::Stack st;
        for (const auto &[h, side] : {std::pair{tmp.file("data"), ovUpdateHome::data},
                                      std::pair{home(), ovUpdateHome::program}})
            EXPECT_EQ(ov_updateRecover(h, side, st.st, told), 0) << st.text();
        EXPECT_EQ(ov_updateCleanupHomes(true, home(), tmp.file("data"), st.st), 0) << st.text();
        std::optional<ovUpdateTold> outcome = ov_updateTakeOutcome(home(), tmp.file("data"));
        EXPECT_FALSE(ov_updateTakeOutcome(home(), tmp.file("data"))) << "told twice";
        return outcome;
    }

    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(home())) {
            const std::string ext = e.path().extension().string();
            if (ext == ".dl" || ext == ".dlgz")
                out.push_back(e.path().string());
        }
        return out;
    }
};

TEST_F(Updater, ReplacesTheProgramFilesKeepsThePreviousOnesAndRestarts)
{
    program("lib/libov.so", "old lib", 0755);
    program("bin/old_tool", "gone soon", 0755);
    program("share/same.txt", "unchanged", 0644);
    tmp.write("data/etc/Konten_SK03.xml", "old chart");
    program("bin/ov_update", "the updater itself", 0755);

    entry("bin/ovanta2.gz", starter("new"));
    entry("lib/libov.so", "new lib");                          // replaces a 0755 file: stays 0755
    entry("share/tool.sh", "#!/bin/sh\n", "<FL_EXE>1</FL_EXE>"); // new with FL_EXE: 0755
    entry("doc/neu/readme.txt", "read me");                    // new below new directories: 0644
    raw("<FILE_LIST_EL><FNAME>bin/old_tool</FNAME><FL_DEL>1</FL_DEL></FILE_LIST_EL>");
    raw("<FILE_LIST_EL><FNAME>bin/never_there</FNAME><FL_DEL>1</FL_DEL></FILE_LIST_EL>");
    entry("share/same.txt", "unchanged");
    entry("data/etc/Konten_SK03.xml.gz", "new chart"); // the running program's part
    entry("bin/ov_update", "new updater");             // likewise
    index("2.1.0");

    const Outcome o = run();
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(started(), "new " + home() + " none\n");

    EXPECT_EQ(tmp.read("prog/bin/ovanta2"), starter("new"));
    EXPECT_EQ(tmp.read("prog/bin/ovanta2.dlbk"), starter("old"));
    EXPECT_EQ(mode("bin/ovanta2"), 0755u);
    EXPECT_EQ(tmp.read("prog/lib/libov.so"), "new lib");
    EXPECT_EQ(tmp.read("prog/lib/libov.so.dlbk"), "old lib");
    EXPECT_EQ(mode("lib/libov.so"), 0755u);
    EXPECT_EQ(mode("share/tool.sh"), 0755u);
    EXPECT_FALSE(fs::exists(tmp.file("prog/share/tool.sh.dlbk")));
    EXPECT_EQ(tmp.read("prog/doc/neu/readme.txt"), "read me");
    EXPECT_EQ(mode("doc/neu/readme.txt"), 0644u);
    EXPECT_FALSE(fs::exists(tmp.file("prog/bin/old_tool")));
    EXPECT_EQ(tmp.read("prog/bin/old_tool.dlbk"), "gone soon");
    EXPECT_FALSE(fs::exists(tmp.file("prog/share/same.txt.dlbk")));
    EXPECT_EQ(tmp.read("data/etc/Konten_SK03.xml"), "old chart");
    EXPECT_EQ(tmp.read("prog/bin/ov_update"), "the updater itself");
    EXPECT_EQ(leftovers(), std::vector<std::string>());

    // Only the index and the four changed files were fetched.
    std::vector<std::string> paths;
    for (const auto &r : fake.requests())
        paths.push_back(r.path);
    const std::string base = "/tz/update/ov2/linux/";
    EXPECT_EQ(paths, (std::vector<std::string>{base + ".index.xml", base + "bin/ovanta2.gz", base + "lib/libov.so",
                                                base + "share/tool.sh", base + "doc/neu/readme.txt"}));
}

// The index is ISO-8859-1, and so are the names the data centre serves
// its files by: "Ü" goes out as %DC, a blank as %20.
TEST_F(Updater, AsksForFileNamesInTheIndexsEncoding)
{
    entry("doc/Übersicht 2015.txt", "neu");
    index();
    const Outcome o = run();
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(tmp.read("prog/doc/Übersicht 2015.txt"), "neu");
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/tz/update/ov2/linux/doc/%DCbersicht%202015.txt");
}

TEST_F(Updater, AnIndexOfThisVersionChangesNothing)
{
    entry("bin/ovanta2", starter("new"));
    index("2.0.88");
    const auto before = ov_test::tree_snapshot(home());
    const Outcome o = run();
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(started(), "old " + home() + " none\n");
    EXPECT_EQ(ov_test::tree_snapshot(home()), before);
    EXPECT_EQ(fake.requestCount(), 1u);
}

// Any fault leaves every file as it was, removes this run's downloads and
// still starts the program, which then says in German that the update did
// not install, why, and what the files are now.
TEST_F(Updater, AFaultChangesNoFileAndStillRestarts)
{
    const std::string good = starter("new");
    const std::string unchanged = "Die Dateien von Ovanta wurden nicht verändert.";
    const std::string restored = "Die bisherige Version von Ovanta wurde wiederhergestellt.";
    const struct {
        const char *what;
        std::function<void(Updater &)> setUp;
        std::string reason = "ist nicht die angekündigte";
        std::string files = "Die Dateien von Ovanta wurden nicht verändert.";
    } cases[] = {
        {"MD5 mismatch", [&](Updater &u) {
             u.entry("lib/a.so", "new a");
             u.entry("bin/ovanta2", good, "", std::nullopt, std::string(32, '0'));
         }},
        {"upper-case MD5 of the right bytes", [&](Updater &u) {
             std::string m = u.md5Of(good);
             for (char &c : m)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             u.entry("bin/ovanta2", good, "", std::nullopt, m);
         }},
        {"wrong size", [&](Updater &u) { u.entry("bin/ovanta2", good, "", "3"); }},
        {"truncated gzip", [&](Updater &u) {
             u.entry("bin/ovanta2.gz", good);
             const std::string gz = u.tmp.read("upd/bin/ovanta2.gz");
             u.tmp.write("upd/bin/ovanta2.gz", gz.substr(0, gz.size() - 12));
         }},
        {"file missing on the server", [&](Updater &u) {
             u.entry("bin/ovanta2", good);
             fs::remove(u.tmp.file("upd/bin/ovanta2"));
         }},
        {"traversal name", [&](Updater &u) {
             u.entry("bin/ovanta2", good);
             u.raw("<FILE_LIST_EL><FNAME>bin/../../x</FNAME><SIZE>1</SIZE><MD5>x</MD5></FILE_LIST_EL>");
         }, "nennt eine unzulässige Datei"},
        {"traversal name of a data entry", [&](Updater &u) {
             u.entry("bin/ovanta2", good);
             u.raw("<FILE_LIST_EL><FNAME>data/../../x</FNAME><SIZE>1</SIZE><MD5>x</MD5></FILE_LIST_EL>");
         }, "nennt eine unzulässige Datei"},
        {"absolute name", [&](Updater &u) {
             u.raw("<FILE_LIST_EL><FNAME>/etc/x</FNAME><SIZE>1</SIZE><MD5>x</MD5></FILE_LIST_EL>");
         }, "nennt eine unzulässige Datei"},
        {"removal that cannot be made, after an installed file", [&](Updater &u) {
             // The backup's name is longer than the file system allows:
             // the rename fails after ovanta2 was already replaced.
             u.entry("bin/ovanta2", good);
             u.program("bin/" + std::string(252, 'x'), "old", 0644);
             u.raw("<FILE_LIST_EL><FNAME>bin/" + std::string(252, 'x') + "</FNAME><FL_DEL>1</FL_DEL></FILE_LIST_EL>");
         }, "die Datei bin/" + std::string(252, 'x') + " konnte nicht ersetzt werden", restored},
        {"no index", [&](Updater &u) { fs::remove(u.tmp.file("upd/.index.xml")); },
         "die Aktualisierungsdatei konnte nicht heruntergeladen werden"},
        {"a damaged record of an earlier install", [&](Updater &u) {
             u.entry("bin/ovanta2", good);
             u.program(".ov_update.record", "ov_update record 1\nwhole\n", 0600);
         }, "eine frühere Aktualisierung konnte nicht abgeschlossen werden"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshSite();
        program("lib/a.so", "old a", 0755);
        c.setUp(*this);
        if (std::string(c.what) != "no index")
            index();
        else
            fs::remove(tmp.file("upd/.index.xml"));
        const auto before = ov_test::tree_snapshot(home());
        const mode_t m = mode("bin/ovanta2");

        const Outcome o = run();
        EXPECT_EQ(o.rc, 1) << o.err;
        EXPECT_NE(o.err.find("the update failed"), std::string::npos) << o.err;
        EXPECT_EQ(started(), "old " + home() + " none\n");
        EXPECT_EQ(ov_test::tree_snapshot(home()), before);
        EXPECT_EQ(mode("bin/ovanta2"), m);
        EXPECT_FALSE(fs::exists(tmp.file("x")));
        const std::optional<ovUpdateTold> told = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(told);
        EXPECT_FALSE(told->installed);
        EXPECT_EQ(told->text.rfind("Die Aktualisierung wurde nicht installiert: ", 0), 0u) << told->text;
        EXPECT_NE(told->text.find(c.reason), std::string::npos) << told->text;
        EXPECT_NE(told->text.find(c.files), std::string::npos) << told->text;
        // The sentence is the user's; paths and calls are the details'.
        EXPECT_EQ(told->text.find(tmp.path()), std::string::npos) << told->text;
        EXPECT_EQ(told->text.find("()"), std::string::npos) << told->text;
        EXPECT_FALSE(told->detail.empty());
        EXPECT_FALSE(ov_updateTakeOutcome(home(), tmp.file("data")));
        fs::remove(tmp.file("prog/bin/" + std::string(252, 'x')));
        fs::remove(tmp.file("prog/.ov_update.record"));
    }
}

// The update dialog installed a document before it started the updater,
// and the updater's own download breaks off (or its index cannot be had):
// the next start says that the update is not complete, names what was
// installed, and says that the program's files are unchanged, never that
// nothing of Ovanta changed.
TEST_F(Updater, WhatTheDialogInstalledIsToldWhenTheUpdaterFails)
{
    const struct {
        const char *what;
        bool noIndex;
        std::string reason;
    } cases[] = {
        {"file download cut", false, "die Datei bin/ovanta2 konnte nicht heruntergeladen werden"},
        {"no index", true, "die Aktualisierungsdatei konnte nicht heruntergeladen werden"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshSite();
        entry("bin/ovanta2", starter("new") + std::string(100000, '#'));
        index();
        if (c.noIndex)
            fs::remove(tmp.file("upd/.index.xml"));
        fake.setFault(ov_test::kFakeUpdateFileType, ov_test::FakeFault{std::nullopt, 200, 0, true});
        // What the program writes as it starts the updater.
        ovUpdateNote started;
        started.installedBefore = {"Übersicht 2026.pdf"};
        ov_test::Stack st;
        ASSERT_EQ(ov_updateNoteWrite(tmp.file("data"), started, st.st), 0) << st.text();
        const auto before = ov_test::tree_snapshot(home());
        const Outcome o = run();
        fake.clearFaults();
        EXPECT_EQ(o.rc, 1) << o.err;
        EXPECT_EQ(ov_test::tree_snapshot(home()), before);
        const std::optional<ovUpdateTold> told = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(told);
        EXPECT_FALSE(told->installed);
        EXPECT_EQ(told->text, "Die Aktualisierung wurde nicht vollständig installiert: " + c.reason +
                                  ". Installiert wurde bereits: Übersicht 2026.pdf. Die Programmdateien von Ovanta "
                                  "wurden nicht verändert.");
        ASSERT_TRUE(fake.waitIdle(10000));
    }
}

// A delivered program that has the promised SIZE and MD5 but cannot run:
// every file the update replaced, added or removed is put back, the
// previous program starts again, and a note tells it why.
TEST_F(Updater, AProgramThatCannotStartIsRolledBack)
{
    const struct {
        const char *what;
        std::string program;
        const char *reason;
    } cases[] = {
        {"not an executable file", std::string("\x7f" "ELF\x02\x01\x01 garbage"), "Exec format error"},
        {"interpreter missing", "#!/nonexistent/sh\necho new\n", "No such file or directory"},
        {"ends at once as unrunnable", "#!/bin/sh\nexit 127\n", "mit dem Code 127"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshSite();
        program("lib/libov.so", "old lib", 0755);
        program("bin/old_tool", "gone soon", 0755);
        entry("bin/ovanta2", c.program);
        entry("lib/libov.so", "new lib");
        entry("doc/neu/readme.txt", "read me");
        raw("<FILE_LIST_EL><FNAME>bin/old_tool</FNAME><FL_DEL>1</FL_DEL></FILE_LIST_EL>");
        index();
        const auto before = ov_test::tree_snapshot(home());

        const Outcome o = run({url(), home()}, "OV_UPDATE_START_WATCH_MS=2000");
        EXPECT_EQ(o.rc, 1) << o.err;
        EXPECT_NE(o.err.find("cannot start"), std::string::npos) << o.err;
        EXPECT_EQ(started(), "old " + home() + " none\n");
        EXPECT_EQ(ov_test::tree_snapshot(home()), before);
        const std::optional<ovUpdateTold> told = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(told);
        EXPECT_EQ(told->text, "Die Aktualisierung wurde nicht installiert: die neue Version von Ovanta ließ sich "
                              "nicht starten. Die bisherige Version von Ovanta wurde wiederhergestellt.");
        EXPECT_EQ(told->detail.rfind(home() + "/bin/ovanta2", 0), 0u) << told->detail;
        EXPECT_NE(told->detail.find(c.reason), std::string::npos) << told->detail;
        EXPECT_FALSE(fs::exists(ov_updateNotePath(tmp.file("data"))));
    }
}

// The new program's start took the note at once ("installiert": the
// updater's hold on the record could not be taken) and then failed within
// the watch; the roll-back's own note cannot be written (its place is taken
// here, as a full disk would refuse it). The previous program, started
// again, learns of the roll-back from its environment and tells it once.
// One the updater inherited never passes.
TEST_F(Updater, ARollBackThatCannotBeNotedIsPassedToThePreviousProgram)
{
    const std::string note = ov_updateNotePath(tmp.file("data"));
    const std::string told = "Die Aktualisierung wurde nicht installiert: die neue Version von Ovanta ließ sich "
                             "nicht starten. Die bisherige Version von Ovanta wurde wiederhergestellt.";
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "no note can be written" : "noted");
        freshSite();
        program("bin/ovanta2",
                "#!/bin/sh\necho \"old ${OV_UPDATE_ROLLED_BACK-none}\" >> " + shell_quote(tmp.file("started")) +
                    "\n",
                0755);
        program("lib/libov.so", "old lib", 0755);
        entry("bin/ovanta2", "#!/bin/sh\nrm -f " + shell_quote(note) + "\n" +
                                 (blocked ? "mkdir " + shell_quote(note) + "\n" : std::string()) + "exit 127\n");
        entry("lib/libov.so", "new lib");
        index();
        const auto before = ov_test::tree_snapshot(home());
        begun();

        const Outcome o = run({url(), home()}, "OV_UPDATE_START_WATCH_MS=2000 OV_UPDATE_ROLLED_BACK=mixed");
        EXPECT_EQ(o.rc, 1) << o.err;
        EXPECT_EQ(ov_test::tree_snapshot(home()), before);
        EXPECT_EQ(started(), blocked ? "old restored\n" : "old none\n");
        EXPECT_EQ(fs::is_directory(note), blocked);
        if (blocked)
            fs::remove(note);
        // The previous program's start, in the environment it was given.
        ov_test::ScopedEnv passed("OV_UPDATE_ROLLED_BACK", blocked ? "restored" : nullptr);
        const std::optional<ovUpdateTold> outcome = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->installed);
        EXPECT_EQ(outcome->text, told);
        EXPECT_FALSE(ov_updateTakeOutcome(home(), tmp.file("data")));
        EXPECT_EQ(std::getenv("OV_UPDATE_ROLLED_BACK"), nullptr);
    }
}

// The same in the updater itself, with the note's writes failing at the
// roll-back: a roll-back that worked is passed as such; on a disk so full
// that the roll-back cannot even mark its record, the files stay new and
// what is passed says that the previous version is not back whole. A note,
// when there is one, wins over what is passed.
TEST_F(Updater, WhatARollBackLeftIsPassedOnWhenItsNoteFails)
{
    program("lib/libov.so", "old lib", 0755);
    entry("bin/ovanta2", starter("new"));
    entry("lib/libov.so", "new lib");
    index();
    const std::string orig = tmp.file("prog.orig");
    fs::copy(home(), orig, fs::copy_options::recursive);
    const auto oldTree = ov_test::tree_snapshot(home());
    const std::string note = ov_updateNotePath(tmp.file("data"));
    ovUpdaterArgs args;
    args.url = url();
    args.programHome = home();
    args.dataHome = tmp.file("data");
    static bool diskFull;
    const struct {
        const char *what;
        bool blocked, full;
        std::optional<std::string> passed;
        std::string text;
    } cases[] = {
        {"room", false, false, std::nullopt,
         "Die Aktualisierung wurde nicht installiert: die neue Version von Ovanta ließ sich nicht starten. Die "
         "bisherige Version von Ovanta wurde wiederhergestellt."},
        {"the note's place taken", true, false, "OV_UPDATE_ROLLED_BACK=restored",
         "Die Aktualisierung wurde nicht installiert: die neue Version von Ovanta ließ sich nicht starten. Die "
         "bisherige Version von Ovanta wurde wiederhergestellt."},
        {"disk full", false, true, "OV_UPDATE_ROLLED_BACK=mixed",
         "Die Aktualisierung wurde nicht vollständig installiert: die neue Version von Ovanta ließ sich nicht "
         "starten. Die bisherige Version von Ovanta konnte nicht vollständig wiederhergestellt werden. Bitte "
         "führen Sie die Aktualisierung erneut durch (Menüpunkt 'Extras > Programm aktualisieren')."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home());
        fs::copy(orig, home(), fs::copy_options::recursive);
        begun();
        ovUpdater u(args);
        int installed = 0;
        ov_test::Stack st;
        ASSERT_EQ(u.run(&installed, st.st), 0) << st.text();
        // The new program's start, while nothing held the record.
        const std::optional<ovUpdateTold> first = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(first && first->installed);
        if (c.blocked)
            fs::create_directories(note);
        diskFull = c.full;
        kel_io_set_fault_hook([](const char *step) {
            const std::string_view w = step;
            return diskFull && (w == "write" || w == "flush" || w == "fsync" || w == "close") ? 1 : 0;
        });
        u.rollBack("the new program ended at once", st.st);
        kel_io_set_fault_hook(nullptr);
        EXPECT_EQ(u.unnotedRollBack(), c.passed);
        EXPECT_EQ(ov_test::tree_snapshot(home()) == oldTree, !c.full);
        EXPECT_EQ(fs::exists(note), !c.full);
        if (c.blocked)
            fs::remove(note);
        // The program started next; a note, when there, wins over what its
        // environment says.
        const size_t eq = c.passed ? c.passed->find('=') : 0;
        ov_test::ScopedEnv passed("OV_UPDATE_ROLLED_BACK", c.passed ? c.passed->substr(eq + 1) : "mixed");
        const std::optional<ovUpdateTold> outcome = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->installed);
        EXPECT_EQ(outcome->text, c.text);
        EXPECT_FALSE(ov_updateTakeOutcome(home(), tmp.file("data")));
        // What the roll-back left, finished by the next start.
        EXPECT_EQ(ov_updateCleanupHomes(true, home(), tmp.file("data"), st.st), 0) << st.text();
    }
}

// Run as documented, without OV_DAT_HOME and without a settings file: the
// data directory is "<program directory>/data", and the program, started
// again after an update or after a failed one, gets that one too.
TEST_F(Updater, StartsTheProgramOnTheDataDirectoryItUsed)
{
    fs::create_directories(tmp.file("prog/data/etc"));
    fs::create_directories(tmp.file("config"));
    const std::string env = "OV_DAT_HOME= XDG_CONFIG_HOME=" + shell_quote(tmp.file("config"));
    auto starterWithData = [&](const std::string &tag) {
        return "#!/bin/sh\necho \"" + tag + " ${OV_DAT_HOME:-none}\" >> " + shell_quote(tmp.file("started")) + "\n";
    };
    for (bool good : {true, false}) {
        SCOPED_TRACE(good ? "updated" : "MD5 mismatch");
        freshSite();
        program("bin/ovanta2", starterWithData("old"), 0755);
        if (good)
            entry("bin/ovanta2", starterWithData("new"));
        else
            entry("bin/ovanta2", starterWithData("new"), "", std::nullopt, std::string(32, '0'));
        index();
        const Outcome o = run({url(), home()}, env);
        EXPECT_EQ(o.rc, good ? 0 : 1) << o.err;
        EXPECT_EQ(started(), std::string(good ? "new " : "old ") + home() + "/data\n");
        const std::optional<ovUpdateTold> told = ov_updateTakeOutcome(home(), tmp.file("prog/data"));
        ASSERT_TRUE(told);
        EXPECT_EQ(told->installed, good) << told->text;
        EXPECT_FALSE(fs::exists(ov_updateNotePath(tmp.file("data"))));
    }
}

// The updated program's start runs the clean-up of what updates left while
// the updater still watches it; the program then dies within the watch. The
// install is still undone whole: the start left it to the updater.
TEST_F(Updater, TheNewProgramsStartLeavesTheInstallUndoableDuringTheWatch)
{
    program("lib/libov.so", "old lib", 0755);
    program("bin/old_tool", "gone soon", 0755);
    entry("bin/ovanta2", "#!/bin/sh\necho new >> " + shell_quote(tmp.file("started")) + "\nsleep 1\nkill -SEGV $$\n");
    entry("lib/libov.so", "new lib");
    entry("doc/neu/readme.txt", "read me");
    raw("<FILE_LIST_EL><FNAME>bin/old_tool</FNAME><FL_DEL>1</FL_DEL></FILE_LIST_EL>");
    index();
    const auto before = ov_test::tree_snapshot(home());

    auto pending = std::async(std::launch::async, [this] { return run({url(), home()}, "OV_UPDATE_START_WATCH_MS=3000"); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tmp.read("started").find("new") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(tmp.read("started"), "new\n");
    // What the new program's start does before anything else.
    ov_test::Stack st;
    EXPECT_EQ(ov_updateCleanupHomes(true, home(), tmp.file("data"), st.st), 0) << st.text();
    EXPECT_EQ(tmp.read("prog/bin/old_tool.dlbk"), "gone soon");

    const Outcome o = pending.get();
    EXPECT_EQ(o.rc, 1) << o.err;
    EXPECT_NE(o.err.find("cannot start"), std::string::npos) << o.err;
    EXPECT_EQ(ov_test::tree_snapshot(home()), before);
    const std::optional<ovUpdateTold> told = ov_updateTakeOutcome(home(), tmp.file("data"));
    ASSERT_TRUE(told);
    EXPECT_NE(told->text.find("Die bisherige Version von Ovanta wurde wiederhergestellt."), std::string::npos)
        << told->text;
}

TEST_F(Updater, WaitsForTheProgramToEnd)
{
    entry("bin/ovanta2", starter("new"));
    index();
    ov_test::ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.file("run"));
    // Still running after the (shortened) wait: nothing is fetched, changed
    // or started. The data directory's own lock shows a program on the same
    // data directory under another runtime directory.
    for (bool onData : {false, true}) {
        SCOPED_TRACE(onData ? "the data directory's lock" : "the per-user lock");
        ovInstanceLock lock;
        std::string why;
        ASSERT_EQ(onData ? lock.acquireData(tmp.file("data"), &why) : lock.acquire(nullptr), 0) << why;
        ASSERT_TRUE(lock.held());
        begun();
        const Outcome o = run({url(), home()}, "OV_UPDATE_LOCK_WAIT_MS=300");
        EXPECT_EQ(o.rc, 1) << o.err;
        EXPECT_NE(o.err.find("nothing was changed"), std::string::npos) << o.err;
        EXPECT_EQ(fake.requestCount(), 0u);
        EXPECT_EQ(tmp.read("prog/bin/ovanta2"), starter("old"));
        EXPECT_EQ(started(300), "");
        // The program's next start still learns that nothing happened.
        const std::optional<ovUpdateTold> told = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(told);
        EXPECT_EQ(told->text, "Die Aktualisierung wurde nicht installiert: das Aktualisierungsprogramm konnte sie "
                              "nicht ausführen. Die Dateien von Ovanta wurden nicht verändert.");
    }
    ovInstanceLock lock;
    ASSERT_EQ(lock.acquire(nullptr), 0);
    auto pending = std::async(std::launch::async, [this] { return run(); });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(800)), std::future_status::timeout);
    EXPECT_EQ(fake.requestCount(), 0u);
    lock.release();
    const Outcome o = pending.get();
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(started(), "new " + home() + " none\n");
}

// The updater ended by a kill at each step of its install, then the
// program's start (its clean-up of what an update left), then the
// updater again: after the start the program's tree is the old or the new
// one, whole, with nothing of the install beside it; the run after it
// ends with the new one, byte for byte.
TEST_F(Updater, AKillAtAnyStepLeavesTheOldOrTheNewTreeWhole)
{
    program("lib/libov.so", "old lib", 0755);
    program("share/old.txt", "old share", 0644);
    program("bin/old_tool", "gone soon", 0755);
    entry("bin/ovanta2.gz", starter("new"));
    entry("lib/libov.so", "new lib");
    entry("share/neu/new.txt", "new share");
    raw("<FILE_LIST_EL><FNAME>bin/old_tool</FNAME><FL_DEL>1</FL_DEL></FILE_LIST_EL>");
    entry("share/old.txt", "changed share");
    index();
    const std::string orig = tmp.file("prog.orig");
    fs::copy(home(), orig, fs::copy_options::recursive);
    const auto oldTree = ov_test::tree_snapshot(home());
    ovUpdaterArgs args;
    args.url = url();
    args.programHome = home();
    args.dataHome = tmp.file("data");
    auto update = [&] {
        ovUpdater u(args);
        int installed = 0;
        ov_test::Stack st;
        const int rc = u.run(&installed, st.st);
        if (rc)
            std::fprintf(stderr, "%s\n", st.text().c_str());
        return rc;
    };
    auto startCleansUp = [&] {
        ov_test::Stack st;
        EXPECT_EQ(ov_updateCleanupHomes(true, home(), tmp.file("data"), st.st), 0) << st.text();
    };
    auto restore = [&] {
        fs::remove_all(home());
        fs::copy(orig, home(), fs::copy_options::recursive);
    };

    ASSERT_EQ(ov_test::runKilledAt(1 << 30, update), ov_test::KillRun::finished);
    startCleansUp();
    const auto newTree = ov_test::tree_snapshot(home());
    ASSERT_NE(newTree, oldTree);
    EXPECT_EQ(tmp.read("prog/bin/ovanta2"), starter("new"));
    EXPECT_FALSE(fs::exists(tmp.file("prog/bin/old_tool")));

    // The program's start, which tells the user what it leaves: a kill
    // between making a directory or download and recording its identity
    // leaves those names, empty, for the user to see; nothing else stays.
    auto programStarts = [&](kel_owned_report *told) {
        ov_test::Stack st;
        for (const auto &[h, side] : {std::pair{tmp.file("data"), ovUpdateHome::data},
                                      std::pair{home(), ovUpdateHome::program}})
            EXPECT_EQ(ov_updateRecover(h, side, st.st, told), 0) << st.text();
    };
    // tree is want but for what told names, each an empty file or folder
    // the install made, and the record set aside.
    auto onlyTold = [&](const std::map<std::string, std::string> &tree, const std::map<std::string, std::string> &want,
                        const kel_owned_report &told) {
        const std::string text = kel_owned_report_text(told);
        for (const auto &[rel, bytes] : want)
            EXPECT_TRUE(tree.count(rel) && tree.at(rel) == bytes) << rel;
        for (const auto &[rel, bytes] : tree) {
            if (want.count(rel) || rel.rfind(OV_UPDATE_RECORD_NAME, 0) == 0)
                continue;
            const std::string path = home() + "/" + (rel.back() == '/' ? rel.substr(0, rel.size() - 1) : rel);
            EXPECT_NE(text.find(path), std::string::npos) << rel << "\n" << text;
            EXPECT_EQ(bytes, "") << rel;
        }
    };

    // How the start tells the update's end, once: the tree says whether
    // it took.
    auto toldOnce = [&](bool installed) {
        const std::optional<ovUpdateTold> outcome = ov_updateTakeOutcome(home(), tmp.file("data"));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->installed, installed) << outcome->text;
        EXPECT_EQ(outcome->text.rfind(installed ? "Die Aktualisierung wurde installiert"
                                                : "Die Aktualisierung wurde nicht installiert",
                                      0),
                  0u)
            << outcome->text;
        EXPECT_FALSE(ov_updateTakeOutcome(home(), tmp.file("data")));
    };

    int kills = 0, left = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        restore();
        begun();
        const ov_test::KillRun how = ov_test::runKilledAt(n, update);
        ASSERT_NE(how, ov_test::KillRun::failed);
        kel_owned_report told;
        programStarts(&told);
        const auto after = ov_test::tree_snapshot(home());
        if (told.empty())
            EXPECT_TRUE(after == oldTree || after == newTree);
        else
            onlyTold(after, oldTree, told), ++left;
        toldOnce(after == newTree);
        if (how == ov_test::KillRun::finished) {
            EXPECT_EQ(after, newTree);
            break;
        }
        ++kills;
        // A run killed after its last rename, before that name was synced,
        // is done all the same: the run after it finds nothing newer.
        const bool done = after == newTree;
        begun();
        ASSERT_EQ(update(), 0);
        startCleansUp();
        toldOnce(!done);
        if (told.empty())
            EXPECT_EQ(ov_test::tree_snapshot(home()), newTree);
        else
            onlyTold(ov_test::tree_snapshot(home()), newTree, told);
    }
    // Only the steps between making the first name and recording them all
    // leave anything.
    EXPECT_LT(left, kills / 2);
    // Every write, rename and removal of the install was a place to die.
    EXPECT_GT(kills, 15);
}

// A disk that fills up during the update: from some write of the
// updater's on, every further one fails (and, apart, each write alone
// fails once). The program's next start tells how the update ended, once,
// and it is what the program's files are.
TEST_F(Updater, AFullDiskAtAnyWriteIsToldAtTheNextStart)
{
    program("lib/libov.so", "old lib", 0755);
    program("bin/old_tool", "gone soon", 0755);
    entry("bin/ovanta2.gz", starter("new"));
    entry("lib/libov.so", "new lib");
    entry("share/neu/new.txt", "new share");
    raw("<FILE_LIST_EL><FNAME>bin/old_tool</FNAME><FL_DEL>1</FL_DEL></FILE_LIST_EL>");
    index();
    const std::string orig = tmp.file("prog.orig");
    fs::copy(home(), orig, fs::copy_options::recursive);
    const auto oldTree = ov_test::tree_snapshot(home());
    ovUpdaterArgs args;
    args.url = url();
    args.programHome = home();
    args.dataHome = tmp.file("data");

    static int step, failFrom;
    static bool onlyOne;
    // The steps that need room on the disk; a rename, a removal or a sync
    // of a folder needs none.
    auto hook = [](const char *what) {
        const std::string_view w = what;
        const bool room = w == "write" || w == "flush" || w == "fsync" || w == "close" || w == "mkdir" ||
                          w == "link";
        ++step;
        return (onlyOne ? step == failFrom : step >= failFrom && room) ? 1 : 0;
    };
    int toldInstalled = 0, toldNot = 0;
    for (onlyOne = false;; onlyOne = !onlyOne) {
        for (failFrom = 1;; ++failFrom) {
            SCOPED_TRACE(std::string(onlyOne ? "only write " : "writes from ") + std::to_string(failFrom) +
                         " on fail");
            fs::remove_all(home());
            fs::copy(orig, home(), fs::copy_options::recursive);
            begun();
            step = 0;
            int rc = 0;
            {
                ovUpdater u(args);
                int installed = 0;
                ov_test::Stack st;
                kel_io_set_fault_hook(hook);
                rc = u.run(&installed, st.st);
                kel_io_set_fault_hook(nullptr);
            }
            const bool reached = step >= failFrom;
            kel_owned_report report;
            const std::optional<ovUpdateTold> outcome = nextStart(&report);
            ASSERT_TRUE(outcome);
            // Old or new as a whole (the install's own leftovers, named to
            // the user, aside).
            const bool isNew = tmp.read("prog/bin/ovanta2") == starter("new");
            EXPECT_EQ(tmp.read("prog/lib/libov.so"), isNew ? "new lib" : "old lib");
            EXPECT_EQ(fs::exists(tmp.file("prog/bin/old_tool")), !isNew);
            if (report.empty() && !isNew) {
                EXPECT_EQ(ov_test::tree_snapshot(home()), oldTree);
            }
            EXPECT_EQ(outcome->installed, isNew) << outcome->text;
            EXPECT_EQ(outcome->text.rfind(isNew ? "Die Aktualisierung wurde installiert"
                                                : "Die Aktualisierung wurde nicht installiert",
                                          0),
                      0u)
                << outcome->text;
            if (isNew) {
                EXPECT_EQ(rc, 0);
                ++toldInstalled;
            } else {
                ++toldNot;
            }
            if (!reached)
                break;
        }
        if (onlyOne)
            break;
    }
    EXPECT_GT(toldNot, 20);
    EXPECT_GT(toldInstalled, 1);
}

// The updater's last word on standard error says what the program's
// files are, never "unchanged" when some were changed.
TEST(UpdaterLines, AFailedUpdateSaysWhatTheProgramsFilesAre)
{
    EXPECT_NE(ov_updaterFailedLine(ovUpdateFilesAfter::Unchanged).find("files are unchanged"), std::string::npos);
    for (const ovUpdateFilesAfter changed : {ovUpdateFilesAfter::Restored, ovUpdateFilesAfter::Mixed})
        EXPECT_EQ(ov_updaterFailedLine(changed).find("unchanged"), std::string::npos);
    EXPECT_NE(ov_updaterFailedLine(ovUpdateFilesAfter::Restored).find("put back"), std::string::npos);
    EXPECT_NE(ov_updaterFailedLine(ovUpdateFilesAfter::Mixed).find("old and new files"), std::string::npos);
}

TEST_F(Updater, GoesThroughTheProxyWithThePasswordFromItsEnvironment)
{
    ov_test::FakeDataCentreOptions options;
    options.proxy = true;
    options.proxyAuth = std::make_pair("user", "pa:ss wort");
    FakeDataCentre proxy(options);
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    proxy.serveUpdates(tmp.file("upd"), "linux");
    entry("bin/ovanta2", starter("new"));
    index();
    const std::string far = "http://update.rechenzentrum.example/tz/update/ov2/linux";
    const std::vector<std::string> args = {"-p", "127.0.0.1:" + std::to_string(proxy.port()), "-c", "-a", "user", far,
                                           home()};

    // Without the password the proxy refuses: nothing changes.
    Outcome o = run(args);
    EXPECT_EQ(o.rc, 1) << o.err;
    EXPECT_EQ(tmp.read("prog/bin/ovanta2"), starter("old"));
    ASSERT_GE(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests().at(0).header("Proxy-Authorization").value_or(""), "Basic dXNlcjo="); // user:
    proxy.clearRequests();
    fs::remove(tmp.file("started"));

    o = run(args, "OV_PROXY_PASSWORD='pa:ss wort'");
    EXPECT_EQ(o.rc, 0) << o.err;
    ASSERT_EQ(proxy.requestCount(), 2u);
    for (const auto &r : proxy.requests()) {
        EXPECT_EQ(r.target.rfind(far + "/", 0), 0u) << r.target;
        EXPECT_EQ(r.header("Proxy-Authorization").value_or(""), "Basic dXNlcjpwYTpzcyB3b3J0"); // user:pa:ss wort
    }
    EXPECT_EQ(fake.requestCount(), 0u);
    // The password goes no further than the proxy.
    EXPECT_EQ(started(), "new " + home() + " none\n");
    EXPECT_EQ(o.err.find("pa:ss"), std::string::npos) << o.err;
}

TEST_F(Updater, BadArgumentsEndWithTwoAndTouchNothing)
{
    entry("bin/ovanta2", starter("new"));
    index();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {url()},
        {url(), home(), "extra"},
        {"-x", url(), home()},
        {"-p", "proxy:8080", url(), home()},         // -p without -c
        {"-c", url(), home()},                       // -c without -p
        {"-a", "user", url(), home()},               // user without proxy
        {"-p", "proxy:80x", "-c", url(), home()},    // port not a number
        {"-p", "", "-c", url(), home()},
        {url(), home(), "-p"},                       // option without its value
        {"ftp://host/x", home()},
        {url(), "relative/dir"},
        {url(), "/"},
    };
    for (const auto &args : cases) {
        std::string shown;
        for (const auto &a : args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const Outcome o = run(args);
        EXPECT_EQ(o.rc, 2) << o.err;
        EXPECT_NE(o.err.find("usage: ov_update"), std::string::npos) << o.err;
    }
    EXPECT_EQ(fake.requestCount(), 0u);
    EXPECT_EQ(started(200), "");
    EXPECT_EQ(tmp.read("prog/bin/ovanta2"), starter("old"));
}

} // namespace
