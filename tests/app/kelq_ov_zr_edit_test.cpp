// The period-edit form: what it shows, which periods it accepts, refuses or
// asks about, and how Return and full fields walk through it.
#include "app/kelq_ov_zr_edit.h"

#include "app/kelq_ov_zr_check.h"
#include "base/kel_time.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_form_testutil.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ov_test::FormBoxes;
using ov_test::Window;

// 15 June 2016, 12:00 local time: the current year is 2016.
kel_time_t zrEditInJune2016() { return 1466006400; }

// Each test runs with the clock fixed in June 2016, so the year check has a known current year:
// 2016 is accepted and 2017 is refused. The Window supplies the parent widget for each form.
class ZREditTest : public ::testing::Test {
protected:
    // Without the fixed clock, the 2016 and 2017 cases would depend on the real date.
    void SetUp() override { kel_time_set_clock(zrEditInJune2016); }
    // Clears the clock set in SetUp so it does not carry into later tests.
    void TearDown() override { kel_time_set_clock(nullptr); }
    Window w;
};

TEST_F(ZREditTest, ShowsThePeriodWithLeadingZerosAndZeroAsEmpty)
{
    // The constructor takes the year before the months. Passing (2015, 1, 3) shows von "01", bis
    // "03" and jahr "2015".
    kelqOVZREdit a(&*w, 4711, 2015, 1, 3);
    ASSERT_TRUE(a.isOk());
    EXPECT_EQ(a.windowTitle(), "k.e.l. Ovanta - Buchungszeitraum ändern");
    EXPECT_EQ(a.parent(), &*w);
    EXPECT_EQ(a.vonField()->fieldVal(), "01");
    EXPECT_EQ(a.bisField()->fieldVal(), "03");
    EXPECT_EQ(a.jahrField()->fieldVal(), "2015");
    EXPECT_EQ(a.vonField()->fieldType(), KELQ_FT_UINT);
    EXPECT_EQ(a.bisField()->maxLength(), 2);
    EXPECT_EQ(a.jahrField()->fieldType(), KELQ_FT_TEXT);
    EXPECT_EQ(a.jahrField()->maxLength(), 4);

    // Here year 0, von 5 and bis 0 give "05", "" and "". Only a zero month or year is shown empty;
    // any other month gets a leading zero.
    kelqOVZREdit b(&*w, 4711, 0, 5, 0);
    EXPECT_EQ(b.vonField()->fieldVal(), "05");
    EXPECT_EQ(b.bisField()->fieldVal(), "");
    EXPECT_EQ(b.jahrField()->fieldVal(), "");
}

