// Company and period directories: names, recognition and creation.
#include "app/kelq_ov_dirs.h"

#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The name is the year followed by two-digit start and end months; an end of 0, or one equal to
// the start, is written as 00 (2015, 1, 1 → 20150100), while a longer period keeps its end month
// (2015, 1, 3 → 20150103).
TEST(OvDirs, PeriodNameWritesAOneMonthPeriodWith00)
{
    struct {
        int jahr, von, bis;
        const char *name;
    } cases[] = {
        {2015, 1, 1, "20150100"}, {2015, 1, 0, "20150100"}, {2015, 1, 3, "20150103"}, {2015, 10, 12, "20151012"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kelq_ov_periodName(c.jahr, c.von, c.bis), c.name);
    }
}

TEST(OvDirs, ZrCreateMakesTheCompanyAndThePeriodDirectory)
{
    ov_test::TempDir tmp;
    // "spool" must exist beforehand; the company directory is its six-digit number below it (4711
    // → spool/004711).
    fs::create_directories(tmp.file("spool"));
    ov_test::Stack st;
    ASSERT_EQ(kelq_ov_zrCreate(tmp.path(), 4711, 1, 3, 2015, st.st), 0) << st.text();
    EXPECT_TRUE(fs::is_directory(tmp.file("spool/004711/20150103")));
    // A company that exists gets only the new period.
    ASSERT_EQ(kelq_ov_zrCreate(tmp.path(), 4711, 4, 6, 2015, st.st), 0) << st.text();
    // The second call adds the period 20150406 beside 20150103 without disturbing the company
    // directory, so two periods are counted.
    EXPECT_EQ(kelq_ov_zrCount(tmp.path(), 4711), 2);
    // Neither call leaves anything on the error stack.
    EXPECT_EQ(st.size(), 0);
}

TEST(OvDirs, CompanyAndPeriodFoldersAreTheUsersAlone)
{
    ov_test::TempDir tmp;
    fs::create_directories(tmp.file("spool"));
    ov_test::Stack st;
    ASSERT_EQ(kelq_ov_zrCreate(tmp.path(), 4711, 1, 3, 2015, st.st), 0) << st.text();
    {
        kelqOVZRBuild build(tmp.path(), 815, 1, 12, 2015);
        ASSERT_EQ(build.create(st.st), 0) << st.text();
        ASSERT_EQ(build.commit(st.st), 0) << st.text();
        build.keep();
    }
    // Directories made by zrCreate and by kelqOVZRBuild alike get mode 0700.
    for (const char *d : {"spool/004711", "spool/004711/20150103", "spool/000815", "spool/000815/20150112"}) {
        struct stat sb;
        ASSERT_EQ(::stat(tmp.file(d).c_str(), &sb), 0) << d;
        EXPECT_EQ(sb.st_mode & 0777, 0700u) << d;
    }
}

TEST(OvDirs, ZrCreateRefusesAnExistingPeriodWithoutTouchingIt)
{
    ov_test::TempDir tmp;
    fs::create_directories(tmp.file("spool"));
    ov_test::Stack st;
    ASSERT_EQ(kelq_ov_zrCreate(tmp.path(), 4711, 5, 5, 2015, st.st), 0);
    tmp.write("spool/004711/20150500/info.xml", "x");
    // 5 to 5 and 5 to 0 both give the name 20150500, so the second call meets the existing period,
    // returns 1 and leaves info.xml as it was.
    EXPECT_EQ(kelq_ov_zrCreate(tmp.path(), 4711, 5, 0, 2015, st.st), 1);
    EXPECT_EQ(st.top_message(),
              "Das Verzeichnis " + tmp.file("spool/004711/20150500") + " existiert bereits!");
    // The stack entry also names the reporting function.
    EXPECT_NE(st.top().find("kelqOV:zrCreate()["), std::string::npos);
    EXPECT_EQ(tmp.read("spool/004711/20150500/info.xml"), "x");
}

TEST(OvDirs, ZrCreateReportsAFailedMkdir)
{
    ov_test::TempDir tmp;
    // No "spool": the company directory cannot be made.
    ov_test::Stack st;
    // The message gives the path, the failed call and the system error.
    EXPECT_EQ(kelq_ov_zrCreate(tmp.path(), 1, 1, 0, 2015, st.st), 1);
    EXPECT_EQ(st.top_message(), tmp.file("spool/000001") + "; mkdir() (2; No such file or directory)");
    // A file in the company's place.
    fs::create_directories(tmp.file("spool"));
    // A plain file named like the company also makes mkdir fail.
    tmp.write("spool/000002", "");
    EXPECT_EQ(kelq_ov_zrCreate(tmp.path(), 2, 1, 0, 2015, st.st), 1);
    EXPECT_NE(st.top_message().find("mkdir() (20;"), std::string::npos) << st.top();
}

TEST(OvDirs, CountsTakeOnlyDirectoriesOfExactlySixOrEightDigits)
{
    ov_test::TempDir tmp;
    // Only directories named with exactly six digits (companies) or eight digits (periods) count;
    // 5 or 7 digits, or a letter among the digits, do not.
    for (const char *d : {"spool/000123", "spool/004711", "spool/12345", "spool/12345a", "spool/1234567",
                          "spool/004711/20150100", "spool/004711/2015010", "spool/004711/201501000",
                          "spool/004711/2015010x"})
        fs::create_directories(tmp.file(d));
    // Files with valid names are not counted either.
    tmp.write("spool/000999", "");
    tmp.write("spool/004711/20160100", "");
    EXPECT_EQ(kelq_ov_firmaCount(tmp.path()), 2);
    EXPECT_EQ(kelq_ov_zrCount(tmp.path(), 4711), 1);
    EXPECT_EQ(kelq_ov_zrCount(tmp.path(), 815), 0);
    // The company names are returned in this order: 000123, then 004711.
    EXPECT_EQ(kelq_ov_firmaDirs(tmp.path()), (std::vector<std::string>{"000123", "004711"}));
    ov_test::TempDir empty;
    // A data directory without "spool" has no companies.
    EXPECT_EQ(kelq_ov_firmaCount(empty.path()), 0);
}

} // namespace
