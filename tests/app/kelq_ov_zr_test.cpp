// The new-period dialog, the period it proposes, and a new period directory
// built aside and renamed into place.
#include "app/kelq_ov_zr.h"

#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_zr_suggest.h"
#include "base/kel_time.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_form_testutil.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/temp_dir.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::FormBoxes;
using ov_test::Window;

// 15 June 2016, 12:00 local time: the current year is 2016.
kel_time_t zrClockInJune2016() { return 1466006400; }

TEST(ZRSuggestion, FollowsTheCurrentPeriod)
{
    struct Case {
        int von, bis, jahr;
        kelqOVZRSuggestion want;
    } cases[] = {
        {1, 0, 2015, {2, 0, 2015}},   {11, 0, 2015, {12, 0, 2015}}, {12, 0, 2015, {1, 0, 2016}},
        {1, 12, 2015, {1, 12, 2016}}, {1, 6, 2015, {7, 12, 2015}},  {7, 12, 2015, {1, 6, 2016}},
        {1, 3, 2015, {4, 6, 2015}},   {4, 6, 2015, {7, 9, 2015}},   {7, 9, 2015, {10, 12, 2015}},
        {10, 12, 2015, {1, 3, 2016}},
        // Other ranges: the last month is left to the user.
        {2, 4, 2015, {5, 0, 2015}},   {3, 12, 2015, {1, 0, 2016}},  {5, 5, 2015, {6, 0, 2015}},
        {12, 12, 2015, {1, 0, 2016}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.von) + "-" + std::to_string(c.bis) + "/" + std::to_string(c.jahr));
        const kelqOVZRSuggestion s = kelq_ovSuggestZR(c.von, c.bis, c.jahr);
        EXPECT_EQ(s.von, c.want.von);
        EXPECT_EQ(s.bis, c.want.bis);
        EXPECT_EQ(s.jahr, c.want.jahr);
    }
}

class ZRFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kel_time_set_clock(zrClockInJune2016);
        fs::create_directories(tmp.file("spool/004711/20150300"));
        fs::create_directories(tmp.file("spool/004711/20150406"));
    }
    void TearDown() override { kel_time_set_clock(nullptr); }
    ov_test::TempDir tmp;
    Window w{tmp.path()};
};

TEST_F(ZRFormTest, ShowsTheProposalWithLeadingZerosAndZeroAsEmpty)
{
    kelqOVZR a(&*w, 4711, 2015, 1, 3);
    ASSERT_TRUE(a.isOk());
    EXPECT_EQ(a.windowTitle(), "k.e.l. Ovanta - Buchungszeitraum");
    EXPECT_EQ(a.parent(), &*w);
    EXPECT_TRUE(a.isModal());
    EXPECT_EQ(a.vonField()->fieldVal(), "01");
    EXPECT_EQ(a.bisField()->fieldVal(), "03");
    EXPECT_EQ(a.jahrField()->fieldVal(), "2015");
    EXPECT_EQ(a.vonField()->fieldType(), KELQ_FT_UINT);
    EXPECT_EQ(a.bisField()->fieldType(), KELQ_FT_UINT);
    EXPECT_EQ(a.jahrField()->fieldType(), KELQ_FT_TEXT);
    EXPECT_EQ(a.vonField()->maxLength(), 2);
    EXPECT_EQ(a.jahrField()->maxLength(), 4);

    kelqOVZR b(&*w, 4711, 0, 0, 0);
    EXPECT_EQ(b.vonField()->fieldVal(), "");
    EXPECT_EQ(b.bisField()->fieldVal(), "");
    EXPECT_EQ(b.jahrField()->fieldVal(), "");
}

