// Backup archives over real data directories: what an archive holds, read
// by unzip, zipinfo and the independent decryption script; the directory
// copy; what an archive from outside must look like before anything of it
// is used; and reading companies back, also when that fails halfway.
#include "import/ov_backup.h"

#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "base/kel_md5.h"
#include "ov_import_testutil.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/py_decrypt.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/tree_snapshot.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using ov_test::RawArchive;
using ov_test::RawEntry;

using ov_test::shell_out;
using ov_test::shell_quote;

// Splits text at each newline and drops the newline itself. A last line without a newline is still
// kept, and empty text gives an empty vector.
std::vector<std::string> backupLines(const std::string &text)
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
    // Each "<FKN>" found yields the text up to the next "</FKN>". pos then moves 5 bytes past the
    // opening tag, so the same tag is never matched twice.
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
    // Collects the error messages of the calls that take s.st, read back through text,
    // top_message, top and has.
    ov_test::Stack s;

    void SetUp() override { ov_test::twoCompanies(data); }

    // Makes the output's parent folder and writes an archive of the given companies, with the
    // password's key and the time 1000. The path is returned even when the write fails; that
    // failure is reported through EXPECT.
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
    // 4713 is asked for although the keyring does not know it; the checks below expect no trace of
    // it in the archive.
    const std::string archive = write({4711, 4712, 4713});
    int rc = 1;
    const std::string test = shell_out("unzip -t " + shell_quote(archive) + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << test;
    // The archive must be readable and writable by its owner only, with no group or other bits.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The work tree the backup builds in "tmp" is gone once the archive is written.
    EXPECT_TRUE(fs::is_empty(data.path("tmp")));

    const std::vector<std::string> names = backupLines(shell_out("zipinfo -1 " + shell_quote(archive)));
    ASSERT_GE(names.size(), 4u);
    // The root entry "./" comes first, as a backup writes it.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 1), std::vector<std::string>{"./"});
    for (const char *name : {"./keyring.xml", "./spool/", "./spool/004711/", "./spool/004712/",
                             "./spool/004711/20150112/info.xml", "./spool/004711/20150112/leer", "./archiv/",
                             "./archiv/004711/", "./archiv/004711/2015/liste.pdf"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // Every name carries the "./" prefix and leaves out the unknown 4713, the dot-file, and an
    // archiv tree for 004712, which has no received lists.
    for (const std::string &name : names) {
        EXPECT_EQ(name.rfind("./", 0), 0u) << name;
        EXPECT_EQ(name.find("004713"), std::string::npos) << name;
        EXPECT_EQ(name.find(".hidden"), std::string::npos) << name;
        EXPECT_EQ(name.find("archiv/004712"), std::string::npos) << name;
    }

    const std::string out = tmp.file("x");
    shell_out("unzip -q " + shell_quote(archive) + " -d " + shell_quote(out), &rc);
    ASSERT_EQ(rc, 0);
    // The dot-file is removed from A before diffing, because the archive leaves it out; the empty
    // file must still arrive with size 0.
    fs::remove(data.path("spool/004711/20150112/.hidden"));
    for (const char *tree : {"spool/004711", "spool/004712", "archiv/004711"}) {
        const std::string diff = shell_out("diff -r " + shell_quote(data.path(tree)) + " " +
                                               shell_quote(out + "/" + tree) + " 2>&1",
                                           &rc);
        EXPECT_EQ(rc, 0) << tree << "\n" << diff;
    }
    EXPECT_EQ(fs::file_size(out + "/spool/004711/20150112/leer"), 0u);

    // The key is the first 32 characters of md5sum's output for the bytes "xj", so ov_backup_key
    // must match that hex digest.
    const std::string xjKey = backupLines(shell_out("printf xj | md5sum")).at(0).substr(0, 32);
    EXPECT_EQ(xjKey, ov_backup_key("xj"));
    // The keyring is decrypted by the independent script rather than by the program's own reader.
    const std::string ring = ov_test::py_decrypt(out + "/keyring.xml", xjKey, &rc);
    ASSERT_EQ(rc, 0) << ring;
    // Only the two known companies are named, in keyring order, and 4711's item carries its data
    // key.
    EXPECT_EQ(fknsIn(ring), (std::vector<std::string>{"004711", "004712"}));
    EXPECT_NE(ring.find(data.keyOf(4711)), std::string::npos);
}

TEST_F(Backup, PasswordKeysTheKeyringWithTheMd5OfItsLatin1Bytes)
{
    const std::string archive = write({4712}, "Müller");
    // printf with octal 374 gives the Latin-1 byte for ü, so the key is the MD5 of the name's
    // Latin-1 bytes, not of its UTF-8 bytes.
    const std::string key = backupLines(shell_out("printf 'M\\374ller' | md5sum")).at(0).substr(0, 32);
    EXPECT_EQ(ov_backup_key("Müller"), key);
    int rc = 1;
    shell_out("unzip -q " + shell_quote(archive) + " -d " + shell_quote(tmp.file("x")), &rc);
    const std::string ring = ov_test::py_decrypt(tmp.file("x/keyring.xml"), key, &rc);
    ASSERT_EQ(rc, 0) << ring;
    EXPECT_EQ(fknsIn(ring), std::vector<std::string>{"004712"});
    EXPECT_EQ(ring.find("004711"), std::string::npos);
    // Decryption with another password's key must fail, as a nonzero exit code shows.
    ov_test::py_decrypt(tmp.file("x/keyring.xml"), ov_backup_key("xj"), &rc);
    EXPECT_NE(rc, 0);
}

TEST_F(Backup, NoCompanyGivesTheRootAndAnEmptyKeyring)
{
    // An empty company list still gives an archive, holding only the root and the keyring.
    const std::string archive = write({});
    EXPECT_EQ(backupLines(shell_out("zipinfo -1 " + shell_quote(archive))),
              (std::vector<std::string>{"./", "./keyring.xml"}));
    // The lambda unpacks the archive and yields the folder that the keyring is then read from.
    auto ring = ov_backup_readKeyring([&] {
        ov_backup_unpack(archive, tmp.file("x"));
        return tmp.file("x");
    }(), ov_backup_key("xj"));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->FIRMA_LIST.empty());
}

// Counts the safe-write renames; fails the one numbered failAt (0: none).
struct RenameCount {
    // Counters shared by all tests through the static hook; each test sets both before installing
    // it.
    static inline int seen = 0, failAt = 0;
    static int hook(const char *step)
    {
        // Counts only "rename" steps. The step whose count equals failAt fails (returns 1); with
        // failAt 0 none fails, because seen is at least 1 after the increment. With failAt 3, only
        // the third rename fails.
        return std::string(step) == "rename" && ++seen == failAt ? 1 : 0;
    }
};

TEST_F(Backup, FailedArchiveKeepsTheOldOneAndARetryInTheSameSecondWorks)
{
    RenameCount::seen = 0;
    RenameCount::failAt = 0;
    kel_io_set_fault_hook(&RenameCount::hook);
    // First write with no failure, only to count how many renames a backup of 4711 takes.
    const std::string archive = write({4711});
    const int renames = RenameCount::seen; // the archive's own is the last
    const std::string before = tmp.read("out/b.ov2");

    RenameCount::seen = 0;
    // Failing at that count hits the last rename, the archive's own, after all else has been
    // written.
    RenameCount::failAt = renames;
    EXPECT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4711}, archive, ov_backup_key("xj"), 2000,
                              s.st),
              1);
    kel_io_set_fault_hook(nullptr);
    EXPECT_EQ(s.top_message(), "kel_zip_create() fails");
    EXPECT_NE(s.top().find("kelqOVBackup::backup()"), std::string::npos);
    // The old archive keeps its bytes, and "out" holds only that one file, with no temporary
    // beside it.
    EXPECT_EQ(tmp.read("out/b.ov2"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("out")), fs::directory_iterator()), 1);
    // Its tree stays for the next start to empty "tmp".
    std::vector<std::string> trees;
    // The failed run's work tree stays in "tmp", named with the given time 2000 first, with its
    // keyring inside.
    for (auto &e : fs::directory_iterator(data.path("tmp")))
        trees.push_back(e.path().filename().string());
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].rfind("2000-", 0), 0u) << trees[0];
    EXPECT_TRUE(fs::exists(data.path("tmp/" + trees[0] + "/keyring.xml")));

    // A retry within the same second works in a tree of its own.
    ov_test::Stack again;
    // The retry uses the same time value; it succeeds, and afterwards "tmp" still holds only the
    // failed run's tree, because the retry's own is removed.
    EXPECT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4711}, archive, ov_backup_key("xj"), 2000,
                              again.st),
              0)
        << again.text();
    EXPECT_EQ(std::distance(fs::directory_iterator(data.path("tmp")), fs::directory_iterator()), 1);
}

