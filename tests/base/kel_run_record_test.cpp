// Run records over real directories: what a run killed at each of its
// stages leaves is finished or undone, and nothing the record cannot prove
// the run's own (another directory under a recorded name, a link, a folder
// that filled up, a hostile record) is ever removed.
#include "base/kel_run_record.h"

#include "base/kel_atomic_file.h"
#include "base/kel_base64.h"
#include "base/kel_datadir.h"
#include "base/kel_hex.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_sha256.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr char NAME[] = ".run";

// The check sum a record's last line carries of all before it.
std::string sha256Hex(const std::string &text)
{
    ov_test::Stack st;
    kel_sha256_ptr sha(kel_sha256_new(st.st));
    unsigned char digest[KEL_SHA256_DIGESTSIZE] = {};
    if (sha && kel_sha256_update(sha.get(), text.data(), text.size()) == 0)
        kel_sha256_final(sha.get(), digest, nullptr);
    return kel_hex_lower(digest, sizeof digest);
}

// A run that builds a tree aside in "area" and places it as "area/1", in
// the area it made, with "etc/ring" as the file it writes last.
struct RunRecord : ::testing::Test {
    ov_test::TempDir dir;
    ov_test::Stack s;
    std::string root = dir.path();
    std::string staging; // "area/.new-1-XXXXXX"

    void SetUp() override { dir.write("etc/ring", "before"); }

    // Records, makes and fills the tree aside as a run does before its
    // first rename; commit: name the ring. "kept-taken" holds the record
    // while the tree is filled, "kept" the one before the rename.
    void startRun(bool commit = true)
    {
        fs::create_directories(dir.file("area"));
        staging = "area/" + kel_run_record_staging_name("1");
        kel_run_record r(root, NAME);
        ASSERT_EQ(r.made(dir.file("area"), s.st), 0) << s.text();
        ASSERT_EQ(r.place(dir.file(staging), dir.file("area/1"), s.st), 0) << s.text();
        if (commit) {
            ASSERT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 0) << s.text();
        }
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        fs::create_directories(dir.file(staging));
        ASSERT_EQ(r.taken(s.st), 0) << s.text();
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        fs::copy_file(r.path(), dir.file("kept-taken"), fs::copy_options::overwrite_existing);
        dir.write(staging + "/period/data.xml", "copied");
        ASSERT_EQ(r.seal(s.st), 0) << s.text();
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        // A kill: the record stays, whatever the object does at its end.
        fs::copy_file(r.path(), dir.file("kept"), fs::copy_options::overwrite_existing);
    }
    void killed(const char *which = "kept")
    {
        fs::rename(dir.file(which), dir.file(NAME));
        fs::remove(dir.file("kept-taken"));
        fs::remove(dir.file("kept"));
    }
    void placed() { fs::rename(dir.file(staging), dir.file("area/1")); }
    int settle(int *removed = nullptr, kel_owned_report *report = nullptr)
    {
        return kel_run_record_recover(root, NAME, s.st, removed, report);
    }
};

