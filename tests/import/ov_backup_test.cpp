// Backup archives over real data directories: what an archive holds, read
// by unzip, zipinfo and the independent decryption script; the directory
// copy; what an archive from outside must look like before anything of it
// is used; and reading companies back, also when that fails halfway.
#include "import/ov_backup.h"

#include "base/kel_atomic_file.h"
#include "base/kel_md5.h"
#include "ov_import_testutil.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/py_decrypt.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using ov_test::shell_out;
using ov_test::shell_quote;

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The FKN texts of a keyring document's items, in order.
std::vector<std::string> fknsIn(const std::string &xml)
{
    std::vector<std::string> out;
    for (size_t pos = 0; (pos = xml.find("<FKN>", pos)) != std::string::npos; pos += 5)
        out.push_back(xml.substr(pos + 5, xml.find("</FKN>", pos) - pos - 5));
    return out;
}

// A data directory with two keyring companies (004711 with received lists,
// 004712 without), a company directory the keyring does not know, a
// dot-file and an empty file.
struct Backup : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.file("A")};
    ov_test::Stack s;

    void SetUp() override { ov_test::twoCompanies(data); }

    std::string write(const std::vector<int> &fkns, const std::string &password = "xj",
                      const std::string &name = "out/b.ov2")
    {
        fs::create_directories(fs::path(tmp.file(name)).parent_path());
        EXPECT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), fkns, tmp.file(name),
                                  ov_backup_key(password), 1000, s.st),
                  0)
            << s.text();
        return tmp.file(name);
    }
};

TEST_F(Backup, ArchiveHoldsTheChosenCompaniesTreesAndKeys)
{
    const std::string archive = write({4711, 4712, 4713});
    int rc = 1;
    const std::string test = shell_out("unzip -t " + shell_quote(archive) + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << test;
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(data.path("tmp/1000")));

    const std::vector<std::string> names = lines(shell_out("zipinfo -1 " + shell_quote(archive)));
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 1), std::vector<std::string>{"./"});
    for (const char *name : {"./keyring.xml", "./spool/", "./spool/004711/", "./spool/004712/",
                             "./spool/004711/20150112/info.xml", "./spool/004711/20150112/leer", "./archiv/",
                             "./archiv/004711/", "./archiv/004711/2015/liste.pdf"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    for (const std::string &name : names) {
        EXPECT_EQ(name.rfind("./", 0), 0u) << name;
        EXPECT_EQ(name.find("004713"), std::string::npos) << name;
        EXPECT_EQ(name.find(".hidden"), std::string::npos) << name;
        EXPECT_EQ(name.find("archiv/004712"), std::string::npos) << name;
    }

    const std::string out = tmp.file("x");
    shell_out("unzip -q " + shell_quote(archive) + " -d " + shell_quote(out), &rc);
    ASSERT_EQ(rc, 0);
    fs::remove(data.path("spool/004711/20150112/.hidden"));
    for (const char *tree : {"spool/004711", "spool/004712", "archiv/004711"}) {
        const std::string diff = shell_out("diff -r " + shell_quote(data.path(tree)) + " " +
                                               shell_quote(out + "/" + tree) + " 2>&1",
                                           &rc);
        EXPECT_EQ(rc, 0) << tree << "\n" << diff;
    }
    EXPECT_EQ(fs::file_size(out + "/spool/004711/20150112/leer"), 0u);

    const std::string xjKey = lines(shell_out("printf xj | md5sum")).at(0).substr(0, 32);
    EXPECT_EQ(xjKey, ov_backup_key("xj"));
    const std::string ring = ov_test::py_decrypt(out + "/keyring.xml", xjKey, &rc);
    ASSERT_EQ(rc, 0) << ring;
    EXPECT_EQ(fknsIn(ring), (std::vector<std::string>{"004711", "004712"}));
    EXPECT_NE(ring.find(data.keyOf(4711)), std::string::npos);
}

TEST_F(Backup, PasswordKeysTheKeyringWithTheMd5OfItsLatin1Bytes)
{
    const std::string archive = write({4712}, "Müller");
    const std::string key = lines(shell_out("printf 'M\\374ller' | md5sum")).at(0).substr(0, 32);
    EXPECT_EQ(ov_backup_key("Müller"), key);
    int rc = 1;
    shell_out("unzip -q " + shell_quote(archive) + " -d " + shell_quote(tmp.file("x")), &rc);
    const std::string ring = ov_test::py_decrypt(tmp.file("x/keyring.xml"), key, &rc);
    ASSERT_EQ(rc, 0) << ring;
    EXPECT_EQ(fknsIn(ring), std::vector<std::string>{"004712"});
    EXPECT_EQ(ring.find("004711"), std::string::npos);
    ov_test::py_decrypt(tmp.file("x/keyring.xml"), ov_backup_key("xj"), &rc);
    EXPECT_NE(rc, 0);
}

TEST_F(Backup, NoCompanyGivesTheRootAndAnEmptyKeyring)
{
    const std::string archive = write({});
    EXPECT_EQ(lines(shell_out("zipinfo -1 " + shell_quote(archive))),
              (std::vector<std::string>{"./", "./keyring.xml"}));
    auto ring = ov_backup_readKeyring([&] {
        ov_backup_unpack(archive, tmp.file("x"));
        return tmp.file("x");
    }(), ov_backup_key("xj"));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->FIRMA_LIST.empty());
}

