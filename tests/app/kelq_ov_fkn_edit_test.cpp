// The customer-number form: the old number with leading zeros, refusal of an
// empty or taken number (directory or keyring entry, by numeric value) and the
// walk of a full field to "OK".
#include "app/kelq_ov_fkn_edit.h"

#include "app/kelq_ov_state.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_form_testutil.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ov_test::FormBoxes;
using ov_test::Window;

TEST(FKNEdit, ShowsTheOldNumberWithLeadingZeros)
{
    Window w;
    struct Case {
        int fkn;
        const char *shown;
    } const cases[] = {{4711, "004711"}, {123456, "123456"}, {0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fkn);
        kelqOVFKNEdit form(&*w, c.fkn);
        ASSERT_TRUE(form.isOk());
        EXPECT_EQ(form.windowTitle(), "k.e.l. Ovanta - FKN ändern");
        EXPECT_EQ(form.parent(), &*w);
        EXPECT_EQ(form.oldField()->fieldVal(), c.shown);
        EXPECT_TRUE(form.oldField()->isReadOnly());
        EXPECT_EQ(form.newField()->fieldVal(), "");
        EXPECT_EQ(form.newField()->fieldType(), KELQ_FT_UINT);
        EXPECT_EQ(form.newField()->maxLength(), 6);
    }
}

TEST(FKNEdit, RefusesEmptyAndTakenNumbers)
{
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data(tmp.path());
    data.company(123);
    std::filesystem::create_directories(data.companyDir(123));
    data.keyringEntry("4711"); // a company known only to the keyring, unpadded
    std::filesystem::create_directories(data.companyDir(555)); // a directory without entry
    data.user();
    Window w(tmp.path());
    ASSERT_EQ(w->state().readUser("xj"), 0);
    ASSERT_EQ(w->state().openKeyring(), 0);

    const std::string taken = "fkn_neu: FKN ist bereits vorhanden";
    struct Case {
        const char *typed;
        bool accepted;
        std::vector<std::string> shown;
    } const cases[] = {
        {"", false, {"fkn_neu: Das Feld darf nicht leer sein"}},
        {"123", false, {taken}},
        {"000123", false, {taken}},
        {"555", false, {taken}},
        {"4711", false, {taken}},
        {"004711", false, {taken}},
        {"888", true, {}},
        {"000000", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        kelqOVFKNEdit form(&*w, 123);
        form.newField()->setFieldVal(c.typed);
        FormBoxes boxes(&form);
        form.checkValues();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(boxes.texts, c.shown);
    }
}

// A full number keeps the focus, so that a key typed on presses no "OK";
// Return moves on to it.
TEST(FKNEdit, SixDigitsKeepTheFocusAndReturnMovesToOk)
{
    Window w;
    kelqOVFKNEdit form(&*w, 4711);
    ASSERT_TRUE(kelq_test::showActive(form));
    form.newField()->setFocus();
    QTest::keyClicks(form.newField(), "00481");
    EXPECT_EQ(QApplication::focusWidget(), form.newField());
    QTest::keyClicks(form.newField(), "5");
    EXPECT_EQ(QApplication::focusWidget(), form.newField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.newField()->fieldVal(), "004815");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.okButton());
    form.hide();
}

} // namespace