TEST_F(RunRecord, KilledRunIsUndoneUntilItsLastFileIsWrittenAndKeptAfter)
{
    struct Case {
        const char *stage;
        const char *record;
        std::function<void(RunRecord &)> reach;
        bool commit;
        std::vector<std::string> left; // below area, besides the ring
    } const cases[] = {
        {"filling the tree aside", "kept-taken", [](RunRecord &) {}, true, {}},
        {"tree complete aside", "kept", [](RunRecord &) {}, true, {}},
        {"tree in place, keyring not written", "kept", [](RunRecord &r) { r.placed(); }, true, {}},
        {"keyring written", "kept", [](RunRecord &r) {
             r.placed();
             r.dir.write("etc/ring", "after");
         },
         true, {"area/", "area/1/", "area/1/period/", "area/1/period/data.xml"}},
        {"no last file, tree aside", "kept", [](RunRecord &) {}, false, {}},
        {"no last file, tree in place", "kept", [](RunRecord &r) { r.placed(); }, false,
         {"area/", "area/1/", "area/1/period/", "area/1/period/data.xml"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stage);
        fs::remove_all(dir.file("area"));
        dir.write("etc/ring", "before");
        startRun(c.commit);
        killed(c.record);
        c.reach(*this);
        const std::string ring = dir.read("etc/ring");
        kel_owned_report report;
        ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
        EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
        auto after = ov_test::tree_snapshot(root);
        after.erase("etc/");
        after.erase("etc/ring");
        std::map<std::string, std::string> expected;
        for (const std::string &p : c.left)
            expected[p] = p.back() == '/' ? "" : "copied";
        EXPECT_EQ(after, expected);
        EXPECT_EQ(dir.read("etc/ring"), ring);
    }
}

TEST_F(RunRecord, WhatTheRecordCannotProveTheRunsOwnStays)
{
    struct Case {
        const char *what;
        std::function<void(RunRecord &)> after; // between the kill and the settling
        std::vector<std::string> stays;
        const char *link = nullptr; // a link that stays
    } const cases[] = {
        // Each made while the run's tree still stands, so that it cannot
        // get the inode that the run's tree frees.
        {"the user's own tree at the target's name",
         [](RunRecord &r) {
             r.dir.write("area/1/mine.txt", "user's");
             fs::remove_all(r.dir.file(r.staging));
         },
         {"area/1/mine.txt"}},
        {"another tree put under the staging name",
         [](RunRecord &r) {
             r.dir.write("elsewhere/mine.txt", "user's");
             fs::remove_all(r.dir.file(r.staging));
             fs::rename(r.dir.file("elsewhere"), r.dir.file(r.staging));
         },
         {"STAGING/mine.txt"}},
        {"a file put into the placed tree",
         [](RunRecord &r) {
             r.placed();
             r.dir.write("area/1/period/notiz.txt", "user's");
             r.dir.write("area/1/neu/scan.pdf", "user's");
         },
         {"area/1/period/notiz.txt", "area/1/neu/scan.pdf"}},
        {"a link to outside under the target's name",
         [](RunRecord &r) {
             fs::remove_all(r.dir.file(r.staging));
             r.dir.write("outside/mine.txt", "user's");
             fs::create_directory_symlink(r.dir.file("outside"), r.dir.file("area/1"));
         },
         {"outside/mine.txt"},
         "area/1"},
        {"the run's own tree, reached through a link",
         [](RunRecord &r) {
             r.placed();
             fs::rename(r.dir.file("area"), r.dir.file("elsewhere"));
             fs::create_directory_symlink(r.dir.file("elsewhere"), r.dir.file("area"));
         },
         {"elsewhere/1/period/data.xml"},
         "area"},
        {"the area the run made, filled since",
         [](RunRecord &r) {
             r.placed();
             r.dir.write("area/2/mine.txt", "user's");
         },
         {"area/2/mine.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *d : {"area", "outside", "elsewhere"})
            fs::remove_all(dir.file(d)); // a link as a link
        startRun();
        killed();
        c.after(*this);
        const auto before = ov_test::tree_snapshot(root);
        ASSERT_EQ(settle(), 0) << s.text();
        const auto after = ov_test::tree_snapshot(root);
        for (std::string p : c.stays) {
            if (p.rfind("STAGING/", 0) == 0)
                p = staging + p.substr(7);
            ASSERT_TRUE(before.count(p)) << p;
            EXPECT_EQ(after.count(p), 1u) << p;
            EXPECT_EQ(after.at(p), before.at(p)) << p;
        }
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(dir.file(c.link)));
        }
        EXPECT_FALSE(fs::exists(dir.file(NAME)));
        for (const auto &e : fs::directory_iterator(root))
            if (e.path().filename().string().rfind(NAME, 0) == 0)
                fs::remove(e.path());
    }
}

// A staging name the record gave before its tree was made proves nothing
// of what holds it now, however empty: only the identity the run took
// right after making the tree does. The same for a folder the record
// names before the run makes it (a new company's). What stays is told
// once, and the record goes aside.
TEST_F(RunRecord, APendingNameRemovesNothingThatHoldsAnything)
{
    struct Shape {
        const char *what;
        std::function<void(ov_test::TempDir &, const std::string &)> make;
    };
    const std::vector<Shape> shapes = {
        {"an empty folder", [](ov_test::TempDir &d, const std::string &rel) { fs::create_directories(d.file(rel)); }},
        {"an empty file", [](ov_test::TempDir &d, const std::string &rel) { d.write(rel, ""); }},
        {"a folder with a file", [](ov_test::TempDir &d, const std::string &rel) { d.write(rel + "/x", "mine"); }},
        {"nothing", [](ov_test::TempDir &, const std::string &) {}},
    };
    // The names of a restore's and a pack import's trees aside, as a run
    // record with a sound check sum names them before they exist.
    const std::vector<std::pair<std::string, std::string>> places = {
        {"spool/.new-777777-abc123", "spool/777777"},
        {"archiv/.new-20160103-QQQQQQ", "archiv/20160103"},
    };
    for (const Shape &shape : shapes) {
        for (bool commit : {true, false}) {
            SCOPED_TRACE(std::string(shape.what) + (commit ? ", keyring named" : ", no last file"));
            for (const char *d : {"spool", "archiv"})
                fs::remove_all(dir.file(d));
            for (const auto &[staging, target] : places) {
                fs::create_directories(dir.file(staging.substr(0, staging.find('/'))));
                shape.make(dir, staging);
            }
            shape.make(dir, "spool/555555");
            // The record as the run wrote it before making its trees.
            std::string text = "kel-run-record 2\n";
            if (commit)
                text += "commit\t-\tetc/user/keyring.xml\n";
            text += "made\tspool/555555\n";
            for (const auto &[staging, target] : places)
                text += "place\t" + staging + "\t" + target + "\n";
            dir.write(NAME, text + "end\t" + sha256Hex(text) + "\n");
            const auto before = ov_test::tree_snapshot(root);

            kel_owned_report report;
            ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
            auto after = ov_test::tree_snapshot(root);
            std::erase_if(after, [](const auto &e) { return e.first.rfind(NAME, 0) == 0; });
            auto expected = before;
            expected.erase(NAME);
            // An empty folder under a fresh staging name goes: removing it
            // takes nothing from anyone. A name like the user's keeps even
            // that.
            if (std::string(shape.what) == "an empty folder")
                for (const auto &place : places)
                    expected.erase(place.first + "/");
            EXPECT_EQ(after, expected);
            const std::string told = kel_owned_report_text(report);
            for (const std::string &named : {places[0].first, places[1].first, std::string("spool/555555")}) {
                EXPECT_EQ(told.find(dir.file(named)) != std::string::npos, fs::exists(dir.file(named))) << told;
            }
            EXPECT_EQ(told.find("nicht mehr so"), std::string::npos) << told;
            // Told once: the next start finds no record to act on.
            kel_owned_report again;
            ASSERT_EQ(settle(nullptr, &again), 0) << s.text();
            EXPECT_TRUE(again.empty()) << kel_owned_report_text(again);
            for (const auto &e : fs::directory_iterator(root))
                if (e.path().filename().string().rfind(NAME, 0) == 0)
                    fs::remove(e.path());
        }
    }
}

// A folder named before it was made, then by the identity taken once it
// was: a run killed after that goes back to nothing, the folder with it;
// one killed before is told (above). willMake refuses a name that is taken.
TEST_F(RunRecord, AFolderNamedBeforeItIsMadeGoesByTheIdentityTakenAfter)
{
    const std::string company = dir.file("spool/555555");
    fs::create_directories(dir.file("spool"));
    {
        kel_run_record r(root, NAME);
        ASSERT_EQ(r.willMake(company, s.st), 0) << s.text();
        ASSERT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 0) << s.text();
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        EXPECT_NE(dir.read(NAME).find("made\tspool/555555\n"), std::string::npos) << dir.read(NAME);
        fs::create_directories(company);
        ASSERT_EQ(r.made(company, s.st), 0) << s.text();
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        EXPECT_EQ(dir.read(NAME).find("made\tspool/555555\n"), std::string::npos) << dir.read(NAME);
        fs::copy_file(r.path(), dir.file("kept"));
    }
    killed();
    kel_owned_report report;
    ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
    EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
    EXPECT_FALSE(fs::exists(company));
    EXPECT_FALSE(fs::exists(dir.file(NAME)));

    fs::create_directories(company);
    kel_run_record r(root, NAME);
    EXPECT_EQ(r.willMake(company, s.st), 1);
    EXPECT_EQ(s.top_message(), company + "; already exists");
}