TEST_F(Backup, MissingTmpFolderIsMadeFirst)
{
    // A fresh installation has no "tmp" until a start opens a company.
    fs::remove_all(data.path("tmp"));
    const std::string archive = write({4712});
    EXPECT_TRUE(fs::exists(archive));
    ASSERT_TRUE(fs::is_directory(data.path("tmp")));
    EXPECT_TRUE(fs::is_empty(data.path("tmp")));
    // The made "tmp" is empty afterwards, with owner-only rwx permissions.
    EXPECT_EQ(fs::status(data.path("tmp")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Backup, VanishedCompanyFailsTheCopy)
{
    // The keyring still names 004712 while its spool tree is gone.
    fs::remove_all(data.path("spool/004712"));
    fs::create_directories(tmp.file("out"));
    EXPECT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4712}, tmp.file("out/b.ov2"),
                              ov_backup_key("xj"), 1000, s.st),
              1);
    // The copy reports the missing tree, and no archive is left at the output path.
    EXPECT_EQ(s.top_message(), "cpDir() fails");
    EXPECT_TRUE(s.has(data.path("spool/004712") + "; does not exist"));
    EXPECT_FALSE(fs::exists(tmp.file("out/b.ov2")));
}

TEST(BackupCopy, CopiesVisibleFilesAndDirectoriesOnlyAndNeverOverAnExistingTree)
{
    ov_test::TempDir dir;
    dir.write("src/a.xml", "a");
    // A binary file of 70000 bytes and an empty file are both expected to arrive byte for byte.
    dir.write("src/B/c.xml", ov_test::binary(70000));
    dir.write("src/B/leer", "");
    dir.write("src/.versteckt", "x");
    dir.write("outside/secret", "geheim");
    // One symlink points at a folder outside src and one at a file there. The snapshot below shows
    // neither link nor the dot-file in the copy.
    fs::create_symlink(dir.file("outside"), dir.file("src/link"));
    fs::create_symlink(dir.file("outside/secret"), dir.file("src/B/filelink"));
    fs::create_directories(dir.file("to"));
    ov_test::Stack s;
    // The copy lands under the target as a folder named after the source, to/src.
    ASSERT_EQ(ov_backup_cpDir(dir.file("src"), dir.file("to"), s.st), 0) << s.text();
    EXPECT_EQ(ov_test::tree_snapshot(dir.file("to/src")),
              (std::map<std::string, std::string>{{"a.xml", "a"},
                                                  {"B/", ""},
                                                  {"B/c.xml", ov_test::binary(70000)},
                                                  {"B/leer", ""}}));

    // A second copy into the same target is refused because to/src exists; a missing source is
    // refused too, and each failure names the path.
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
    // The smallest archive that counts as a backup: root, spool folder and keyring.
    const std::vector<std::pair<std::string, std::string>> backup = {{"./", ""}, {"./spool/", ""}, {"./keyring.xml", "k"}};
    // Each archive built with with() is a good backup plus one entry that leaves the target folder
    // by "..", by an absolute path or by backslashes.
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
    // The first half of a good archive's bytes, expected as unreadable.
    dir.write("half.ov2", bytes.substr(0, bytes.size() / 2));
    // Hostile archives that look like backups: one file of 64 MiB zeros,
    // 20 names for one stretch of data, an entry that grows past its size.
    auto backupLike = [](std::vector<RawEntry> more) {
        RawArchive a;
        a.entries = {{"./", ""}, {"./spool/", ""}, {"./keyring.xml", "k"}};
        for (RawEntry &e : more)
            a.entries.push_back(std::move(e));
        return ov_test::build(a);
    };
    // 64 MiB of zeros deflate to less than 1 MiB (checked below), yet must be refused as tooLarge
    // before they are written out.
    const ov_test::DeflatedZeros zeros = ov_test::deflated_zeros(64u << 20);
    dir.write("bomb.ov2", backupLike({RawEntry::deflatedAs("./spool/004711/null", zeros, 64u << 20)}));
    const ov_test::DeflatedZeros some = ov_test::deflated_zeros(100000);
    std::vector<RawEntry> shared = {RawEntry::deflatedAs("./spool/004711/n0", some, 100000)};
    // Nineteen more names point at n0's data, so twenty names share one stretch, expected
    // unreadable.
    for (size_t i = 1; i < 20; ++i)
        shared.push_back(RawEntry::sharing("./spool/004711/n" + std::to_string(i), 3));
    dir.write("shared.ov2", backupLike(std::move(shared)));
    // A name a reader in C would end at its NUL: "a", a name of its own.
    dir.write("nul.ov2", backupLike({RawEntry(std::string("./spool/123456/20160103/a\0b.xml", 31), "x")}));
    // Entry b holds 100000 bytes but declares a size of 1000 in one of its size fields.
    dir.write("lying.ov2", backupLike({RawEntry("./spool/004711/a", "fine"),
                                       RawEntry("./spool/004711/b", std::string(100000, 'b'), true)
                                           .sizes(std::nullopt, 1000u)}));
    {
        // 64 blocks of 1 MiB make a 64 MiB file that is no zip at all.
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
                       {"bomb.ov2", ov_backup_unpacked::tooLarge},
                       {"shared.ov2", ov_backup_unpacked::unreadable},
                       {"lying.ov2", ov_backup_unpacked::unreadable},
                       {"nul.ov2", ov_backup_unpacked::unreadable},
                       {"good.ov2", ov_backup_unpacked::ok}};
    fs::create_directories(dir.file("data/tmp"));
    // The 64 MB input is compared by its size alone.
    const auto outside = ov_test::tree_snapshot(dir.path(), {"data", "big.ov2"});
    ASSERT_LT(fs::file_size(dir.file("bomb.ov2")), 1u << 20);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Each case unpacks into a fresh numbered folder under data/tmp, so one case's leftovers
        // can't hide another's.
        const std::string into = dir.file("data/tmp/" + std::to_string(++n));
        fs::create_directories(into);
        EXPECT_EQ(ov_backup_unpack(dir.file(c.file), into), c.result);
        // What an archive that does not unpack wrote is gone again.
        if (c.result != ov_backup_unpacked::ok && c.result != ov_backup_unpacked::noSpool &&
            c.result != ov_backup_unpacked::noKeyring) {
            EXPECT_TRUE(fs::is_empty(into));
        }
        // Whatever the outcome, nothing outside the target changes: no "evil" beside or above it,
        // no "/abs", no name cut at the NUL.
        EXPECT_EQ(ov_test::tree_snapshot(dir.path(), {"data", "big.ov2"}), outside);
        EXPECT_EQ(fs::file_size(dir.file("big.ov2")), 64u << 20);
        EXPECT_FALSE(fs::exists(dir.file("data/evil")));
        EXPECT_FALSE(fs::exists(dir.file("data/tmp/evil")));
        EXPECT_FALSE(fs::exists("/abs"));
        EXPECT_FALSE(fs::exists(into + "/spool/123456/20160103/a"));
    }
}

