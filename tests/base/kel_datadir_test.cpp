// The data directory's table: which paths it knows, what a start clears of
// temporaries where, and the tests' check that refuses a write it does not
// know.
#include "base/kel_datadir.h"

#include "base/kel_atomic_file.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// kel_dd_find maps a path relative to the data directory to its table row, or returns null; the
// exact spelling matters, such as the case of a letter, the digit counts of company and period
// folders, the folder depth and the file name, and a path with ".." is not normalised.
TEST(DataDirTable, KnowsTheProgramsFilesAndFoldersAndNothingLikeThem)
{
    const struct {
        const char *rel;
        // The text a found row must carry in its what field.
        const char *what; // nullptr: no row
    } cases[] = {
        {".", "the data directory"},
        {"etc/config.xml", "the settings"},
        {"etc/Konten_SK04.xml", "a chart template"},
        {"etc/user/keyring_retired.xml", "the keyring's entries taken out twice"},
        {"spool/000001/20150100/buchungen.xml", "the journal"},
        {"spool/000001/20150100/backup/20150101_120000.xml", "a copy of the journal"},
        {"archiv/000001/20150100/0003/XGUV0112.PDF.ov2", "a received list"},
        {"archiv/000001/20150100/0003/info.md5", "the pack's sums"},
        {"spool/.new-000001-aB3dE9/20150100/konten.xml", "a company built or moved aside"},
        {"spool/000001/.new-20150100-aB3dE9", "a period built aside"},
        {"spool/vorgefunden-777777-20261217-051500/20150100/info.xml",
         "what held a company's or period's name when the start gave it its folder back, or a company no key reads"},
        {"spool/vorgefunden-", nullptr},
        {"spool/000001/vorgefunden-20150100-20261217-051500", nullptr},
        {"spool/004711/004711_20150103.exp", "an export pack waiting for the EW-Modus start"},
        {"spool/004711/004711_2015010.EXP", "an export pack waiting for the EW-Modus start"},
        {"tmp/1700000000-abcdef/spool/x", "the program's work folder"},
        {"mail/000001_2015_01.ov2", "a pack to send"},
        {".ov-change-record", "the record of a change of a company or period"},
        {".ov-change-record-20261217-000000", "the record of a change of a company or period"},
        {"etc/Konten_KEL.xml.dlbk", "a chart template"}, // kept by the update beside its target
        {"etc/Konten_KEL.xml.2.dlbk", "a chart template"},
        {"etc/Konten_KEL.xml.2.dl", "a chart template"},
        {"doc/neu/readme.txt", "the documents of the update"},
        {"etc/user/ov.xml.dl", nullptr}, // the update does not write the user file
        {"etc/user/other.xml", nullptr},
        {"etc/Config.xml", nullptr},
        {"spool/00001/20150100/buchungen.xml", nullptr},
        {"spool/000001/2015010/buchungen.xml", nullptr},
        {"spool/000001/20150100/eigene.xml", nullptr},
        {"spool/000001/20150100/004711_20150103.exp", nullptr},
        {"spool/000001/.exp", nullptr},
        {"spool/000001/20150100/backup/2015010_120000.xml", nullptr},
        {"spool/.new-x/konten.xml", nullptr},
        {"archiv/000001/20150100/0003/x.pdf", nullptr},
        {"archiv/000001/20150100/003/info.md5", nullptr},
        {"etc/../etc/config.xml", nullptr},
        {"other/config.xml", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rel);
        // The cases are checked one by one; a missing row is reported as a failure instead of
        // dereferencing null.
        const kel_dd_row *row = kel_dd_find(c.rel);
        if (!c.what)
            EXPECT_EQ(row, nullptr);
        else if (!row)
            ADD_FAILURE() << "no row";
        else
            EXPECT_STREQ(row->what, c.what);
    }
}