TEST_F(RunRecord, HostileOrBrokenRecordRemovesNothingButItself)
{
    dir.write("area/1/data.xml", "user's");
    dir.write("outside/data.xml", "user's");
    struct stat sb;
    ASSERT_EQ(::lstat(dir.file("area/1").c_str(), &sb), 0);
    const std::string ino = std::to_string(static_cast<unsigned long long>(sb.st_ino));
    const std::string cases[] = {
        "",
        "kel-run-record 1\n",                                        // no end: cut short
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea/1\tarea/1\n", // no end
        "kel-run-record 1\nplace\t" + ino + "\t-\t../" + fs::path(root).filename().string() +
            "/area/1\tx\nend\n",
        "kel-run-record 1\nplace\t" + ino + "\t-\t" + dir.file("area/1") + "\tx\nend\n",
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea/./1\tx\nend\n",
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea//1\tx\nend\n",
        "kel-run-record 1\nplace\tzwölf\t-\tarea/1\tx\nend\n",
        "kel-run-record 1\nremove\tarea/1\nend\n",
        "kel-run-record 3\nplace\t" + ino + "\t-\tarea/1\tx\nend\n",
        // Records of this form: a staging name that is none, a proof that
        // is none, an entry without its tree, a count that runs past the end.
        "kel-run-record 2\nplace\tarea/1\tarea/2\nend\n",
        "kel-run-record 2\nplace\tarea/.new-1-abcdef\tarea/1\td\t1\t" + ino + "\tjetzt\t-1\t-\nend\n",
        "kel-run-record 2\nentry\tarea/1/data.xml\tf\t1\t" + ino + "\t-\t-1\t-\nend\n",
        "kel-run-record 2\nplace\tarea/.new-1-abcdef\tarea/1\td\t1\t" + ino + "\t-\t-1\t-\t5\nend\n",
        std::string("kel-run-record 1\nend\n\0", 22),
        // A NUL in a name: looked at, "area" and "1" are area/1; removed,
        // the name would end at the NUL and be all of "area".
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea" + std::string(1, '\0') + "/1\tx\nend\n",
        "kel-run-record 1\nmade\t" + ino + "\t-\tarea" + std::string(1, '\0') + "/1\nend\n",
    };
    const auto before = ov_test::tree_snapshot(root);
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        dir.write(NAME, text);
        ov_test::Stack st;
        // Nobody to tell: it stays as it is, and the call fails.
        EXPECT_EQ(kel_run_record_recover(root, NAME, st.st), 1);
        EXPECT_TRUE(st.has(dir.file(NAME) + "; unreadable run record")) << st.text();
        EXPECT_EQ(dir.read(NAME), text);
        // Set aside where the user is told, never dropped; the run that
        // found it goes on.
        kel_owned_report report;
        EXPECT_EQ(kel_run_record_recover(root, NAME, st.st, nullptr, &report), 0) << st.text();
        EXPECT_FALSE(fs::exists(dir.file(NAME)));
        ASSERT_EQ(report.entries.size(), 1u);
        EXPECT_EQ(report.entries[0].reason, kel_owned_report::entry::why::record);
        EXPECT_EQ(dir.read(report.entries[0].path.substr(root.size() + 1)), text);
        fs::remove(report.entries[0].path);
        EXPECT_EQ(ov_test::tree_snapshot(root), before);
    }
    // A directory of the record's name is nothing of a run's either.
    fs::create_directories(dir.file(std::string(NAME) + "/x"));
    EXPECT_EQ(settle(), 1);
    EXPECT_TRUE(fs::exists(dir.file(std::string(NAME) + "/x")));
}

// Records written by hand with the present identity of what they name, in
// a data directory: a change's record names only what the table lets a
// change write, with plain permissions, and the old bytes of the file that
// decides it are those its check sum was taken of. Anything else is set
// aside with a word and touches nothing.
TEST(ChangeRecordNames, AForgedRecordTouchesNothingButWhatAChangeWrites)
{
    ov_test::TempDir dir;
    const std::string root = dir.path();
    dir.write("notiz.txt", "meins");
    dir.write("etc/user/keyring.xml", "ring");
    dir.write("spool/004711/20150112/buchungen.xml", "journal");
    dir.write("spool/004711/20150112/firma.xml", "firma");
    dir.write("spool/004711/eigene/x.txt", "meins");
    ::chmod(dir.file("spool/004711/20150112/firma.xml").c_str(), 0600);
    auto id = [&](const char *rel, bool content) { return kel_owned_identify(root, rel, content)->text(); };
    auto b64 = [](const std::string &bytes) { return "b64:" + kel_base64_encode(bytes.data(), bytes.size()); };
    const std::string firma = "spool/004711/20150112/firma.xml";
    const std::string renamed = "move\tspool/777777\tspool/004711\t" + id("spool/004711", false) + "\n";
    const std::string eigene = id("spool/004711/eigene", false);
    struct Case {
        const char *what;
        std::string lines;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a user file in the data directory",
         "replace\tnotiz.txt\t600\t" + b64("alt") + "\t" + id("notiz.txt", true) + "\n", true},
        {"a journal the change never writes",
         "replace\tspool/004711/20150112/buchungen.xml\t600\t-\t" + id("spool/004711/20150112/buchungen.xml", true) +
             "\n",
         true},
        {"a user folder renamed back",
         "move\tspool/004711/20160112\tspool/004711/eigene\t" + id("spool/004711/eigene", false) + "\n", true},
        {"a company record with set-user bits",
         "replace\t" + firma + "\t6777\t" + b64("alt") + "\t" + id(firma.c_str(), true) + "\n", true},
        {"a keyring whose old bytes are not those its check sum names",
         "commit\t" + sha256Hex("ring") + "\tetc/user/keyring.xml\nreplace\tetc/user/keyring.xml\t600\t" + b64("alt") +
             "\t" + id("etc/user/keyring.xml", true) + "\n",
         true},
        // Every change that writes the keyring records its old check sum
        // first: it decides the change.
        {"a keyring replaced plainly, without its check sum",
         "replace\tetc/user/keyring.xml\t600\t" + b64("alt") + "\t" + id("etc/user/keyring.xml", true) + "\n", true},
        // What held a renamed folder's old name goes aside only beside that
        // name, under the name the start gives it: a line naming anything
        // else would have a later start tell of, or keep, what is no
        // change's. The move alone is sound: it would rename 004711 back.
        {"a found line beside a folder the change did not rename",
         renamed + "found\tspool/vorgefunden-123456-20261217-051500\tspool/123456\t" + eigene + "\n", true},
        {"a found line naming the user's folder",
         renamed + "found\tspool/004711/eigene\tspool/777777\t" + eigene + "\n", true},
        {"a found name in another folder",
         renamed + "found\tspool/004711/vorgefunden-777777-20261217-051500\tspool/777777\t" + eigene + "\n", true},
        {"a found name of another number",
         renamed + "found\tspool/vorgefunden-004711-20261217-051500\tspool/777777\t" + eigene + "\n", true},
        {"a found name without its time",
         renamed + "found\tspool/vorgefunden-777777-gestern\tspool/777777\t" + eigene + "\n", true},
        {"a found name with a number the start never adds",
         renamed + "found\tspool/vorgefunden-777777-20261217-051500-1\tspool/777777\t" + eigene + "\n", true},
        {"a found line without the identity of what moved",
         renamed + "found\tspool/vorgefunden-777777-20261217-051500\tspool/777777\n", true},
        {"a found line in a record that renames nothing",
         "found\tspool/vorgefunden-777777-20261217-051500\tspool/777777\t" + eigene + "\n", true},
        {"a sound company record",
         "replace\t" + firma + "\t600\t" + b64("alt") + "\t" + id(firma.c_str(), true) + "\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = ov_test::tree_snapshot(root);
        const std::string text = "kel-run-record 2\n" + c.lines;
        dir.write(KEL_CHANGE_RECORD, text + "end\t" + sha256Hex(text) + "\n");
        ov_test::Stack st;
        kel_owned_report report;
        ASSERT_EQ(kel_run_record_recover(root, KEL_CHANGE_RECORD, st.st, nullptr, &report), 0) << st.text();
        EXPECT_FALSE(fs::exists(dir.file(KEL_CHANGE_RECORD)));
        auto after = ov_test::tree_snapshot(root);
        std::string aside;
        for (auto it = after.begin(); it != after.end();) {
            if (it->first.rfind(KEL_CHANGE_RECORD, 0) == 0) {
                aside = it->first;
                it = after.erase(it);
            } else {
                ++it;
            }
        }
        if (c.refused) {
            EXPECT_EQ(after, before);
            ASSERT_EQ(report.entries.size(), 1u) << kel_owned_report_text(report);
            EXPECT_EQ(report.entries[0].reason, kel_owned_report::entry::why::record);
            fs::remove(dir.file(aside));
        } else {
            EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
            EXPECT_EQ(aside, "");
            EXPECT_EQ(dir.read(firma), "alt");
            EXPECT_EQ(fs::status(dir.file(firma)).permissions(), fs::perms(0600));
        }
    }
}

