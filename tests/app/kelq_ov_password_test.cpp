// The password prompt and the password change: what they accept, what they
// refuse with which message, and what the fields let through.
#include "app/kelq_ov_password.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "kelq_ov_fakes.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ov_test::Window;

// Answers boxes (recording their texts) and questions with a fixed button.
struct PasswordBoxes {
    // The hook records each message box's text and answers it with 0. Each question is recorded
    // with a "? " prefix and answered with `answer`, so expected lists can tell questions from
    // boxes. Any other dialog gets 0 unrecorded.
    explicit PasswordBoxes(int answer = KELQ_ASK_B1)
        : hook([this, answer](kelQDialog &d) -> std::optional<int> {
              if (auto *b = qobject_cast<kelqStdDialog *>(&d)) {
                  texts.push_back(b->text().toStdString());
                  return 0;
              }
              if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
                  texts.push_back("? " + a->text().toStdString());
                  return answer;
              }
              return 0;
          })
    {
    }
    std::vector<std::string> texts;
    // Declared after `texts`, so the vector already exists when the hook that writes to it is
    // built.
    kelq_test::ModalHook hook;
};

TEST(PasswordPrompt, IsBuiltAsTheFormAsks)
{
    Window w;
    kelqOVPassword p(&*w);
    ASSERT_TRUE(p.isOk());
    EXPECT_EQ(p.windowTitle(), "k.e.l. Ovanta - Kennwort");
    EXPECT_EQ(p.parent(), &*w);
    EXPECT_EQ(p.field()->echoMode(), QLineEdit::Password);
    // The limit of 15 is checked here, but the next test shows a longer entry is kept, not cut.
    EXPECT_EQ(p.field()->maxLength(), 15);
    EXPECT_EQ(p.field()->fieldType(), 4);
    EXPECT_NE(kelq_test::buttonByText(p, "OK"), nullptr);
    EXPECT_NE(kelq_test::buttonByText(p, "Abbrechen"), nullptr);
}