TEST_F(Unpack, TakesOnlyWhatABackupHolds)
{
    ov_test::pyZips({{dir.file("mixed.ov2"),
                      {{"./", ""},
                       {"./keyring.xml", "k"},
                       {"./spool/", ""},
                       {"./spool/004711/20150100/info.xml", "i"},
                       {"./spool/004711/20150100/backup/20150301_101500.xml", "b"},
                       {"./spool/004711/20150100/.versteckt", "v"},
                       {"./spool/004711/.new-20150200/info.xml", "n"},
                       {"./spool/abc/x", "x"},
                       {"./spool/0047111/x", "x"},
                       {"./spool/004712", "a file, no company"},
                       {"./spool/liesmich.txt", "t"},
                       {"./archiv/004711/2015/liste.pdf", "%PDF"},
                       {"./archiv/notes.txt", "n"},
                       {"./etc/user/ov.xml", "u"},
                       {"./start.sh", "rm -rf ~"},
                       {"keyring.xml/", ""},
                       {"./tmp/x", "x"}}}});
    fs::create_directories(dir.file("into"));
    // The archive counts as a backup even though it holds many entries that are not taken.
    ASSERT_EQ(ov_backup_unpack(dir.file("mixed.ov2"), dir.file("into")), ov_backup_unpacked::ok);
    // Kept: the keyring, six-digit company folders with their periods and backup copies, and their
    // archiv lists. Dropped: dot-files and ".new-" folders, "abc" and seven-digit names, a file
    // named like a company, stray files in spool and archiv, etc, start.sh, tmp, and the
    // "keyring.xml/" folder entry, which leaves the keyring file as it is.
    EXPECT_EQ(ov_test::tree_snapshot(dir.file("into")),
              (std::map<std::string, std::string>{{"keyring.xml", "k"},
                                                  {"spool/", ""},
                                                  {"spool/004711/", ""},
                                                  {"spool/004711/20150100/", ""},
                                                  {"spool/004711/20150100/info.xml", "i"},
                                                  {"spool/004711/20150100/backup/", ""},
                                                  {"spool/004711/20150100/backup/20150301_101500.xml", "b"},
                                                  {"archiv/", ""},
                                                  {"archiv/004711/", ""},
                                                  {"archiv/004711/2015/", ""},
                                                  {"archiv/004711/2015/liste.pdf", "%PDF"}}));
}