// A start killed after it moved aside what held a renamed folder's old name
// leaves its record naming where that went and what it was. The next start
// tells of it only while the very thing moved is there under that name, and
// never touches it; the folder gets its name back as ever.
TEST(ChangeRecordNames, AFoundLineTellsOnlyOfTheVeryThingMovedAndTouchesNothingOfIt)
{
    const std::string was = "spool/vorgefunden-777777-20261217-051500";
    const std::string other = "spool/vorgefunden-777777-20261217-051500-2";
    const std::string never = "spool/vorgefunden-777777-20261217-051501";
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> lines; // aside, whose identity
        bool told;
    };
    const std::vector<Case> cases = {
        {"the very folder moved", {{was, was}}, true},
        {"named twice, by a start killed and the next", {{was, was}, {was, was}}, true},
        {"a name promised and never taken, then the folder moved", {{never, was}, {was, was}}, true},
        {"another folder under the name", {{was, other}}, false},
        {"nothing under the name", {{never, was}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        const std::string root = dir.path();
        dir.write("etc/user/keyring.xml", "ring");
        dir.write("spool/565656/20150112/info.xml", "info");
        dir.write(was + "/notiz.txt", "meins");
        dir.write(other + "/notiz.txt", "auch meins");
        auto id = [&](const std::string &rel) { return kel_owned_identify(root, rel, false)->text(); };
        std::string text = "kel-run-record 2\ncommit\t" + sha256Hex("ring") +
                           "\tetc/user/keyring.xml\nnote\tfkn\t777777\t565656\nmove\tspool/777777\tspool/565656\t" +
                           id("spool/565656") + "\n";
        for (const auto &[aside, whose] : c.lines)
            text += "found\t" + aside + "\tspool/777777\t" + id(whose) + "\n";
        dir.write(KEL_CHANGE_RECORD, text + "end\t" + sha256Hex(text) + "\n");
        auto expected = ov_test::tree_snapshot(root);
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first.rfind("spool/565656", 0) == 0 || it->first.rfind(KEL_CHANGE_RECORD, 0) == 0
                     ? expected.erase(it)
                     : std::next(it);
        expected["spool/777777/"] = "";
        expected["spool/777777/20150112/"] = "";
        expected["spool/777777/20150112/info.xml"] = "info";

        ov_test::Stack st;
        kel_owned_report report;
        kel_run_settled settled;
        ASSERT_EQ(kel_run_record_recover(root, KEL_CHANGE_RECORD, st.st, nullptr, &report, &settled), 0) << st.text();
        EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
        EXPECT_TRUE(settled.settled && !settled.done && settled.whole);
        using found = std::vector<std::pair<std::string, std::string>>;
        const found expectedFound = c.told ? found{{root + "/spool/777777", root + "/" + was}} : found{};
        EXPECT_EQ(settled.found, expectedFound);
        EXPECT_EQ(ov_test::tree_snapshot(root), expected);
    }
}

TEST_F(RunRecord, NoRecordNothingToDoAndPathsOutsideTheRootAreRefused)
{
    const auto before = ov_test::tree_snapshot(root);
    int removed = 7;
    EXPECT_EQ(settle(&removed), 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(ov_test::tree_snapshot(root), before);

    dir.write("area/.new-1-abcdef/x", "x");
    kel_run_record r(dir.file("area"), NAME);
    EXPECT_EQ(r.place(dir.file("area/.new-1-abcdeg"), dir.file("area/../1"), s.st), 1);
    EXPECT_EQ(s.top_message(), dir.file("area/../1") + "; not below " + dir.file("area"));
    EXPECT_EQ(r.made(root, s.st), 1);
    EXPECT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 1);
    // Only a fresh staging name: never what is there, never a bare name.
    EXPECT_EQ(r.place(dir.file("area/.new-1-abcdef"), dir.file("area/1"), s.st), 1);
    EXPECT_EQ(s.top_message(), dir.file("area/.new-1-abcdef") + "; already exists");
    EXPECT_EQ(r.place(dir.file("area/.new-2"), dir.file("area/2"), s.st), 1);
    EXPECT_EQ(s.top_message(), dir.file("area/.new-2") + "; not a staging name");
    for (int i = 0; i < 50; ++i) {
        const std::string name = kel_run_record_staging_name("004711");
        EXPECT_TRUE(kel_run_record_is_staging_name(name)) << name;
        EXPECT_EQ(name.rfind(".new-004711-", 0), 0u) << name;
    }
    for (const char *name : {".new-004711", ".new-20150112", ".new-", ".new-x-abc", "new-004711-abcdef"})
        EXPECT_FALSE(kel_run_record_is_staging_name(name)) << name;
}

// The record outlives every step between its write and its removal, and a
// failing write leaves no record and no temporary.
TEST_F(RunRecord, WrittenPrivateAndSyncedAndGoneAfterRemove)
{
    fs::create_directories(dir.file("area"));
    {
        kel_run_record r(root, NAME);
        ASSERT_EQ(r.place(dir.file("area/.new-1-abcdef"), dir.file("area/1"), s.st), 0);
        {
            ov_test::IoFault full("write");
            EXPECT_EQ(r.write(s.st), 1);
        }
        EXPECT_EQ(s.top_message(), "kel_write_file_atomic() fails");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"area", "etc"}));

        ov_test::IoSteps steps;
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        EXPECT_EQ(fs::status(r.path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(r.remove(s.st), 0) << s.text();
        EXPECT_FALSE(fs::exists(r.path()));
        EXPECT_EQ(steps.only({"rename", "remove", "fsync-dir"}),
                  (std::vector<std::string>{"rename", "fsync-dir", "remove", "fsync-dir"}));
        ASSERT_EQ(r.write(s.st), 0);
    }
    // The object's end removes what it wrote.
    EXPECT_FALSE(fs::exists(dir.file(NAME)));
    EXPECT_TRUE(fs::is_directory(dir.file("area")));
}