TEST_F(ZRFormTest, AcceptsRefusesOrAsksByTheRules)
{
    struct Case {
        const char *von, *bis, *jahr;
        int answer;
        bool accepted;
        std::vector<std::string> shown;
    };
    const std::string empty = "Das Feld darf nicht leer sein";
    const std::string ask25 = "? Der Zeitraum 25/2015 !!!\nWollen Sie wirklich so anlegen?";
    const Case cases[] = {
        {"", "", "", KELQ_ASK_B2, false, {"von: " + empty}},
        {"01", "", "", KELQ_ASK_B2, false, {"jahr: " + empty}},
        {"01", "", "1969", KELQ_ASK_B2, false, {"jahr: Ungültiges Buchungsjahr"}},
        {"01", "", "2017", KELQ_ASK_B2, false, {"jahr: Ungültiges Buchungsjahr"}},
        {"01", "", "ab", KELQ_ASK_B2, false, {"jahr: Ungültiges Buchungsjahr"}},
        {"00", "", "2015", KELQ_ASK_B2, false, {"von: Ungültiger Buchungszeitraum"}},
        {"01", "06", "2015", KELQ_ASK_B2, false, {"jahr: Ungültiger Buchungszeitraum"}},
        {"02", "04", "2015", KELQ_ASK_B2, false, {"jahr: Ungültiger Buchungszeitraum"}},
        {"01", "03", "2015", KELQ_ASK_B2, true, {}},
        {"01", "", "2016", KELQ_ASK_B2, true, {}},
        {"05", "05", "2015", KELQ_ASK_B2, true, {}},
        {"13", "", "2015", KELQ_ASK_B2, true, {}},
        {"25", "", "2015", KELQ_ASK_B2, false, {ask25}},
        {"25", "", "2015", KELQ_ASK_B3, true, {ask25}},
        // Existing periods, one-month (also typed as m-m) and several months.
        {"03", "", "2015", KELQ_ASK_B3, false, {"Zeitraum 03/2015 ist schon vorhanden!"}},
        {"03", "03", "2015", KELQ_ASK_B3, false, {"Zeitraum 03/2015 ist schon vorhanden!"}},
        {"04", "06", "2015", KELQ_ASK_B3, false, {"Zeitraum 04-06/2015 ist schon vorhanden!"}},
        // Another company's periods do not count.
        {"04", "06", "2016", KELQ_ASK_B3, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.von) + "|" + c.bis + "|" + c.jahr + " answer " + std::to_string(c.answer));
        kelqOVZR form(&*w, 4711, 0, 0, 0);
        form.vonField()->setFieldVal(c.von);
        form.bisField()->setFieldVal(c.bis);
        form.jahrField()->setFieldVal(c.jahr);
        FormBoxes boxes(&form, c.answer);
        form.checkValues();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(boxes.texts, c.shown);
    }
    kelqOVZR other(&*w, 815, 0, 0, 0);
    other.vonField()->setFieldVal("03");
    other.jahrField()->setFieldVal("2015");
    FormBoxes boxes(&other);
    other.checkValues();
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(ZRFormTest, ReturnAndFullFieldsWalkToTheYearAndStayThere)
{
    kelqOVZR form(&*w, 4711, 0, 0, 0);
    ASSERT_TRUE(kelq_test::showActive(form));
    form.vonField()->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "04");
    EXPECT_EQ(QApplication::focusWidget(), form.bisField());
    // A typist from paper ends every field with Return: the one after a
    // full field's own move ends that field and moves nothing.
    kelq_test::pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.bisField());
    QTest::keyClicks(QApplication::focusWidget(), "06");
    EXPECT_EQ(QApplication::focusWidget(), form.jahrField());
    kelq_test::pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.jahrField());
    QTest::keyClicks(QApplication::focusWidget(), "2015");
    EXPECT_EQ(QApplication::focusWidget(), form.jahrField());
    kelq_test::pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.jahrField());
    // Return presses no button.
    EXPECT_EQ(form.result(), 0);
    EXPECT_TRUE(form.isVisible());
    form.hide();
}

// ---- a period built aside ----

class ZRBuildTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(tmp.file("spool")); }
    ov_test::TempDir tmp;
    ov_test::Stack st;
};

TEST_F(ZRBuildTest, FilesGoAsideAndTheCommitRenamesThemIntoPlace)
{
    kelqOVZRBuild b(tmp.path(), 4711, 1, 3, 2015);
    ASSERT_EQ(b.create(st.st), 0) << st.text();
    EXPECT_EQ(b.dir().rfind(tmp.file("spool/004711/.new-20150103-"), 0), 0u) << b.dir();
    EXPECT_EQ(b.target(), tmp.file("spool/004711/20150103"));
    EXPECT_TRUE(b.createdFirmaDir());
    // Not yet a period for any reader.
    EXPECT_EQ(kelq_ov_zrCount(tmp.path(), 4711), 0);
    tmp.write(b.dir().substr(tmp.path().size() + 1) + "/info.xml", "i");
    ASSERT_EQ(b.commit(st.st), 0) << st.text();
    b.keep();
    EXPECT_EQ(tmp.read("spool/004711/20150103/info.xml"), "i");
    EXPECT_FALSE(fs::exists(b.dir()));
    EXPECT_EQ(st.size(), 0);
}

TEST_F(ZRBuildTest, AnUnkeptBuildIsRemovedWithTheCompanyDirectoryItMade)
{
    {
        kelqOVZRBuild b(tmp.path(), 4711, 1, 3, 2015);
        ASSERT_EQ(b.create(st.st), 0);
        tmp.write(b.dir().substr(tmp.path().size() + 1) + "/info.xml", "i");
    }
    EXPECT_FALSE(fs::exists(tmp.file("spool/004711")));
    {
        // Even after the commit; a company directory that was there stays.
        fs::create_directories(tmp.file("spool/000815/20140100"));
        kelqOVZRBuild b(tmp.path(), 815, 1, 3, 2015);
        ASSERT_EQ(b.create(st.st), 0);
        EXPECT_FALSE(b.createdFirmaDir());
        ASSERT_EQ(b.commit(st.st), 0);
    }
    EXPECT_FALSE(fs::exists(tmp.file("spool/000815/20150103")));
    EXPECT_TRUE(fs::exists(tmp.file("spool/000815/20140100")));
}