// Each row fills the three fields, answers any box with `answer`, and checks whether the form is
// accepted and which texts were shown. Field errors carry the field's name, and questions start
// with "? ".
TEST_F(ZREditTest, AcceptsRefusesOrAsksByTheRules)
{
    struct Case {
        const char *von, *bis, *jahr;
        int answer;
        bool accepted;
        std::vector<std::string> shown;
    };
    const std::string empty = "Das Feld darf nicht leer sein";
    // The edit form's question ends in "ändern", where the new-period form uses "anlegen".
    const std::string ask25 = "? Der Zeitraum 25/2015 !!!\nWollen Sie wirklich so ändern?";
    // The rows cover several rules. All fields empty reports only von. The year must be 1970 up to
    // the current year and numeric. Von 00 is refused. For two months, only 01-03, 04-06, 07-09,
    // 10-12, 01-12 and equal months pass; other ranges such as 01-06 are refused on the jahr
    // field. Von 13 and 19 pass without a question. Von 25 asks, and is accepted only when the
    // answer is KELQ_ASK_B3.
    const Case cases[] = {
        {"", "", "", KELQ_ASK_B2, false, {"von: " + empty}},
        {"01", "03", "", KELQ_ASK_B2, false, {"jahr: " + empty}},
        {"01", "03", "1969", KELQ_ASK_B2, false, {"jahr: Ungültiges Buchungsjahr"}},
        {"01", "03", "1970", KELQ_ASK_B2, true, {}},
        {"01", "03", "2016", KELQ_ASK_B2, true, {}},
        {"01", "03", "2017", KELQ_ASK_B2, false, {"jahr: Ungültiges Buchungsjahr"}},
        {"01", "03", "ab", KELQ_ASK_B2, false, {"jahr: Ungültiges Buchungsjahr"}},
        {"00", "", "2015", KELQ_ASK_B2, false, {"von: Ungültiger Buchungszeitraum"}},
        {"00", "03", "2015", KELQ_ASK_B2, false, {"von: Ungültiger Buchungszeitraum"}},
        {"04", "06", "2015", KELQ_ASK_B2, true, {}},
        {"07", "09", "2015", KELQ_ASK_B2, true, {}},
        {"10", "12", "2015", KELQ_ASK_B2, true, {}},
        {"01", "12", "2015", KELQ_ASK_B2, true, {}},
        {"01", "06", "2015", KELQ_ASK_B2, false, {"jahr: Ungültiger Buchungszeitraum"}},
        {"02", "04", "2015", KELQ_ASK_B2, false, {"jahr: Ungültiger Buchungszeitraum"}},
        {"03", "01", "2015", KELQ_ASK_B2, false, {"jahr: Ungültiger Buchungszeitraum"}},
        {"05", "05", "2015", KELQ_ASK_B2, true, {}},
        {"13", "", "2015", KELQ_ASK_B2, true, {}},
        {"19", "", "2015", KELQ_ASK_B2, true, {}},
        {"25", "", "2015", KELQ_ASK_B2, false, {ask25}},
        {"25", "", "2015", KELQ_ASK_CLOSED, false, {ask25}},
        {"25", "", "2015", KELQ_ASK_B3, true, {ask25}},
        {"25", "25", "2015", KELQ_ASK_B3, true, {ask25}},
    };
    // Each row gets a fresh form built with zeros, so no value from an earlier row is left in a
    // field.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.von) + "|" + c.bis + "|" + c.jahr + " answer " + std::to_string(c.answer));
        kelqOVZREdit form(&*w, 4711, 0, 0, 0);
        form.vonField()->setFieldVal(c.von);
        form.bisField()->setFieldVal(c.bis);
        form.jahrField()->setFieldVal(c.jahr);
        FormBoxes boxes(&form, c.answer);
        // checkValues runs the checks without showing the form. result() is QDialog::Accepted only
        // when every check passed and any question was answered with KELQ_ASK_B3.
        form.checkValues();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(boxes.texts, c.shown);
    }
}

// Two digits fill a month field, and focus moves on by itself. The year field takes four
// characters, so "20" leaves focus there until Return moves it to OK. The year is not checked on
// the way.
TEST_F(ZREditTest, FullFieldsAndReturnWalkToOk)
{
    kelqOVZREdit form(&*w, 4711, 0, 0, 0);
    // Focus moves are seen through QApplication::focusWidget() only while the form is shown and
    // active.
    ASSERT_TRUE(kelq_test::showActive(form));
    form.vonField()->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "04");
    EXPECT_EQ(QApplication::focusWidget(), form.bisField());
    QTest::keyClicks(QApplication::focusWidget(), "06");
    EXPECT_EQ(QApplication::focusWidget(), form.jahrField());
    QTest::keyClicks(QApplication::focusWidget(), "20");
    kelq_test::pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.okButton());
    EXPECT_EQ(form.vonField()->fieldVal(), "04");
    EXPECT_EQ(form.jahrField()->fieldVal(), "20");
    // Hides the form so it is not left shown when the test ends.
    form.hide();
}

// For two different months the question names both as "12-03/2015"; equal months give a single
// "25". kelq_ovReadInt caps overflow at INT_MAX and stops reading at the first non-digit, so
// "12ab" reads 12.
TEST(ZRCheck, TwoMonthQuestionNamesBothMonths)
{
    EXPECT_EQ(kelq_ovZRQuestion(12, 3, 2015, "anlegen"), "Der Zeitraum 12-03/2015 !!!\nWollen Sie wirklich so anlegen?");
    EXPECT_EQ(kelq_ovZRQuestion(25, 25, 2015, "anlegen"), "Der Zeitraum 25/2015 !!!\nWollen Sie wirklich so anlegen?");
    EXPECT_EQ(kelq_ovReadInt("99999999999"), INT_MAX);
    EXPECT_EQ(kelq_ovReadInt("12ab"), 12);
}

} // namespace