TEST(BackupRefusal, SaysWhyInTheUsersWords)
{
    // 1468006 bytes show as "1,4 MB" and 1073741824 as "1,0 GB"; 3u << 20 is 3 MiB, "3,0 MB".
    kel_zip_extent x;
    x.packed = 1468006;
    x.unpacked = 1073741824;
    x.available = 3u << 20;
    struct {
        ov_backup_unpacked result;
        std::string text;
    } const cases[] = {
        {ov_backup_unpacked::ok, ""},
        {ov_backup_unpacked::unreadable, "Die Datei konnte nicht geöffnet werden. Eventuell ist es keine Ovanta "
                                         "Sicherungsdatei oder die Datei wurde beschädigt."},
        {ov_backup_unpacked::tooLarge,
         "Diese Datei ist keine Ovanta Sicherungsdatei: entpackt wäre sie 1,0 GB groß, gepackt ist sie 1,4 MB."},
        {ov_backup_unpacked::noSpace,
         "Die Datensicherung kann nicht entpackt werden: sie braucht 1,0 GB, frei sind nur 3,0 MB."},
        {ov_backup_unpacked::noSpool, "Diese Datei ist keine Ovanta Sicherungsdatei (Verzeichnis spool fehlt)."},
        {ov_backup_unpacked::noKeyring,
         "Diese Datei ist keine Ovanta Sicherungsdatei (fehlender Schlüsselbund)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ov_backup_refusal(c.result, x), c.text);
    }
    // Never more than three digits before the comma.
    const std::pair<uint64_t, const char *> sizes[] = {
        {300, "1 KB"}, {1023 * 1024, "1,0 MB"}, {999 * 1024, "999 KB"}, {1000ull << 20, "1,0 GB"}};
    for (const auto &[packed, text] : sizes) {
        x.packed = packed;
        EXPECT_EQ(ov_backup_refusal(ov_backup_unpacked::tooLarge, x),
                  std::string("Diese Datei ist keine Ovanta Sicherungsdatei: entpackt wäre sie 1,0 GB groß, gepackt "
                              "ist sie ") +
                      text + ".");
    }
}

TEST(RestoreRows, NameEachCompanyAndMarkThoseTheKeyringHolds)
{
    auto backup = ov_xml_keyring_new();
    auto user = ov_xml_keyring_new();
    // The backup spells one company number with leading zeros and one without.
    for (auto [fkn, name] : {std::pair{"004711", "Muster GmbH"}, std::pair{"4712", "Zweite KG"}}) {
        auto item = ov_xml_key_firma_new();
        item->FKN = fkn;
        item->NAME = name;
        item->DATA_KEY = ov_test::newHexKey();
        backup->FIRMA_LIST.push_back(std::move(item));
    }
    // The user's keyring names "4711" without zeros, yet the backup's "004711" counts as present,
    // so the match is by number.
    auto held = ov_xml_key_firma_new();
    held->FKN = "4711";
    user->FIRMA_LIST.push_back(std::move(held));

    const auto rows = ov_restore_rows(*backup, *user);
    ASSERT_EQ(rows.size(), 2u);
    // Rows keep the backup's spelling of the number and add " (vorhanden)" only when the user's
    // keyring holds it; fkn is the parsed number.
    EXPECT_EQ(rows[0].text, "004711 Muster GmbH (vorhanden)");
    EXPECT_TRUE(rows[0].present);
    EXPECT_EQ(rows[1].text, "4712 Zweite KG");
    EXPECT_EQ(rows[1].fkn, 4712);
    EXPECT_FALSE(rows[1].present);

    EXPECT_TRUE(ov_backup_keyringSound(*backup));
    // A path, letters, seven digits, an empty text and a negative number each make the keyring
    // unsound.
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
        // B has a company of its own, 815, which the restore must keep first in its keyring.
        other.company(815, "Eigene AG");
        other.period(815, ov_test::testPeriod(2015, 1, 12));
        other.user();
        archive = write({4711, 4712});
        // The unpack folder lies in B's "tmp", made owner-only before unpacking.
        unpacked = other.path("tmp/77");
        fs::create_directories(unpacked);
        fs::permissions(unpacked, fs::perms::owner_all); // as the program makes its work folders
        ASSERT_EQ(ov_backup_unpack(archive, unpacked), ov_backup_unpacked::ok);
    }
};

TEST_F(Restore, CopiesTheTreesAndAddsTheKeysCreatingArchiv)
{
    ASSERT_FALSE(fs::exists(other.path("archiv")));
    // The unpacked files and folders must all be private to the owner.
    EXPECT_EQ(ov_test::not_private(unpacked), std::vector<std::string>{});
    ASSERT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              0)
        << s.text();
    // A successful restore removes the unpacked folder.
    EXPECT_FALSE(fs::exists(unpacked));
    // The dot-file is removed from A before diffing, since the backup leaves it out.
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
    // The restored companies follow B's own 000815 in the keyring, with A's data key for 004711
    // and A's name for 004712.
    ASSERT_EQ(ring->FIRMA_LIST.size(), 3u);
    EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "000815");
    EXPECT_EQ(ring->FIRMA_LIST[1]->FKN, "004711");
    EXPECT_EQ(ring->FIRMA_LIST[1]->DATA_KEY, data.keyOf(4711));
    EXPECT_EQ(ring->FIRMA_LIST[2]->NAME, "Zweite KG");
}

// The journal keeps its copy of the bookings as a second name of the file
// where it can: the backup carries the copy with the bytes of its close, not
// the file's later ones, and the restore puts back both, each with its own.
TEST_F(Backup, AJournalCopyKeptAsASecondNameIsCarriedAndRestoredWithItsOwnBytes)
{
    const std::string period = data.path("spool/004711/20150112");
    const std::string file = period + "/buchungen.xml", copy = period + "/backup/20150515_162640.xml";
    ASSERT_EQ(kel_write_file_atomic(file, "bookings at the close", s.st), 0) << s.text();
    fs::create_directory(period + "/backup");
    // The copy is kept under the journal's backup folder while the file still has its close's
    // bytes.
    ASSERT_EQ(kel_keep_copy(file, copy, s.st), 0) << s.text();
    // A later write replaces buchungen.xml while the kept copy must keep the earlier bytes.
    ASSERT_EQ(kel_write_file_atomic(file, "bookings of a later commit", s.st), 0) << s.text();
    const std::string archive = write({4711});

    ov_test::DataDirBuilder other{tmp.file("B")};
    other.user();
    const std::string unpacked = other.path("tmp/77");
    fs::create_directories(unpacked);
    fs::permissions(unpacked, fs::perms::owner_all);
    ASSERT_EQ(ov_backup_unpack(archive, unpacked), ov_backup_unpacked::ok);
    ASSERT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711}, s.st),
              0)
        << s.text();
    const auto bytes = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    // Both A and B must show the copy with the close's bytes and the file with the later ones.
    for (const ov_test::DataDirBuilder *d : {&data, &other}) {
        SCOPED_TRACE(d->root());
        EXPECT_EQ(bytes(d->path("spool/004711/20150112/backup/20150515_162640.xml")), "bookings at the close");
        EXPECT_EQ(bytes(d->path("spool/004711/20150112/buchungen.xml")), "bookings of a later commit");
    }
}

// A damaged record of an earlier restore is set aside where the user is
// told of it, and the restore goes on: it is no failure of this one.
TEST_F(Restore, ADamagedRecordOfAnEarlierRunIsSetAsideAndTheRestoreGoesOn)
{
    // A record text that the restore cannot use, placed where it reads its record from.
    const std::string damaged = "kel-run-record 2\nplace\tspool/.new-004711-abcDEF\n";
    std::ofstream(other.path(KEL_RESTORE_RECORD), std::ios::binary) << damaged;
    kel_owned_report report;
    ASSERT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st, &report),
              0)
        << s.text();
    EXPECT_TRUE(fs::is_directory(other.path("spool/004712")));
    EXPECT_FALSE(fs::exists(other.path(KEL_RESTORE_RECORD)));
    // The one report entry, of reason record, points at a file set aside that still holds the
    // damaged bytes; its path is made relative to tmp by cutting the tmp path and the slash.
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].reason, kel_owned_report::entry::why::record);
    EXPECT_EQ(tmp.read(report.entries[0].path.substr(tmp.path().size() + 1)), damaged);
}