// What a build takes back is what it made, never a folder by its name:
// the user's files put into the committed period stay, and so does a
// folder at an old staging name.
TEST_F(ZRBuildTest, TakingBackSparesWhatTheBuildDidNotMake)
{
    tmp.write("spool/004711/.new-20150100/konten.xml", "old");
    {
        kelqOVZRBuild b(tmp.path(), 4711, 1, 1, 2015);
        ASSERT_EQ(b.create(st.st), 0) << st.text();
        EXPECT_TRUE(fs::is_empty(b.dir()));
        tmp.write(b.dir().substr(tmp.path().size() + 1) + "/info.xml", "i");
        ASSERT_EQ(b.commit(st.st), 0) << st.text();
        tmp.write("spool/004711/20150100/notiz.txt", "mine");
    }
    EXPECT_EQ(tmp.read("spool/004711/.new-20150100/konten.xml"), "old");
    EXPECT_EQ(tmp.read("spool/004711/20150100/notiz.txt"), "mine");
    EXPECT_FALSE(fs::exists(tmp.file("spool/004711/20150100/info.xml")));
}

TEST_F(ZRBuildTest, AnExistingPeriodIsNeverReplaced)
{
    // Before the files are written.
    fs::create_directories(tmp.file("spool/004711/20150103"));
    {
        kelqOVZRBuild b(tmp.path(), 4711, 1, 3, 2015);
        EXPECT_EQ(b.create(st.st), 1);
        EXPECT_EQ(st.top_message(), "Das Verzeichnis " + b.target() + " existiert bereits!");
        EXPECT_NE(st.top().find("kelqOV:zrCreate()["), std::string::npos);
        EXPECT_FALSE(fs::exists(b.dir()));
    }
    EXPECT_TRUE(fs::is_directory(tmp.file("spool/004711/20150103")));
    kel_err_clear(st.st);

    // And at the rename, even when the period that appeared is empty.
    kelqOVZRBuild b(tmp.path(), 4711, 4, 6, 2015);
    ASSERT_EQ(b.create(st.st), 0);
    tmp.write(b.dir().substr(tmp.path().size() + 1) + "/info.xml", "new");
    fs::create_directories(b.target());
    EXPECT_EQ(b.commit(st.st), 1);
    EXPECT_EQ(st.top_message(), "Das Verzeichnis " + b.target() + " existiert bereits!");
    EXPECT_TRUE(fs::is_empty(b.target()));
    b.abort();
    EXPECT_FALSE(fs::exists(b.dir()));
    EXPECT_TRUE(fs::is_directory(b.target()));
}

TEST_F(ZRBuildTest, AFailedRenameNamesTheSystemError)
{
    kelqOVZRBuild b(tmp.path(), 4711, 4, 6, 2015);
    ASSERT_EQ(b.create(st.st), 0);
    fs::remove(b.dir()); // nothing to rename any more
    EXPECT_EQ(b.commit(st.st), 1);
    errno = ENOENT;
    EXPECT_TRUE(st.has(b.dir() + "; " + b.target() + "; " + kel_errno_text("rename()"))) << st.text();
    EXPECT_EQ(st.top_message(), b.target() + "; kelq_ov_renameNoReplace() fails");
}

// A rename whose folder could not be synced is not done: the period is not
// in place (a power cut could take its name back after the keyring named
// it), it is back under its hidden name, and taking the build back removes
// it. The same holds for every folder renamed this way.
TEST_F(ZRBuildTest, ARenameWhoseFolderSyncFailsIsTakenBack)
{
    kelqOVZRBuild b(tmp.path(), 4711, 4, 6, 2015);
    ASSERT_EQ(b.create(st.st), 0);
    tmp.write(b.dir().substr(tmp.path().size() + 1) + "/info.xml", "new");
    {
        ov_test::IoFault fault("fsync-dir");
        EXPECT_EQ(b.commit(st.st), 1);
    }
    EXPECT_TRUE(st.has(tmp.file("spool/004711") + "; fsync() (5; ")) << st.text();
    EXPECT_FALSE(fs::exists(b.target()));
    EXPECT_EQ(tmp.read(b.dir().substr(tmp.path().size() + 1) + "/info.xml"), "new");
    b.abort();
    EXPECT_FALSE(fs::exists(tmp.file("spool/004711")));
}

} // namespace