// Types 24 characters: "äÖß", "Ł" and twenty 'a'. Ł is outside Latin-1 and is dropped, so the
// field keeps 23 characters, more than the maximum of 15.
TEST(PasswordPrompt, APasswordTooLongIsRefusedWholeAndOnlyLatin1IsTaken)
{
    Window w;
    // A password cut to fifteen would be another password than the one
    // the user typed: it is kept as typed and refused whole.
    PasswordBoxes boxes;
    kelqOVPassword p(&*w);
    ASSERT_TRUE(kelq_test::showActive(p));
    p.field()->setFocus();
    const QString typed = QString::fromUtf8("äÖß\u0141") + QString(20, QLatin1Char('a'));
    for (QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, p.field(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    EXPECT_EQ(p.field()->fieldVal(), QString::fromUtf8("äÖß") + QString(20, QLatin1Char('a')));
    // Typing alone shows nothing; the refusal comes only when Return is pressed.
    EXPECT_TRUE(boxes.texts.empty());
    kelq_test::pressKey(Qt::Key_Return);
    EXPECT_NE(p.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Exactly one box is expected, and it must say "zu lang".
    EXPECT_NE(boxes.texts[0].find("zu lang"), std::string::npos) << boxes.texts[0];
    p.hide();
}

TEST(PasswordPrompt, AcceptsOnlyAPasswordThatOpensTheUserFile)
{
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data(tmp.path());
    data.user("Grüße");
    Window w(tmp.path());
    PasswordBoxes boxes;
    kelqOVPassword p(&*w);
    struct Case {
        const char *typed;
        bool accepted;
        const char *password;
    } cases[] = {{"", false, "xj"}, {"grüße", false, "grüße"}, {"Grüße", true, "Grüße"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.texts.clear();
        // Resets the result so an acceptance in one case cannot carry into the next.
        p.setResult(0);
        p.field()->setText(QString::fromUtf8(c.typed));
        // Calls the accept slot directly; the dialog is never shown in this test.
        p.kennwortAccepted();
        EXPECT_EQ(p.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(p.password(), c.password);
        EXPECT_EQ(boxes.texts, c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"Falsches Kennwort"});
        // A refusal leaves the typed text in the field.
        EXPECT_EQ(p.field()->fieldVal(), QString::fromUtf8(c.typed)); // the entry stays
    }
}

TEST(PasswordChange, ChecksInOrderAndAcceptsTheNewPassword)
{
    struct Case {
        const char *what;
        const char *current, *oldPw, *newPw, *confirm;
        int answer;
        bool accepted;
        const char *result;
        std::vector<std::string> shown;
        const char *field; // the field that has the focus afterwards, "" none checked
    } cases[] = {
        {"protection off: empty old password", "xj", "", "neu", "neu", KELQ_ASK_B1, true, "neu", {}, ""},
        {"protection off: xj typed", "xj", "xj", "neu", "neu", KELQ_ASK_B1, true, "neu", {}, ""},
        {"protection off, all empty: no question", "xj", "", "", "", KELQ_ASK_B1, true, "xj", {}, ""},
        {"wrong old password", "geheim", "falsch", "neu", "neu", KELQ_ASK_B1, false, "",
         {"Altes Kennwort ist falsch"}, "alt"},
        {"empty old password while protected", "geheim", "", "neu", "neu", KELQ_ASK_B1, false, "",
         {"Altes Kennwort ist falsch"}, "alt"},
        {"confirmation differs in case", "geheim", "geheim", "neu", "Neu", KELQ_ASK_B1, false, "",
         {"Neues Kennwort und Kennwortbestätigung sind nicht identisch"}, "bestaetigung"},
        {"switch off, answered Deaktivieren", "geheim", "geheim", "", "", KELQ_ASK_B2, true, "xj",
         {"? Wollen Sie den Kennwortschutz wirklich deaktivieren?"}, ""},
        {"switch off, answered Nein", "geheim", "geheim", "", "", KELQ_ASK_B1, false, "",
         {"? Wollen Sie den Kennwortschutz wirklich deaktivieren?", "Geben Sie bitte das Kennwort ein"}, "neu"},
        {"switch off, box closed", "geheim", "geheim", "", "", KELQ_ASK_CLOSED, false, "",
         {"? Wollen Sie den Kennwortschutz wirklich deaktivieren?", "Geben Sie bitte das Kennwort ein"}, "neu"},
        {"new password", "geheim", "geheim", "anders", "anders", KELQ_ASK_B1, true, "anders", {}, ""},
    };
    // Checks run in order: old password, then confirmation, then the switch-off question. With
    // "xj" as current password, either "" or "xj" is taken as the old one. Declining the question
    // (B1 or closed) adds a box and puts the focus on "neu".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        // Sets the current password before the dialog is constructed.
        w->state().setPassword(c.current);
        kelqOVChangePswd d(&*w);
        ASSERT_TRUE(d.isOk());
        ASSERT_TRUE(kelq_test::showActive(d));
        // Built after showActive, so only messages from the check itself are recorded.
        PasswordBoxes boxes(c.answer);
        d.oldField()->setText(c.oldPw);
        d.newField()->setText(c.newPw);
        d.confirmField()->setText(c.confirm);
        d.kennwort_accepted();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(d.newPassword(), c.result);
        EXPECT_EQ(boxes.texts, c.shown);
        // An empty `field` means the focus is not checked.
        if (*c.field) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            // Compared by object name: "alt", "neu" or "bestaetigung".
            EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.field);
        }
        d.hide();
    }
}

// Return does not accept the dialog from a field. It moves the focus from old to new to
// confirmation, then to the OK button.
TEST(PasswordChange, ReturnMovesThroughTheFieldsToOk)
{
    Window w;
    kelqOVChangePswd d(&*w);
    EXPECT_EQ(d.windowTitle(), "k.e.l. Ovanta - Kennwort ändern");
    ASSERT_TRUE(kelq_test::showActive(d));
    // init() puts the focus on the old-password field.
    d.init();
    EXPECT_EQ(QApplication::focusWidget(), d.oldField());
    for (QWidget *next : {static_cast<QWidget *>(d.newField()), static_cast<QWidget *>(d.confirmField()),
                          static_cast<QWidget *>(d.okButton())}) {
        // Each key goes to whatever has the focus now, so every step depends on the one before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    d.hide();
}

} // namespace