TEST_F(Restore, FailureAtTheLastTreeTakesBackTheOthersAndLeavesTheKeyring)
{
    const std::string ringBefore = tmp.read("B/etc/user/keyring.xml");
    const auto before = ov_test::tree_snapshot(other.root(), {"tmp"});
    {
        // The trees are renamed into place after all are built: 004711's
        // spool and archiv, then 004712's spool fails.
        ov_test::IoFault fault("rename-dir", 3);
        EXPECT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(),
                                   {4711, 4712}, s.st),
                  1);
    }
    // The message names the tree's place, the rename, and the staging name the tree was built
    // under.
    EXPECT_TRUE(s.has("; " + other.path("spool/004712") + "; rename() (5; ")) << s.text();
    EXPECT_TRUE(s.has(other.path("spool/.new-004712-"))) << s.text();
    EXPECT_NE(s.top().find("kelqOVRestore::restore()"), std::string::npos);
    // The keyring is written after all trees, so a failure there leaves it byte for byte as
    // before.
    EXPECT_EQ(tmp.read("B/etc/user/keyring.xml"), ringBefore);
    // "archiv" was made for the first company and stays, empty.
    auto after = ov_test::tree_snapshot(other.root(), {"tmp"});
    // Apart from the empty archiv folder, B is as it was: 004711's trees were taken back.
    after.erase("archiv/");
    EXPECT_EQ(after, before);
    // The unpacked folder stays after a failure, so the user can try again without unpacking.
    EXPECT_TRUE(fs::exists(unpacked + "/keyring.xml"));
}

// The trees of companies 004711 and 004712 in B are those of A; the
// keyring names both with A's keys, and their bookings read.
void expectRestored(ov_test::DataDirBuilder &a, const std::string &b, const std::string &ringKey)
{
    // Each restored tree must equal A's, less the dot-file that backups leave out.
    for (const char *tree : {"spool/004711", "spool/004712", "archiv/004711"}) {
        SCOPED_TRACE(tree);
        EXPECT_EQ(ov_test::tree_snapshot(b + "/" + tree),
                  ov_test::tree_snapshot(a.path(tree), {"20150112/.hidden"}));
    }
    // A tree aside stays only when a kill left it before the record held
    // its identity: empty, as the run made it, and named to the user.
    for (const char *area : {"spool", "archiv"}) {
        // Staging-named folders may stay only as empty folders.
        for (auto &e : fs::directory_iterator(b + "/" + area))
            if (kel_run_record_is_staging_name(e.path().filename().string())) {
                EXPECT_TRUE(fs::is_directory(e.path()) && fs::is_empty(e.path())) << e.path();
            }
    }
    // A has no lists of 004712, so B must have no archiv tree for it.
    EXPECT_FALSE(fs::exists(b + "/archiv/004712"));
    ov_test::Stack st;
    auto ring = ov_xml_keyring_read(b + "/etc/user/keyring.xml", ringKey.c_str(), st.st);
    ASSERT_TRUE(ring) << st.text();
    for (int fkn : {4711, 4712}) {
        const ov_xml_key_firma *item = ov_xml_keyring_find(ring.get(), fkn);
        ASSERT_TRUE(item) << fkn;
        EXPECT_EQ(item->DATA_KEY, a.keyOf(fkn));
    }
    // Three items: B's own company and the two restored, with bookings readable by A's key.
    EXPECT_EQ(ring->FIRMA_LIST.size(), 3u);
    auto bookings = ov_xml_buchungen_read(b + "/spool/004711/20160103/buchungen.xml", a.keyOf(4711).c_str(), st.st);
    ASSERT_TRUE(bookings) << st.text();
    EXPECT_EQ(bookings->BUCHUNGEN_LIST.size(), 2u);
}

TEST_F(Restore, FoldersAtStagingNamesAndListsOnDiskStay)
{
    // Folders named as an earlier version built its trees aside, which no
    // record names: by its name alone nothing is the restore's; lists of
    // 004712, which the backup has none of.
    const char *const users[] = {"spool/.new-004711/20150112/inf", "archiv/.new-004711/2015/liste.pdf",
                                 "archiv/004712/2014/alt.pdf"};
    // Files at old staging names and lists of 004712 are the user's; the restore must leave all of
    // them untouched.
    for (const char *file : users)
        tmp.write(std::string("B/") + file, "halb");
    const std::string own = tmp.read("B/spool/000815/20150112/info.xml");
    ASSERT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              0)
        << s.text();
    for (const char *file : users)
        EXPECT_EQ(tmp.read(std::string("B/") + file), "halb") << file;
    // The user's archiv/004712 is removed only now, because expectRestored checks that the restore
    // made no such tree.
    fs::remove_all(other.path("archiv/004712"));
    expectRestored(data, other.root(), other.keyringKey());
    // B's own company is untouched.
    EXPECT_EQ(tmp.read("B/spool/000815/20150112/info.xml"), own);
}

