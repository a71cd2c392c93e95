// The start-up's removal of what an update left behind, over real trees.
#include "exchange/ov_update_cleanup.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void touch(const std::string &path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

TEST(UpdateCleanup, LeftoverNames)
{
    const struct {
        const char *name;
        bool leftover;
    } cases[] = {
        {"a.dl", true},   {"b.DLBK", true},  {"c.dlgz", true}, {"Konten.xml.Dl", true},
        {".dl", false},   {".dlbk", false},  {"a.dlx", false}, {"a.gz", false},
        {"dl", false},    {"a.dl.gz", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ov_updateIsLeftover(c.name), c.leftover) << c.name;
}

TEST(UpdateCleanup, RemovesLeftoversBelowBothHomesAndLeavesTheRest)
{
    ov_test::TempDir t;
    const std::string prog = t.path() + "/prog", dat = t.path() + "/dat", outside = t.path() + "/outside";
    for (const char *f : {"a.dl", "b.DLBK", "c.dlgz/inner", "keep.txt", ".dl", "bin/ovanta2.dlbk", "bin/ovanta2",
                          "data/x.dl"})
        touch(prog + "/" + f);
    for (const char *f : {"etc/Konten_SK03.xml.dlbk", "etc/Konten_SK03.xml", "spool/001234/a.dl", "ARCHIV/a.dl",
                          "archiv/000001/x.dlbk", "spoolx/b.dl"})
        touch(dat + "/" + f);
    touch(outside + "/target.dl");
    fs::create_directory_symlink(outside, dat + "/etc/link");
    fs::create_symlink(outside + "/target.dl", dat + "/etc/link.dl");

    kel_el_estack *st = kel_err_new();
    EXPECT_EQ(ov_updateCleanupHomes(true, prog, dat, st), 0);
    EXPECT_EQ(st->n, 0);
    kel_err_free(st);

    for (const char *gone : {"a.dl", "b.DLBK", "c.dlgz", "bin/ovanta2.dlbk", "data/x.dl"})
        EXPECT_FALSE(fs::exists(prog + "/" + gone)) << gone;
    for (const char *kept : {"keep.txt", ".dl", "bin/ovanta2"})
        EXPECT_TRUE(fs::exists(prog + "/" + kept)) << kept;
    EXPECT_FALSE(fs::exists(dat + "/etc/Konten_SK03.xml.dlbk"));
    EXPECT_FALSE(fs::is_symlink(dat + "/etc/link.dl"));
    for (const char *kept : {"etc/Konten_SK03.xml", "spool/001234/a.dl", "ARCHIV/a.dl", "archiv/000001/x.dlbk",
                             "spoolx/b.dl"})
        EXPECT_TRUE(fs::exists(dat + "/" + kept)) << kept;
    // Neither link led the clean-up out of the homes.
    EXPECT_TRUE(fs::exists(outside + "/target.dl"));
}

TEST(UpdateCleanup, OutsideTheDocumentsModeTheDataDirectoryStays)
{
    ov_test::TempDir t;
    touch(t.path() + "/data/x.dl");
    touch(t.path() + "/y.dl");
    kel_el_estack *st = kel_err_new();
    EXPECT_EQ(ov_updateCleanup(false, t.path(), st), 0);
    kel_err_free(st);
    EXPECT_TRUE(fs::exists(t.path() + "/data/x.dl"));
    EXPECT_FALSE(fs::exists(t.path() + "/y.dl"));
}

} // namespace