// Counts the safe-write renames; fails the one numbered failAt (0: none).
struct RenameCount {
    static inline int seen = 0, failAt = 0;
    static int hook(const char *step)
    {
        return std::string(step) == "rename" && ++seen == failAt ? 1 : 0;
    }
};

TEST_F(Backup, FailedArchiveKeepsTheOldOneAndItsTreeUntilTheNextStart)
{
    RenameCount::seen = 0;
    RenameCount::failAt = 0;
    kel_io_set_fault_hook(&RenameCount::hook);
    const std::string archive = write({4711});
    const int renames = RenameCount::seen; // the archive's own is the last
    const std::string before = tmp.read("out/b.ov2");

    RenameCount::seen = 0;
    RenameCount::failAt = renames;
    EXPECT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4711}, archive, ov_backup_key("xj"), 2000,
                              s.st),
              1);
    kel_io_set_fault_hook(nullptr);
    EXPECT_EQ(s.top_message(), "kel_zip_create() fails");
    EXPECT_NE(s.top().find("kelqOVBackup::backup()"), std::string::npos);
    EXPECT_EQ(tmp.read("out/b.ov2"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("out")), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(data.path("tmp/2000/keyring.xml")));

    // A retry in the same second finds that tree.
    ov_test::Stack again;
    EXPECT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4711}, archive, ov_backup_key("xj"), 2000,
                              again.st),
              1);
    EXPECT_EQ(again.top_message(), data.path("tmp/2000") + "; mkdir() fails");
}

TEST_F(Backup, MissingTmpFolderIsMadeFirst)
{
    // A fresh installation has no "tmp" until a start opens a company.
    fs::remove_all(data.path("tmp"));
    const std::string archive = write({4712});
    EXPECT_TRUE(fs::exists(archive));
    ASSERT_TRUE(fs::is_directory(data.path("tmp")));
    EXPECT_TRUE(fs::is_empty(data.path("tmp")));
    EXPECT_EQ(fs::status(data.path("tmp")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Backup, VanishedCompanyFailsTheCopy)
{
    fs::remove_all(data.path("spool/004712"));
    fs::create_directories(tmp.file("out"));
    EXPECT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4712}, tmp.file("out/b.ov2"),
                              ov_backup_key("xj"), 1000, s.st),
              1);
    EXPECT_EQ(s.top_message(), "cpDir() fails");
    EXPECT_TRUE(s.has(data.path("spool/004712") + "; does not exist"));
    EXPECT_FALSE(fs::exists(tmp.file("out/b.ov2")));
}

TEST(BackupCopy, CopiesVisibleFilesAndDirectoriesOnlyAndNeverOverAnExistingTree)
{
    ov_test::TempDir dir;
    dir.write("src/a.xml", "a");
    dir.write("src/B/c.xml", ov_test::binary(70000));
    dir.write("src/B/leer", "");
    dir.write("src/.versteckt", "x");
    dir.write("outside/secret", "geheim");
    fs::create_symlink(dir.file("outside"), dir.file("src/link"));
    fs::create_symlink(dir.file("outside/secret"), dir.file("src/B/filelink"));
    fs::create_directories(dir.file("to"));
    ov_test::Stack s;
    ASSERT_EQ(ov_backup_cpDir(dir.file("src"), dir.file("to"), s.st), 0) << s.text();
    EXPECT_EQ(ov_test::tree_snapshot(dir.file("to/src")),
              (std::map<std::string, std::string>{{"a.xml", "a"},
                                                  {"B/", ""},
                                                  {"B/c.xml", ov_test::binary(70000)},
                                                  {"B/leer", ""}}));

    EXPECT_EQ(ov_backup_cpDir(dir.file("src"), dir.file("to"), s.st), 1);
    EXPECT_EQ(s.top_message(), dir.file("to/src") + "; already exist");
    EXPECT_EQ(ov_backup_cpDir(dir.file("nothing"), dir.file("to"), s.st), 1);
    EXPECT_EQ(s.top_message(), dir.file("nothing") + "; does not exist");
    EXPECT_NE(s.top().find("kelqOVBackup::cpDir()"), std::string::npos);
}