// An undo whose removal fails leaves the record: without it nothing would
// ever name the tree aside again. The next start settles it.
TEST_F(RunRecord, AnUndoThatFailsKeepsTheRecordForTheNextStart)
{
    for (const int nth : {1, 2}) {
        SCOPED_TRACE("removal " + std::to_string(nth) + " fails");
        fs::remove_all(dir.file("area"));
        fs::create_directories(dir.file("area"));
        staging = "area/" + kel_run_record_staging_name("1");
        {
            kel_run_record r(root, NAME);
            ASSERT_EQ(r.place(dir.file(staging), dir.file("area/1"), s.st), 0) << s.text();
            ASSERT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 0) << s.text();
            ASSERT_EQ(r.write(s.st), 0) << s.text();
            fs::create_directories(dir.file(staging));
            ASSERT_EQ(r.taken(s.st), 0) << s.text();
            ASSERT_EQ(r.write(s.st), 0) << s.text();
            dir.write(staging + "/period/data.xml", "copied");
            if (nth == 2) {
                ASSERT_EQ(r.seal(s.st), 0) << s.text();
                ASSERT_EQ(r.write(s.st), 0) << s.text();
                placed();
            }
            ov_test::IoFault fails("remove");
            kel_owned_report report;
            EXPECT_EQ(r.undo(&report, s.st), 1);
        }
        EXPECT_TRUE(fs::exists(dir.file(NAME)));
        const std::string left = nth == 2 ? "area/1" : staging;
        EXPECT_EQ(dir.read(left + "/period/data.xml"), "copied");

        kel_owned_report report;
        ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
        EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
        EXPECT_FALSE(fs::exists(dir.file(left)));
        EXPECT_FALSE(fs::exists(dir.file(NAME)));
        EXPECT_EQ(dir.read("etc/ring"), "before");
    }
}

// A run that removes a tree moves it aside first ("area/1" to a staging
// name beside it) and decides by writing its last file: killed anywhere,
// the next start leaves the tree whole at its name or wholly gone, and the
// user's file beside it as it was.
struct AsideRun {
    RunRecord &t;
    std::string staging;

    explicit AsideRun(RunRecord &test) : t(test), staging("area/" + kel_run_record_staging_name("1")) {}
    void fill()
    {
        t.dir.write("area/1/2015/info.xml", "info");
        t.dir.write("area/1/2015/buchungen.xml", "bookings");
        t.dir.write("area/1/leer/.keep", "");
        t.dir.write("area/user.txt", "mine");
    }
    // The whole run; decide: replace the last file (else decide() says done).
    int run(bool ringFile, kel_el_estack *st)
    {
        kel_run_record r(t.root, NAME);
        if (r.commitFile(t.dir.file("etc/ring"), st) || r.aside(t.dir.file("area/1"), t.dir.file(staging), st) ||
            r.write(st) || r.moveAside(st))
            return 1;
        if (ringFile ? kel_write_file_atomic(t.dir.file("etc/ring"), "after", st) != 0 : r.decide(st) != 0)
            return 1;
        return r.complete(nullptr, st);
    }
};

TEST_F(RunRecord, ATreeMovedAsideComesBackUntilTheRunDecidesAndGoesWholeAfter)
{
    for (const bool ringFile : {true, false}) {
        SCOPED_TRACE(ringFile ? "last file replaced" : "no last file, the record decides");
        bool finished = false;
        int whole = 0, gone = 0;
        for (int n = 1; n < 200 && !finished; ++n) {
            SCOPED_TRACE(n);
            fs::remove_all(dir.file("area"));
            fs::remove(dir.file("etc/ring"));
            if (ringFile)
                dir.write("etc/ring", "before");
            AsideRun a(*this);
            a.fill();
            const auto before = ov_test::tree_snapshot(root);
            const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
                ov_test::Stack child;
                return a.run(ringFile, child.st);
            });
            ASSERT_NE(run, ov_test::KillRun::failed);
            finished = run == ov_test::KillRun::finished;
            kel_owned_report report;
            ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
            EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
            EXPECT_FALSE(fs::exists(dir.file(NAME)));
            // The temporaries a kill leaves go by the start's sweep, not
            // by the record.
            for (const std::string &in : {root, dir.file("etc")})
                for (const auto &e : fs::directory_iterator(in))
                    if (kel_atomic_file_is_temp_name(e.path().filename().string()))
                        fs::remove(e.path());
            auto now = ov_test::tree_snapshot(root);
            if (now == before) {
                ++whole;
                continue;
            }
            ++gone;
            auto expected = before;
            for (auto it = expected.begin(); it != expected.end();)
                it = it->first.rfind("area/1/", 0) == 0 ? expected.erase(it) : std::next(it);
            if (ringFile)
                expected["etc/ring"] = "after";
            EXPECT_EQ(now, expected);
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(whole, 2);
        EXPECT_GE(gone, 1);
    }
}