// Company 000001 was backed up with its period 2024; later it got period
// 2025 and received lists; then the keyring was lost (a reinstallation
// made a new, empty one). Restoring 000001 from the old backup replaced
// the company by the backup's, and the later period and lists were gone.
TEST(RestoreOverLostKeyring, CompanyTreeOnDiskIsKeptAndItsRestoreFailsChangingNothing)
{
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder d{tmp.file("D")};
    ov_test::ownCompany(d);
    d.company(1, "Muster GmbH");
    d.period(1, ov_test::testPeriod(2024, 1, 12));
    tmp.write("D/archiv/000001/20240112/0001/liste.pdf.ov2", "2024");
    d.company(2, "Zweite KG");
    d.period(2, ov_test::testPeriod(2024, 1, 12));
    d.user();
    ov_test::Stack s;
    const std::string archive = tmp.file("b.ov2");
    ASSERT_EQ(ov_backup_write(d.root(), d.keyringKey().c_str(), {1, 2}, archive, ov_backup_key("xj"), 1000, s.st),
              0)
        << s.text();
    // 000002 was deleted since; 000001 went on.
    fs::remove_all(d.path("spool/000002"));
    d.period(1, ov_test::testPeriod(2025, 1, 12));
    tmp.write("D/archiv/000001/20250112/0001/liste.pdf.ov2", "2025");
    // The keyring is replaced by an empty one while the company folders stay on disk.
    ov_test::writeKeyring(d.keyringPath(), d.keyringKey(), {});

    struct Case {
        const char *what;
        std::vector<int> fkns;
        const char *inWay; // the tree on disk the message names
        std::function<void()> before;
    } const cases[] = {
        {"the company's trees on disk", {1}, "spool/000001", [] {}},
        {"another company first", {2, 1}, "spool/000001", [] {}},
        {"only its lists on disk", {1}, "archiv/000001",
         [&] { fs::rename(d.path("spool/000001"), d.path("aside-000001")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const std::string unpacked = d.path("tmp/unpacked");
        // Each case unpacks afresh, so a refused restore starts from the whole backup.
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        ASSERT_EQ(ov_backup_unpack(archive, unpacked), ov_backup_unpacked::ok);
        const auto before = ov_test::tree_snapshot(d.root(), {"tmp"});
        ov_test::Stack st;
        // Each case fails as a whole, naming the tree in the way. In "another company first",
        // 000002 could have come in, yet nothing changes outside tmp.
        EXPECT_EQ(ov_restore_write(unpacked, d.root(), ov_backup_key("xj"), d.keyringKey().c_str(), c.fkns, st.st), 1);
        EXPECT_EQ(st.top_message(), "cpDir() fails");
        EXPECT_NE(st.top().find("kelqOVRestore::restore()"), std::string::npos);
        EXPECT_TRUE(st.has("kelqOVBackup::cpDir()")) << st.text();
        EXPECT_TRUE(st.has(d.path(c.inWay) + "; already exist")) << st.text();
        EXPECT_EQ(ov_test::tree_snapshot(d.root(), {"tmp"}), before);
    }

    // Moved aside, the backup's company comes in beside it.
    const auto aside = ov_test::tree_snapshot(d.path("aside-000001"));
    // With archiv moved aside too, nothing blocks 000001.
    fs::rename(d.path("archiv/000001"), d.path("aside-archiv-000001"));
    // The last case's unpacked folder is still there, because the failed restore left it.
    const std::string unpacked = d.path("tmp/unpacked");
    ASSERT_EQ(ov_restore_write(unpacked, d.root(), ov_backup_key("xj"), d.keyringKey().c_str(), {1}, s.st), 0)
        << s.text();
    EXPECT_EQ(ov_test::tree_snapshot(d.path("aside-000001")), aside);
    EXPECT_TRUE(fs::is_directory(d.path("spool/000001/20240112")));
    // The 2024 period from the backup is in and the later 2025 period is not, while both aside
    // folders keep their contents.
    EXPECT_FALSE(fs::exists(d.path("spool/000001/20250112")));
    EXPECT_EQ(tmp.read("D/aside-archiv-000001/20250112/0001/liste.pdf.ov2"), "2025");
}

TEST_F(Restore, RestoredFilesAreTheOwnersOnlyWhateverTheSourceSaid)
{
    // A's files are opened to group and others (0644 files, full-permission folders) before a new
    // backup is written.
    for (auto &e : fs::recursive_directory_iterator(data.root()))
        fs::permissions(e.path(), e.is_directory() ? fs::perms::all : fs::perms(0644));
    archive = write({4711, 4712}, "xj", "out/open.ov2");
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    ASSERT_EQ(ov_backup_unpack(archive, unpacked), ov_backup_unpacked::ok);
    // Unpacking gives owner-only permissions whatever the archive held.
    for (auto &e : fs::recursive_directory_iterator(unpacked))
        EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all,
                  e.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write)
            << e.path();
    ASSERT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              0)
        << s.text();
    for (const char *tree : {"spool/004711", "spool/004712", "archiv/004711"}) {
        // The restored tree roots and all their contents are owner-only.
        EXPECT_EQ(fs::status(other.path(tree)).permissions() & fs::perms::all, fs::perms::owner_all);
        for (auto &e : fs::recursive_directory_iterator(other.path(tree)))
            EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all,
                      e.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write)
                << e.path();
    }
}

TEST_F(Restore, FullDiskAtAnyWriteLeavesTheDataAsItWasAndALaterTryWorks)
{
    const std::string ringBefore = tmp.read("B/etc/user/keyring.xml");
    auto before = ov_test::tree_snapshot(other.root(), {"tmp"});
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        ov_test::Stack st;
        int rc;
        {
            // The nth write fails; n rises until a run gets through with no write failing.
            ov_test::IoFault full("write", n);
            rc = ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(),
                                  {4711, 4712}, st.st);
        }
        if (rc == 0)
            break;
        // Each failed run reports the I/O error and leaves the keyring and B as they were, apart
        // from the empty archiv folder.
        EXPECT_TRUE(st.has("Input/output error")) << st.text();
        EXPECT_EQ(tmp.read("B/etc/user/keyring.xml"), ringBefore);
        auto after = ov_test::tree_snapshot(other.root(), {"tmp"});
        after.erase("archiv/");
        ASSERT_EQ(after, before);
        // Stops the loop in case writes never run out.
        ASSERT_LT(n, 200);
    }
    // Every file and the keyring were written once.
    EXPECT_GT(n, 10);
    expectRestored(data, other.root(), other.keyringKey());
}