// Archives from outside, as the restore unpacks them.
struct Unpack : ::testing::Test {
    ov_test::TempDir dir;
};

TEST_F(Unpack, RefusesWhatIsNoBackupAndWritesNothingOutsideItsDirectory)
{
    dir.write("nozip.ov2", "Das ist keine Sicherung\n");
    dir.write("empty.ov2", "");
    const std::vector<std::pair<std::string, std::string>> backup = {{"./", ""}, {"./spool/", ""}, {"./keyring.xml", "k"}};
    auto with = [&](const char *name) {
        auto entries = backup;
        entries.emplace_back(name, "x");
        return entries;
    };
    ov_test::pyZips({{dir.file("good.ov2"), backup},
                     {dir.file("nospool.ov2"), {{"./keyring.xml", "k"}, {"./other/", ""}}},
                     {dir.file("nokeyring.ov2"), {{"./spool/004711/x", "x"}}},
                     {dir.file("dotdot.ov2"), with("../evil")},
                     {dir.file("abs.ov2"), with("/abs")},
                     {dir.file("backslash.ov2"), with("a\\..\\..\\evil")}});
    const std::string bytes = dir.read("good.ov2");
    dir.write("half.ov2", bytes.substr(0, bytes.size() / 2));
    {
        std::ofstream big(dir.file("big.ov2"), std::ios::binary);
        const std::string block = ov_test::binary(1 << 20);
        for (int i = 0; i < 64; ++i)
            big << block;
    }

    struct Case {
        const char *file;
        ov_backup_unpacked result;
    } const cases[] = {{"nozip.ov2", ov_backup_unpacked::unreadable},
                       {"empty.ov2", ov_backup_unpacked::unreadable},
                       {"half.ov2", ov_backup_unpacked::unreadable},
                       {"big.ov2", ov_backup_unpacked::unreadable},
                       {"nospool.ov2", ov_backup_unpacked::noSpool},
                       {"nokeyring.ov2", ov_backup_unpacked::noKeyring},
                       {"dotdot.ov2", ov_backup_unpacked::unreadable},
                       {"abs.ov2", ov_backup_unpacked::unreadable},
                       {"backslash.ov2", ov_backup_unpacked::unreadable},
                       {"good.ov2", ov_backup_unpacked::ok}};
    fs::create_directories(dir.file("data/tmp"));
    // The 64 MB input is compared by its size alone.
    const auto outside = ov_test::tree_snapshot(dir.path(), {"data", "big.ov2"});
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string into = dir.file("data/tmp/" + std::to_string(++n));
        fs::create_directories(into);
        EXPECT_EQ(ov_backup_unpack(dir.file(c.file), into), c.result);
        EXPECT_EQ(ov_test::tree_snapshot(dir.path(), {"data", "big.ov2"}), outside);
        EXPECT_EQ(fs::file_size(dir.file("big.ov2")), 64u << 20);
        EXPECT_FALSE(fs::exists(dir.file("data/evil")));
        EXPECT_FALSE(fs::exists(dir.file("data/tmp/evil")));
        EXPECT_FALSE(fs::exists("/abs"));
    }
}

TEST(RestoreRows, NameEachCompanyAndMarkThoseTheKeyringHolds)
{
    auto backup = ov_xml_keyring_new();
    auto user = ov_xml_keyring_new();
    for (auto [fkn, name] : {std::pair{"004711", "Muster GmbH"}, std::pair{"4712", "Zweite KG"}}) {
        auto item = ov_xml_key_firma_new();
        item->FKN = fkn;
        item->NAME = name;
        item->DATA_KEY = ov_test::newHexKey();
        backup->FIRMA_LIST.push_back(std::move(item));
    }
    auto held = ov_xml_key_firma_new();
    held->FKN = "4711";
    user->FIRMA_LIST.push_back(std::move(held));

    const auto rows = ov_restore_rows(*backup, *user);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "004711 Muster GmbH (vorhanden)");
    EXPECT_TRUE(rows[0].present);
    EXPECT_EQ(rows[1].text, "4712 Zweite KG");
    EXPECT_EQ(rows[1].fkn, 4712);
    EXPECT_FALSE(rows[1].present);

    EXPECT_TRUE(ov_backup_keyringSound(*backup));
    for (const char *bad : {"../../x", "12ab", "1234567", "", "-5"}) {
        backup->FIRMA_LIST[1]->FKN = bad;
        EXPECT_FALSE(ov_backup_keyringSound(*backup)) << bad;
    }
}