TEST_F(RunRecord, ATreeAsideThatIsNoLongerWhatWasMovedIsNotTakenForIt)
{
    struct Case {
        const char *what;
        bool done; // the last file changed
        std::function<void(RunRecord &, const std::string &staging)> after;
        std::vector<std::string> stays; // besides etc/ and area/
        kel_owned_report::entry::why reason;
    } const cases[] = {
        {"a file added to the tree after it was moved, run done", true,
         [](RunRecord &r, const std::string &st) { r.dir.write(st + "/2015/neu.txt", "new"); },
         {"2015/", "2015/neu.txt"}, kel_owned_report::entry::why::foreign},
        {"a file changed in the tree, run done", true,
         [](RunRecord &r, const std::string &st) { r.dir.write(st + "/2015/info.xml", "changed"); },
         {"2015/", "2015/info.xml"}, kel_owned_report::entry::why::foreign},
        {"another folder at the staging name, run not done", false,
         [](RunRecord &r, const std::string &st) {
             fs::rename(r.dir.file(st), r.dir.file("area/moved"));
             r.dir.write(st + "/other.txt", "other");
         },
         {"other.txt"}, kel_owned_report::entry::why::unproved},
        {"the name taken again, run not done", false,
         [](RunRecord &r, const std::string &) { r.dir.write("area/1/new.txt", "new"); },
         {"2015/", "2015/buchungen.xml", "2015/info.xml", "leer/", "leer/.keep"},
         kel_owned_report::entry::why::unproved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("area"));
        dir.write("etc/ring", "before");
        AsideRun a(*this);
        a.fill();
        {
            kel_run_record r(root, NAME);
            ASSERT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 0) << s.text();
            ASSERT_EQ(r.aside(dir.file("area/1"), dir.file(a.staging), s.st), 0) << s.text();
            ASSERT_EQ(r.write(s.st), 0) << s.text();
            ASSERT_EQ(r.moveAside(s.st), 0) << s.text();
            fs::copy_file(r.path(), dir.file("kept"));
        }
        killed();
        if (c.done)
            dir.write("etc/ring", "after");
        c.after(*this, a.staging);
        kel_owned_report report;
        ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
        ASSERT_EQ(report.entries.size(), 2u) << kel_owned_report_text(report); // the thing, the record set aside
        EXPECT_EQ(report.entries[0].path, dir.file(a.staging));
        EXPECT_EQ(report.entries[0].reason, c.reason);
        EXPECT_FALSE(fs::exists(dir.file(NAME)));
        std::vector<std::string> stays;
        for (const auto &[rel, bytes] : ov_test::tree_snapshot(dir.file(a.staging)))
            stays.push_back(rel);
        EXPECT_EQ(stays, c.stays);
        EXPECT_EQ(dir.read("area/user.txt"), "mine");
    }
}

TEST_F(RunRecord, TreesAsideNeedAFileThatDecides)
{
    AsideRun a(*this);
    a.fill();
    const auto before = ov_test::tree_snapshot(root);
    {
        kel_run_record r(root, NAME);
        ASSERT_EQ(r.aside(dir.file("area/1"), dir.file(a.staging), s.st), 0) << s.text();
        EXPECT_EQ(r.write(s.st), 1);
        EXPECT_NE(s.text().find("trees moved aside need a commit file"), std::string::npos) << s.text();
        EXPECT_EQ(r.moveAside(s.st), 1);
        // Only a staging name beside the tree will do.
        EXPECT_EQ(r.aside(dir.file("area/1"), dir.file("etc/" + kel_run_record_staging_name("1")), s.st), 1);
        EXPECT_EQ(r.aside(dir.file("area/1"), dir.file("area/2"), s.st), 1);
    }
    EXPECT_EQ(ov_test::tree_snapshot(root), before);
    // A record naming a tree aside without one does not read: it is set
    // aside and nothing is moved or removed.
    fs::rename(dir.file("area/1"), dir.file(a.staging));
    const std::string id = kel_owned_identify(root, a.staging, false)->text();
    std::string text = "kel-run-record 2\naside\t" + a.staging + "\tarea/1\t" + id + "\t0\n";
    text += "end\t" + sha256Hex(text) + "\n";
    dir.write(NAME, text);
    kel_owned_report report;
    ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].reason, kel_owned_report::entry::why::record);
    EXPECT_TRUE(fs::is_directory(dir.file(a.staging)));
    EXPECT_FALSE(fs::exists(dir.file("area/1")));
}

// A run that renames a folder and rewrites files in it and beside it (one
// it makes), deciding by its last file or by the record: killed at any
// step, the next start leaves every file with its old bytes under the old
// names, or every file new under the new ones, and says which with the
// run's note.
struct ChangeRun {
    RunRecord &t;
    explicit ChangeRun(RunRecord &test) : t(test) {}
    void fill()
    {
        t.dir.write("area/1/a.xml", "a before");
        t.dir.write("area/1/b.xml", "b before");
        t.dir.write("area/user.txt", "mine");
    }
    int run(bool ringFile, kel_el_estack *st)
    {
        kel_run_record r(t.root, NAME);
        auto write = [&](const std::string &rel, const std::string &bytes) {
            return r.rewrite(
                t.dir.file(rel),
                [&](const kel_atomic_before_rename &ready) {
                    return kel_write_file_atomic(t.dir.file(rel), bytes, st, 0600, ready);
                },
                st);
        };
        if (r.note({"umbenannt", "1", "2"}, st) || (ringFile && r.commitFile(t.dir.file("etc/ring"), st)) ||
            r.move(t.dir.file("area/1"), t.dir.file("area/2"), st) || r.write(st) || r.moveNow(st))
            return 1;
        // Both files declared in one write, the made one by itself.
        if (r.replace(t.dir.file("area/2/a.xml"), st) || r.replace(t.dir.file("area/2/b.xml"), st) || r.write(st))
            return 1;
        if (write("area/2/a.xml", "a after") || write("area/2/b.xml", "b after") || write("etc/made", "made"))
            return 1;
        if (ringFile ? write("etc/ring", "after") != 0 : r.decide(st) != 0)
            return 1;
        return r.complete(nullptr, st);
    }
};

TEST_F(RunRecord, ARenamedFolderWithItsRewrittenFilesIsWholeOldOrWholeNewAfterAKill)
{
    for (const bool ringFile : {true, false}) {
        SCOPED_TRACE(ringFile ? "the last file decides" : "the record decides");
        bool finished = false;
        int old = 0, done = 0;
        for (int n = 1; n < 300 && !finished; ++n) {
            SCOPED_TRACE(n);
            fs::remove_all(dir.file("area"));
            fs::remove(dir.file("etc/made"));
            dir.write("etc/ring", "before");
            ChangeRun c(*this);
            c.fill();
            const auto before = ov_test::tree_snapshot(root);
            const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
                ov_test::Stack child;
                return c.run(ringFile, child.st);
            });
            ASSERT_NE(run, ov_test::KillRun::failed);
            finished = run == ov_test::KillRun::finished;
            const bool recorded = fs::exists(dir.file(NAME));
            kel_owned_report report;
            kel_run_settled settled;
            ASSERT_EQ(kel_run_record_recover(root, NAME, s.st, nullptr, &report, &settled), 0) << s.text();
            EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
            EXPECT_FALSE(fs::exists(dir.file(NAME)));
            EXPECT_EQ(settled.settled, recorded);
            if (recorded) {
                EXPECT_EQ(settled.note, (std::vector<std::string>{"umbenannt", "1", "2"}));
            }
            // The start's sweep takes the temporaries of a write cut short.
            for (const std::string &in : {root, dir.file("etc"), dir.file("area/1"), dir.file("area/2")})
                if (fs::is_directory(in))
                    for (const auto &e : fs::directory_iterator(in))
                        if (kel_atomic_file_is_temp_name(e.path().filename().string()))
                            fs::remove(e.path());
            const auto now = ov_test::tree_snapshot(root);
            if (now == before) {
                ++old;
                EXPECT_FALSE(settled.done);
                continue;
            }
            ++done;
            EXPECT_TRUE(settled.done || !recorded);
            auto expected = before;
            for (auto it = expected.begin(); it != expected.end();)
                it = it->first.rfind("area/1", 0) == 0 ? expected.erase(it) : std::next(it);
            expected["area/2/"] = "";
            expected["area/2/a.xml"] = "a after";
            expected["area/2/b.xml"] = "b after";
            expected["etc/made"] = "made";
            if (ringFile)
                expected["etc/ring"] = "after";
            EXPECT_EQ(now, expected);
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(old, 10);
        EXPECT_GE(done, 1);
    }
}