TEST_F(Restore, KilledAtAnyStepThenRetriedEndsWithBothCompaniesCompleteAndReachable)
{
    // A backup as small as shows every kind of step: two companies, one
    // with lists, a period with bookings and one without.
    ov_test::DataDirBuilder small{tmp.file("S")};
    small.company(4711, "Muster GmbH");
    small.period(4711, [] {
        ov_test::TestPeriod p = ov_test::testPeriod(2016, 1, 3);
        // Periods are built without the firma and konten files, so the backup stays small.
        p.firma = p.konten = false;
        p.bookings = std::vector<ov_test::TestBooking>{ov_test::TestBooking{}, ov_test::TestBooking{}};
        return p;
    }());
    small.company(4712, "Zweite KG");
    small.period(4712, [] {
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 12);
        p.firma = p.konten = false;
        return p;
    }());
    small.user();
    tmp.write("S/archiv/004711/2015/liste.pdf", "%PDF-1.4");
    const std::string smallArchive = tmp.file("out/small.ov2");
    ASSERT_EQ(ov_backup_write(small.root(), small.keyringKey().c_str(), {4711, 4712}, smallArchive,
                              ov_backup_key("xj"), 2000, s.st),
              0)
        << s.text();
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    ASSERT_EQ(ov_backup_unpack(smallArchive, unpacked), ov_backup_unpacked::ok);

    const std::string pristine = tmp.file("B-before");
    // B's starting state is kept, so each round starts from it again.
    fs::copy(other.root(), pristine, fs::copy_options::recursive);
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        fs::remove_all(other.root());
        fs::copy(pristine, other.root(), fs::copy_options::recursive);
        // Runs the restore killed at its nth step; a run with fewer steps finishes.
        const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
            kel_el_estack *st = kel_err_new();
            const int rc = ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(),
                                            {4711, 4712}, st);
            kel_err_free(st);
            return rc;
        });
        ASSERT_NE(run, ov_test::KillRun::failed);

        // Whatever the keyring names stands complete.
        ov_test::Stack st;
        auto ring = ov_xml_keyring_read(other.keyringPath(), other.keyringKey().c_str(), st.st);
        ASSERT_TRUE(ring) << st.text();
        for (int fkn : {4711, 4712}) {
            // A company the keyring names must be complete, equal to the small directory's.
            if (ov_xml_keyring_find(ring.get(), fkn)) {
                EXPECT_EQ(ov_test::tree_snapshot(other.companyDir(fkn)), ov_test::tree_snapshot(small.companyDir(fkn)));
            }
        }
        if (run == ov_test::KillRun::finished)
            break;

        // Every other time the program starts again first, which settles
        // the run by its record and empties tmp; else the retry finds the
        // record itself. The user reads the backup again and takes the
        // companies it offers.
        if (n % 2 == 0) {
            ASSERT_EQ(kel_remove_leftovers(other.root(), st.st), 0) << st.text();
            ring = ov_xml_keyring_read(other.keyringPath(), other.keyringKey().c_str(), st.st);
            ASSERT_TRUE(ring) << st.text();
        } else {
            for (auto &e : fs::directory_iterator(other.path("tmp")))
                fs::remove_all(e.path());
        }
        const std::string again = other.path("tmp/78");
        fs::create_directories(again);
        ASSERT_EQ(ov_backup_unpack(smallArchive, again), ov_backup_unpacked::ok);
        std::vector<int> offered;
        // Only the companies the keyring does not hold yet are offered, as the restore list would
        // offer them.
        for (const ov_restore_row &r : ov_restore_rows(*ov_backup_readKeyring(again, ov_backup_key("xj")), *ring))
            if (!r.present)
                offered.push_back(r.fkn);
        ASSERT_EQ(ov_restore_write(again, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), offered,
                                   st.st),
                  0)
            << st.text();
        expectRestored(small, other.root(), other.keyringKey());
        // After the retry, tmp is empty and the run's record is gone.
        EXPECT_TRUE(fs::is_empty(other.path("tmp")));
        EXPECT_FALSE(fs::exists(other.path(KEL_RESTORE_RECORD)));
    }
    // Each file's copy, each tree and the keyring had their steps.
    EXPECT_GT(n, 20);
    expectRestored(small, other.root(), other.keyringKey());
}

// A power cut keeps only what was synced: each tree's rename into place is
// synced into "spool" or "archiv" before the keyring names its company.
TEST_F(Restore, EveryTreeIsSyncedInPlaceBeforeTheKeyringNamesIt)
{
    ov_test::IoSteps steps;
    ASSERT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              0)
        << s.text();
    auto order = steps.only({"rename-dir", "fsync-dir", "rename", "remove"});
    // Steps before the first folder rename, the files' own copies, are cut off.
    order.erase(order.begin(), std::find(order.begin(), order.end(), "rename-dir"));
    // 004711's spool and archiv trees, 004712's spool tree; then the
    // keyring, then the run's record goes.
    EXPECT_EQ(order, (std::vector<std::string>{"rename-dir", "fsync-dir", "rename-dir", "fsync-dir", "rename-dir",
                                               "fsync-dir", "rename", "fsync-dir", "remove", "fsync-dir"}));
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
        // A dry run on a copy of B counts every rename; its last rename is the keyring's.
        ov_test::TempDir probe;
        fs::copy(other.root(), probe.file("B"), fs::copy_options::recursive);
        ASSERT_EQ(ov_restore_write(probe.file("B/tmp/77"), probe.file("B"), ov_backup_key("xj"),
                                   other.keyringKey().c_str(), {4711, 4712}, s.st),
                  0)
            << s.text();
    }
    // The real run fails at exactly that last rename, the keyring's.
    RenameCount::failAt = RenameCount::seen;
    RenameCount::seen = 0;
    EXPECT_EQ(ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                               s.st),
              1);
    kel_io_set_fault_hook(nullptr);
    EXPECT_EQ(s.top_message(), "ov_xml_keyring_write() fails");
    // Every tree placed before the keyring failed is taken back; tmp and archiv are left out of
    // the comparison.
    EXPECT_EQ(ov_test::tree_snapshot(other.root(), {"tmp", "archiv"}), before);
}