// A backup of A read into a fresh data directory B.
struct Restore : Backup {
    ov_test::DataDirBuilder other{tmp.file("B")};
    std::string archive;
    std::string unpacked;

    void SetUp() override
    {
        Backup::SetUp();
        other.company(815, "Eigene AG");
        other.period(815, ov_test::testPeriod(2015, 1, 12));
        other.user();
        archive = write({4711, 4712});
        unpacked = other.path("tmp/77");
        fs::create_directories(unpacked);
        fs::permissions(unpacked, fs::perms::owner_all); // as the program makes its work folders
        ASSERT_EQ(ov_backup_unpack(archive, unpacked), ov_backup_unpacked::ok);
    }
};

TEST_F(Restore, CopiesTheTreesAndAddsTheKeysCreatingArchiv)
{
    ASSERT_FALSE(fs::exists(other.path("archiv")));
    EXPECT_EQ(ov_test::not_private(unpacked), std::vector<std::string>{});
    ASSERT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              0)
        << s.text();
    EXPECT_FALSE(fs::exists(unpacked));
    fs::remove(data.path("spool/004711/20150112/.hidden"));
    int rc = 1;
    for (const char *tree : {"spool/004711", "spool/004712", "archiv/004711"}) {
        const std::string diff =
            shell_out("diff -r " + shell_quote(data.path(tree)) + " " + shell_quote(other.path(tree)) + " 2>&1", &rc);
        EXPECT_EQ(rc, 0) << tree << "\n" << diff;
        EXPECT_EQ(ov_test::not_private(other.path(tree)), std::vector<std::string>{}) << tree;
    }
    auto ring = ov_xml_keyring_read(other.keyringPath(), other.keyringKey().c_str(), s.st);
    ASSERT_TRUE(ring) << s.text();
    ASSERT_EQ(ring->FIRMA_LIST.size(), 3u);
    EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "000815");
    EXPECT_EQ(ring->FIRMA_LIST[1]->FKN, "004711");
    EXPECT_EQ(ring->FIRMA_LIST[1]->DATA_KEY, data.keyOf(4711));
    EXPECT_EQ(ring->FIRMA_LIST[2]->NAME, "Zweite KG");
}

TEST_F(Restore, FailureAtTheSecondCompanyTakesBackTheFirstAndLeavesTheKeyring)
{
    fs::create_directories(other.path("spool/004712"));
    const std::string ringBefore = tmp.read("B/etc/user/keyring.xml");
    const auto before = ov_test::tree_snapshot(other.root(), {"tmp"});
    EXPECT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              1);
    EXPECT_EQ(s.top_message(), "cpDir() fails");
    EXPECT_TRUE(s.has(other.path("spool/004712") + "; already exist")) << s.text();
    EXPECT_NE(s.top().find("kelqOVRestore::restore()"), std::string::npos);
    EXPECT_EQ(tmp.read("B/etc/user/keyring.xml"), ringBefore);
    // "archiv" was made for the first company and stays, empty.
    auto after = ov_test::tree_snapshot(other.root(), {"tmp"});
    after.erase("archiv/");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::exists(unpacked + "/keyring.xml"));
}

TEST_F(Restore, KeyringWriteFailureTakesBackEveryTree)
{
    const auto before = ov_test::tree_snapshot(other.root(), {"tmp", "archiv"});
    // Every copied file is renamed into place, then the keyring: fail the
    // last rename.
    RenameCount::seen = 0;
    RenameCount::failAt = 0;
    kel_io_set_fault_hook(&RenameCount::hook);
    {
        ov_test::TempDir probe;
        fs::copy(other.root(), probe.file("B"), fs::copy_options::recursive);
        ASSERT_EQ(ov_restore_write(probe.file("B/tmp/77"), probe.file("B"), ov_backup_key("xj"),
                                   other.keyringKey().c_str(), {4711, 4712}, s.st),
                  0)
            << s.text();
    }
    RenameCount::failAt = RenameCount::seen;
    RenameCount::seen = 0;
    EXPECT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              1);
    kel_io_set_fault_hook(nullptr);
    EXPECT_EQ(s.top_message(), "ov_xml_keyring_write() fails");
    EXPECT_EQ(ov_test::tree_snapshot(other.root(), {"tmp", "archiv"}), before);
}

} // namespace