// Seen: a company's new number killed after its folder moved, then the
// data directory copied (cp -a, rsync -a: every identity changes) or its
// deciding file rewritten by an older build; the next start set the record
// aside yet said the change was taken back, or took the other writer's
// keyring for the change's end. The files' own bytes decide now: the run is
// whole old or whole new in the copy too, and a deciding file the run never
// wrote leaves it undone, kept as the other writer left it; so does one
// whose new file still lies beside it under its temporary name. Once that
// is gone too, nothing tells whether the run's file ever took the name: the
// run counts as done, what it placed and renamed stays (the keyring, read
// after the login, puts a company's folder right: app/kelq_ov_files_settle).
TEST_F(RunRecord, AKilledRenameIsWholeInACopyAndAfterAnotherWriterChangedItsDecidingFile)
{
    auto change = [this](kel_el_estack *st) {
        kel_run_record r(root, NAME);
        auto write = [&](const std::string &rel, const std::string &bytes) {
            return r.rewrite(
                dir.file(rel),
                [&](const kel_atomic_before_rename &ready) {
                    return kel_write_file_atomic(dir.file(rel), bytes, st, 0600, ready);
                },
                st);
        };
        if (r.note({"umbenannt", "1", "2"}, st) || r.commitFile(dir.file("etc/ring"), st) ||
            r.replace(dir.file("etc/ring"), st) || r.move(dir.file("area/1"), dir.file("area/2"), st) ||
            r.write(st) || r.moveNow(st))
            return 1;
        if (r.replace(dir.file("area/2/a.xml"), st) || r.write(st) || write("area/2/a.xml", "a after") ||
            write("etc/made", "made") || write("etc/ring", "after"))
            return 1;
        return r.complete(nullptr, st);
    };
    enum class after { copied, rewritten, sweptAndRewritten };
    for (const after a : {after::copied, after::rewritten, after::sweptAndRewritten}) {
        const bool copied = a == after::copied;
        SCOPED_TRACE(copied                        ? "copied"
                     : a == after::rewritten ? "the deciding file rewritten by another writer"
                                                   : "the deciding file rewritten by another writer after its "
                                                     "start took the temporaries");
        bool finished = false;
        int old = 0, done = 0, kept = 0;
        for (int n = 1; n < 300 && !finished; ++n) {
            SCOPED_TRACE(n);
            fs::remove_all(dir.file("area"));
            fs::remove(dir.file("etc/made"));
            dir.write("etc/ring", "before");
            dir.write("area/1/a.xml", "a before");
            dir.write("area/user.txt", "mine");
            auto expected = ov_test::tree_snapshot(root);
            const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
                ov_test::Stack child;
                return change(child.st);
            });
            ASSERT_NE(run, ov_test::KillRun::failed);
            finished = run == ov_test::KillRun::finished;
            const bool recorded = fs::exists(dir.file(NAME));
            const bool ringWritten = dir.read("etc/ring") == "after";
            bool sweptDone = false;
            // The start's sweep takes the temporaries of a write cut short.
            auto sweep = [](const std::string &in) {
                for (const std::string &d : {in, in + "/etc", in + "/area/1", in + "/area/2"})
                    if (fs::is_directory(d))
                        for (const auto &e : fs::directory_iterator(d))
                            if (kel_atomic_file_is_temp_name(e.path().filename().string()))
                                fs::remove(e.path());
            };
            ov_test::TempDir copy;
            std::string where = root;
            if (copied) {
                sweep(root);
                fs::copy(root, copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
                where = copy.path();
                fs::remove(dir.file(NAME));
            } else if (!ringWritten) {
                // Killed between the record taking the new ring's identity
                // and the rename: while the run's new ring lies beside under
                // its temporary name, it never took the name. Once that is
                // gone the record alone cannot tell this from a ring the run
                // wrote and another rewrote since: it counts as done.
                const std::string text = recorded ? dir.read(NAME) : std::string();
                const size_t line = text.find("replace\tetc/ring\t");
                sweptDone = a == after::sweptAndRewritten && line != std::string::npos &&
                            std::count(text.begin() + line, text.begin() + text.find('\n', line), '\t') == 9;
                if (a == after::sweptAndRewritten)
                    sweep(root);
                fs::remove(dir.file("etc/ring"));
                dir.write("etc/ring", "older build");
                expected["etc/ring"] = "older build";
            }
            auto doneTree = [&] {
                auto out = expected;
                for (auto it = out.begin(); it != out.end();)
                    it = it->first.rfind("area/1", 0) == 0 ? out.erase(it) : std::next(it);
                out["area/2/"] = "";
                out["area/2/a.xml"] = "a after";
                out["etc/made"] = "made";
                if (ringWritten)
                    out["etc/ring"] = "after";
                return out;
            };
            const auto atKill = ov_test::tree_snapshot(where);
            kel_owned_report report;
            kel_run_settled settled;
            ASSERT_EQ(kel_run_record_recover(where, NAME, s.st, nullptr, &report, &settled), 0) << s.text();
            EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
            EXPECT_TRUE(settled.whole);
            EXPECT_EQ(settled.settled, recorded);
            if (sweptDone) {
                ++kept;
                EXPECT_TRUE(settled.done);
                EXPECT_EQ(settled.note, (std::vector<std::string>{"umbenannt", "1", "2"}));
                sweep(where);
                EXPECT_EQ(ov_test::tree_snapshot(where), doneTree());
                continue;
            }
            sweep(where);
            if (ringWritten) {
                ++done;
                EXPECT_TRUE(settled.done || !recorded);
                expected = doneTree();
            } else {
                ++old;
                EXPECT_FALSE(settled.done);
            }
            EXPECT_EQ(ov_test::tree_snapshot(where), expected);
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(old, 5);
        EXPECT_GE(done + kept, 1);
        EXPECT_EQ(kept >= 1, a == after::sweptAndRewritten);
    }
}