// A restore killed once its trees are in place and before the keyring names
// them, after which the user puts files into those trees: neither the next
// start nor a retry takes a file of the user's, and what stays is told.
TEST_F(Restore, FilesTheUserPutIntoAKilledRunsTreesSurviveTheStartAndTheRetry)
{
    const std::string pristine = tmp.file("B-before");
    fs::copy(other.root(), pristine, fs::copy_options::recursive);
    const std::vector<std::pair<std::string, std::string>> users = {
        {"spool/004711/notiz.txt", "meine Notiz"},
        {"archiv/004711/20240112/0002/scan.pdf", "%PDF-1.4 scan"},
        {"spool/004712/20250600/x", "x"},
    };
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retry" : "start");
        bool window = false;
        // Kills at rising steps until one leaves 004712's spool and 004711's archiv in place while
        // the keyring does not name 4711 yet.
        for (int n = 1; n < 400 && !window; ++n) {
            fs::remove_all(other.root());
            fs::copy(pristine, other.root(), fs::copy_options::recursive);
            const ov_test::KillRun run = ov_test::runKilledAt(n, [&] {
                kel_el_estack *st = kel_err_new();
                const int rc = ov_restore_write(unpacked, other.root(), ov_backup_key("xj"),
                                                other.keyringKey().c_str(), {4711, 4712}, st);
                kel_err_free(st);
                return rc;
            });
            // Every attempt must be killed; the search must find the window before the run would
            // finish.
            ASSERT_EQ(run, ov_test::KillRun::killed);
            auto ring = ov_xml_keyring_read(other.keyringPath(), other.keyringKey().c_str(), s.st);
            ASSERT_TRUE(ring) << s.text();
            window = fs::is_directory(other.path("spool/004712")) && fs::is_directory(other.path("archiv/004711")) &&
                     !ov_xml_keyring_find(ring.get(), 4711);
        }
        ASSERT_TRUE(window);
        for (const auto &[rel, bytes] : users)
            tmp.write("B/" + rel, bytes);
        ov_test::Stack st;
        kel_owned_report report;
        // Either the retry or the next start's leftovers removal settles the killed run, and
        // either one fills the report.
        if (retry) {
            ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(), {4711, 4712},
                             st.st, &report);
        } else {
            kel_remove_leftovers(other.root(), st.st, nullptr, &report);
        }
        for (const auto &[rel, bytes] : users)
            EXPECT_EQ(tmp.read("B/" + rel), bytes) << rel;
        // What the run made beside them went; the trees holding them stay
        // and are named to the user.
        EXPECT_FALSE(fs::exists(other.path("spool/004711/20150112/buchungen.xml")));
        EXPECT_FALSE(fs::exists(other.path(KEL_RESTORE_RECORD)));
        const std::string text = kel_owned_report_text(report);
        EXPECT_NE(text.find(other.path("spool/004711")), std::string::npos) << text;
        EXPECT_NE(text.find(other.path("archiv/004711")), std::string::npos) << text;
    }
}

} // namespace

namespace {

// A file the table would carry whole, kept beside the keyring.
constexpr kel_dd_row kCarriedRow{KEL_DD_USER, "carried.xml", kel_dd_kind::file, "a file carried whole", "a test",
                                 kel_dd_carry::whole, nullptr, 0, KEL_DD_KEEP};

// The one write of the carried file fails at its sync.
bool g_carriedWriteStarted = false;

// Puts the carried test row in place for one test. The destructor clears that row, both I/O hooks
// and the fault errno, even when an assertion leaves the test early.
struct CarriedRow {
    CarriedRow() { kel_dd_set_whole_row_for_test(&kCarriedRow); }
    ~CarriedRow()
    {
        kel_dd_set_whole_row_for_test(nullptr);
        kel_io_set_write_hook(nullptr);
        kel_io_set_fault_hook(nullptr);
        kel_io_set_fault_errno(0);
    }
};

} // namespace

// What a backup carries whole comes back with the restore: written where
// the data directory has none, left where it has the same, kept and named
// where the user's file says something else; a write that fails is told
// with its cause after the companies are in.
TEST(RestoreCarriedWhole, AFileTheBackupCarriedIsWrittenKeptOrNamedNeverDropped)
{
    const CarriedRow row;
    const struct {
        const char *name;
        std::optional<std::string> present; // in the data directory read into
        // The errno the carried file's write fails with; 0 for no failure.
        int err;                            // of the carried file's write
        int rc;
        std::string after; // "" for none
        bool named;
    } cases[] = {
        {"missing", std::nullopt, 0, 0, "mine", false},
        {"the same", "mine", 0, 0, "mine", false},
        {"another", "newer", 0, 0, "newer", true},
        {"full disk", std::nullopt, ENOSPC, 3, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ov_test::TempDir tmp;
        ov_test::Stack s;
        ov_test::DataDirBuilder data{tmp.file("A")};
        ov_test::twoCompanies(data);
        tmp.write("A/etc/user/carried.xml", "mine");
        ov_test::DataDirBuilder other{tmp.file("B")};
        other.company(815, "Eigene AG");
        other.user();
        if (c.present)
            tmp.write("B/etc/user/carried.xml", *c.present);
        fs::create_directories(tmp.file("out"));
        ASSERT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4711}, tmp.file("out/b.ov2"),
                                  ov_backup_key("xj"), 1000, s.st),
                  0)
            << s.text();
        const std::string unpacked = other.path("tmp/77");
        fs::create_directories(unpacked);
        ASSERT_EQ(ov_backup_unpack(tmp.file("out/b.ov2"), unpacked), ov_backup_unpacked::ok);
        // Unpacking takes the carried file from the archive with A's bytes.
        EXPECT_EQ(tmp.read("B/tmp/77/etc/user/carried.xml"), "mine") << "taken from the archive";

        g_carriedWriteStarted = false;
        if (c.err) {
            kel_io_set_fault_errno(c.err);
            // The write hook notes when the carried file's write starts; the fault hook then fails
            // each later "write" step with ENOSPC.
            kel_io_set_write_hook([](const char *, const std::string &path) {
                g_carriedWriteStarted = path.ends_with("/carried.xml");
            });
            kel_io_set_fault_hook(
                [](const char *step) -> int { return g_carriedWriteStarted && std::string_view(step) == "write"; });
        }
        std::vector<std::string> kept;
        // kept collects the paths of user files left in place because they differ from the
        // backup's.
        const int rc = ov_restore_write(unpacked, other.root(), ov_backup_key("xj"), other.keyringKey().c_str(),
                                        {4711}, s.st, nullptr, &kept);
        kel_io_set_fault_hook(nullptr);
        kel_io_set_write_hook(nullptr);
        EXPECT_EQ(rc, c.rc) << s.text();
        // Return code 3 stands for the carried write's failure, with ENOSPC as the first errno on
        // the stack.
        if (c.rc == 3) {
            EXPECT_EQ(kel_err_first_errno(s.st), c.err) << s.text();
        }
        kel_err_clear(s.st);
        EXPECT_TRUE(fs::is_directory(other.path("spool/004711"))) << "the company is read in either way";
        const std::string carried = other.path("etc/user/carried.xml");
        // The carried file is written when B had none and left when B had the same or other bytes;
        // only the differing one is named. After a failed write none exists.
        EXPECT_EQ(fs::exists(carried) ? tmp.read("B/etc/user/carried.xml") : std::string(), c.after);
        EXPECT_EQ(kept, c.named ? std::vector<std::string>{carried} : std::vector<std::string>{});
        std::vector<std::string> temporaries;
        // No temporary of the atomic write is left beside the keyring, not even after the failed
        // write.
        for (const auto &e : fs::directory_iterator(other.path("etc/user")))
            if (kel_atomic_file_is_temp_name(e.path().filename().string()))
                temporaries.push_back(e.path().string());
        EXPECT_EQ(temporaries, std::vector<std::string>{});
    }
}