// What the update may install, keep or remove in a data directory: its own
// files, and a later version's files where the folder they lie in is the
// update's; never another run's file, nor anything below a folder of theirs.
TEST(DataDirTable, TheUpdateWritesItsOwnFilesAndALaterVersionsBesideThem)
{
    // kel_dd_update_may_write tells whether the update may touch a relative path; besides its own
    // files it may write unknown names in folders it owns, such as etc and doc, but nothing under
    // the folders that hold company data, the user folder, tmp, records, the lock file, ".." or
    // the directory itself.
    const struct {
        const char *rel;
        bool may;
    } cases[] = {
        {"etc/Konten_SK03.xml", true},
        {"etc/ov_update_note.txt", true},
        {"doc/neu/Hilfe.pdf", true},
        {"doc", true},
        {"etc", true},
        {"etc/Konten_SK05.xml", true}, // no row: a later version's template
        {"etc/neu/Konten_SK04.xml", true},
        {"etc/neu", true},
        {"liesmich.txt", true},
        {"neu/liesmich.txt", true},
        {".ov_update.record", false}, // the update's record is not a file it installs
        {".ov_update.record-20261217-000000", false},
        {".ov-import-record", false},
        {".kelOvantaMutex.lock", false},
        {"etc/config.xml", false},
        {"etc/Konten_Eigene.xml", false},
        {"etc/user", false},
        {"etc/user/keyring.xml", false},
        {"etc/user/neu.xml", false},
        {"etc/steuer.xml/neu.xml", false},
        {"spool", false},
        {"spool/neu.xml", false},
        {"spool/000001/20150100/buchungen.xml", false},
        {"spool/000001/neu/neu.xml", false},
        {"archiv/000001/20150100/0001/a.pdf.ov2", false},
        {"backup/neu.txt", false},
        {"mail/a.ov2", false},
        {"tmp", false},
        {"tmp/neu.xml", false},
        {"../neu.xml", false},
        {".", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kel_dd_update_may_write(c.rel), c.may) << c.rel;

    // The names it keeps beside a target.
    EXPECT_EQ(kel_dd_update_name("etc/a.xml", 1, KEL_DD_UPDATE_KEPT), "etc/a.xml.dlbk");
    EXPECT_EQ(kel_dd_update_name("etc/a.xml", 7, KEL_DD_UPDATE_DOWNLOAD_GZ), "etc/a.xml.7.dlgz");
    // Only the numbers 2 to 99, written without a leading zero, are accepted; 0, 02, 100, an empty
    // number, a non-digit, another suffix or another target are refused, and the bare ".dl" name
    // stands for number 1.
    const struct {
        const char *name;
        bool is;
    } names[] = {
        {"a.xml.dl", true},  {"a.xml.2.dl", true},  {"a.xml.99.dl", true}, {"a.xml.100.dl", false},
        {"a.xml.02.dl", false}, {"a.xml.0.dl", false}, {"a.xml.x.dl", false}, {"a.xml..dl", false},
        {"a.xml.dlgz", false}, {"b.xml.dl", false},  {"a.xml", false},
    };
    for (const auto &n : names)
        EXPECT_EQ(kel_dd_is_update_name("a.xml", n.name, KEL_DD_UPDATE_DOWNLOAD), n.is) << n.name;
}

// The folders whose temporaries a start clears, and the targets there, as
// the clean-up has always cleared them.
TEST(DataDirTable, TemporariesGoOnlyOfTheFilesWrittenInTheirFolder)
{
    // Whether a start clears the temporaries of a target in a folder: names such as text.xml must
    // match their case exactly, while the .ov2 ending matches in any case; a bare ".ov2" with no
    // stem does not count.
    const struct {
        const char *folder, *target;
        bool ours;
    } cases[] = {
        {".", ".ov-import-record", true},
        {".", ".ov_update.record", false}, // settled by the update's own clean-up
        {".", "config.xml", false},
        {"etc", "Kostenstellen.xml", true},
        {"etc", "ov_update_note.txt", true},
        {"etc", "keyring.xml", false},
        {"etc/user", "keyring_imp.xml", true},
        {"spool/123456/20150100", "text.xml", true},
        {"spool/123456/20150100", "Text.xml", false},
        {"spool/123456/20150100/backup", "20150100_123456.xml", true},
        {"spool/123456/20150100/backup", "20150100_123456.XML", false},
        {"spool/123456", "firma.xml", false},
        {"archiv/123456/20150100/0001", "a.PDF.OV2", true},
        {"archiv/123456/20150100/0001", ".pdf.ov2", false},
        {"backup", "x.Ov2", true},
        {"backup", ".ov2", false},
        {"mail", "123456_2015_01.ov2", true},
        {"tmp", "x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.target);
        // Each pair of folder and target is checked on its own.
        EXPECT_EQ(kel_dd_temporary_target(c.folder, c.target), c.ours);
    }
}

TEST(DataDirTable, EachFixedNameHasOneRow)
{
    std::set<std::string> seen;
    // Each row's folder/name pair must be unique in the table.
    for (const kel_dd_row &row : kel_dd_table) {
        const std::string path = std::string(row.folder) + "/" + row.name;
        EXPECT_TRUE(seen.insert(path).second) << path;
        // Rows with <, * or ~ are patterns and cannot be looked up by their literal text.
        if (path.find_first_of("<*~") != std::string::npos)
            continue; // a pattern: its cases are above
        // Rows in "." are looked up by their bare name; every other fixed row must be found as
        // itself.
        EXPECT_EQ(kel_dd_find(std::string(row.folder) == "." ? row.name : path), &row) << path;
    }
}

TEST(DataDirTable, FoldersOfAPatternAreTheDirectoriesOfThatNameNotLinks)
{
    ov_test::TempDir dir;
    namespace fs = std::filesystem;
    // Only spool/123456/20150100 has six company digits and eight period digits; 2015010 has seven
    // digits, 12345 has five, and 654321 has no period.
    for (const char *d : {"spool/123456/20150100", "spool/123456/2015010", "spool/12345/20150100", "spool/654321"})
        fs::create_directories(dir.file(d));
    dir.write("spool/111111", "a file");
    // A link named like a company folder, and the file spool/111111, must not be taken as company
    // folders.
    fs::create_directory_symlink(dir.file("spool/123456"), dir.file("spool/222222"));
    // The backup folder is never created, so the listing follows from the period folders that
    // match, not from whether its last level exists.
    const std::vector<std::string> found = kel_dd_folders(dir.path(), KEL_DD_JOURNAL_COPIES);
    EXPECT_EQ(found, std::vector<std::string>{"spool/123456/20150100/backup"});
    // Fixed folders come back as they are, whether or not they exist.
    EXPECT_EQ(kel_dd_folders(dir.path(), KEL_DD_USER), std::vector<std::string>{"etc/user"});
    EXPECT_EQ(kel_dd_folders(dir.path(), KEL_DD_HOME), std::vector<std::string>{"."});
}

TEST(DataDirTable, AWatchedDataDirectoryRefusesAWriteWithoutARow)
{
    ov_test::TempDir dir;
    std::filesystem::create_directories(dir.file("etc/user"));
    ov_test::Stack s;
    // While the directory is watched, each write and folder creation under the program's folders
    // needs a row; kel_dd_unwatch lifts the check again.
    kel_dd_watch(dir.path());
    // etc/user/ov.xml has a row, so the write goes through.
    EXPECT_EQ(kel_write_file_atomic(dir.file("etc/user/ov.xml"), "user", s.st), 0) << s.text();
    EXPECT_NE(kel_write_file_atomic(dir.file("etc/user/other.xml"), "x", s.st), 0);
    EXPECT_TRUE(s.has("no row in the data directory's table")) << s.text();
    EXPECT_NE(kel_mkdir_synced(dir.file("etc/other"), 0700, s.st), 0);
    // Beside the program's folders: a user's export, not checked.
    EXPECT_EQ(kel_write_file_atomic(dir.file("export.pdf"), "x", s.st), 0);
    std::filesystem::create_directories(dir.file("out"));
    EXPECT_EQ(kel_write_file_atomic(dir.file("out/list.pdf"), "x", s.st), 0);
    // A refused write leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("etc/user/other.xml")));
    kel_dd_unwatch(dir.path());
    // Once unwatched, the same write that was refused succeeds.
    EXPECT_EQ(kel_write_file_atomic(dir.file("etc/user/other.xml"), "x", s.st), 0);
}

} // namespace