// A number change killed once its keyring's new file was in the record,
// whose keyring another writer replaced since, with the change's own file
// gone: the record cannot tell whether the change's keyring ever took the
// name. The run counts as done: nothing of it is removed or renamed, the
// record goes, and every later start finds nothing to do; which number the
// company has is the keyring's to say after the login (app). A keyring that
// holds its bytes from before again takes the change back whole.
TEST(ReplacedDecidingFile, CountsAsDoneAndKeepsWhatTheRunDidUnlessItsBytesFromBeforeAreBack)
{
    for (const bool ringBack : {false, true}) {
        SCOPED_TRACE(ringBack ? "the keyring from before back" : "another writer's keyring");
        ov_test::TempDir dir;
        ov_test::TempDir kept;
        ov_test::Stack s;
        const std::string root = dir.path();
        const std::string ring = dir.file("etc/user/keyring.xml");
        dir.write("etc/user/keyring.xml", "ring before");
        dir.write("spool/777777/20150112/info.xml", "info before");
        const auto before = ov_test::tree_snapshot(root);
        {
            kel_run_record r(root, KEL_CHANGE_RECORD);
            auto rewrite = [&](const std::string &file, const std::string &bytes) {
                return r.rewrite(
                    file,
                    [&](const kel_atomic_before_rename &ready) {
                        return kel_write_file_atomic(file, bytes, s.st, 0600, ready);
                    },
                    s.st);
            };
            ASSERT_EQ(r.note({"fkn", "777777", "565656"}, s.st), 0) << s.text();
            ASSERT_EQ(r.commitFile(ring, s.st), 0) << s.text();
            ASSERT_EQ(r.replace(ring, s.st), 0) << s.text();
            ASSERT_EQ(r.move(dir.file("spool/777777"), dir.file("spool/565656"), s.st), 0) << s.text();
            ASSERT_EQ(r.write(s.st), 0) << s.text();
            ASSERT_EQ(r.moveNow(s.st), 0) << s.text();
            ASSERT_EQ(rewrite(dir.file("spool/565656/20150112/info.xml"), "info after"), 0) << s.text();
            ASSERT_EQ(rewrite(ring, "ring after"), 0) << s.text();
            // Killed here.
            fs::copy_file(r.path(), kept.file("record"));
        }
        fs::rename(kept.file("record"), dir.file(KEL_CHANGE_RECORD));
        fs::remove(ring);
        dir.write("etc/user/keyring.xml", ringBack ? "ring before" : "older build");
        auto expected = ov_test::tree_snapshot(root);
        expected.erase(KEL_CHANGE_RECORD);

        for (const char *start : {"first", "second"}) {
            SCOPED_TRACE(start);
            kel_owned_report report;
            kel_run_settled settled;
            ASSERT_EQ(kel_run_record_recover(root, KEL_CHANGE_RECORD, s.st, nullptr, &report, &settled, true), 0)
                << s.text();
            ASSERT_EQ(kel_remove_leftovers(root, s.st, nullptr, &report), 0) << s.text();
            EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
            EXPECT_EQ(ov_test::tree_snapshot(root), ringBack ? before : expected);
            if (start == std::string("first")) {
                EXPECT_TRUE(settled.settled && settled.whole && !settled.kept);
                EXPECT_EQ(settled.done, !ringBack);
                EXPECT_EQ(settled.note, (std::vector<std::string>{"fkn", "777777", "565656"}));
            } else {
                EXPECT_FALSE(settled.settled);
            }
        }
    }
}

// What was rewritten and then changed by someone else, or made and then
// replaced, is not the run's any more: it stays, the record is set aside
// and the user is told.
TEST_F(RunRecord, ARewrittenFileThatIsNoLongerTheRunsStays)
{
    struct Case {
        const char *what;
        const char *file;
        bool existed;
    } const cases[] = {{"a rewritten file changed since", "area/1/a.xml", true},
                       {"a made file replaced since", "etc/made", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("area"));
        fs::remove(dir.file("etc/made"));
        dir.write("etc/ring", "before");
        dir.write("area/1/a.xml", "a before");
        {
            kel_run_record r(root, NAME);
            ASSERT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 0) << s.text();
            ASSERT_EQ(r.rewrite(
                          dir.file(c.file),
                          [&](const kel_atomic_before_rename &ready) {
                              return kel_write_file_atomic(dir.file(c.file), "run", s.st, 0600, ready);
                          },
                          s.st),
                      0)
                << s.text();
            fs::copy_file(r.path(), dir.file("kept"));
        }
        killed();
        EXPECT_EQ(dir.read(c.file), "run");
        dir.write(c.file, "the user's");
        kel_owned_report report;
        ASSERT_EQ(settle(nullptr, &report), 0) << s.text();
        EXPECT_EQ(dir.read(c.file), "the user's");
        ASSERT_EQ(report.entries.size(), 2u) << kel_owned_report_text(report);
        EXPECT_EQ(report.entries[0].path, dir.file(c.file));
        EXPECT_EQ(report.entries[0].reason, kel_owned_report::entry::why::unproved);
        EXPECT_EQ(report.entries[1].reason, kel_owned_report::entry::why::record);
        EXPECT_FALSE(fs::exists(dir.file(NAME)));
        fs::remove(report.entries[1].path);
    }
}

// Every folder sync of a rewrite can fail (the record's, the file's): what
// is pushed names the sync that failed, never a rename that did not, and
// the file keeps its old bytes.
TEST_F(RunRecord, AFailedFolderSyncOfARewriteIsNamedAsSuch)
{
    bool passed = false;
    for (int n = 1; !passed && n < 10; ++n) {
        SCOPED_TRACE(n);
        fs::remove(dir.file(NAME));
        dir.write("etc/firma.xml", "old company");
        ov_test::Stack f;
        int rc;
        {
            ov_test::IoFault fault("fsync-dir", n);
            kel_run_record r(root, NAME);
            rc = r.rewrite(
                dir.file("etc/firma.xml"),
                [&](const kel_atomic_before_rename &ready) {
                    return kel_write_file_atomic(dir.file("etc/firma.xml"), "new company", f.st, 0600, ready);
                },
                f.st);
            if (rc != 0) {
                EXPECT_EQ(r.undo(nullptr, f.st), 0) << f.text();
            }
        }
        passed = rc == 0;
        if (passed)
            break;
        EXPECT_TRUE(f.has("; fsync() (5; ")) << f.text();
        EXPECT_FALSE(f.has("rename()")) << f.text();
        EXPECT_EQ(kel_err_first_errno(f.st), EIO);
        EXPECT_EQ(dir.read("etc/firma.xml"), "old company");
    }
    EXPECT_TRUE(passed);
}

} // namespace
