// Message entry points answered through the modal hook: the error stack and
// the error report, the boxes' captions, sizes and texts, overlong texts, the
// field error, and the small widget helpers.
#include "base/kel_err.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_group_box.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"
#include "ui/kelq_text_browser.h"
#include "ui/kelq_widget_util.h"

#include <QLineEdit>
#include <QMoveEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one dialog showed when the hook saw it.
struct Seen {
    // Whichever fields the dialog kind does not fill stay empty: stack is filled only from a
    // failure dialog and plain only from a standard box.
    QString caption;
    QString text;
    QSize size;
    std::string stack;
    std::string plain;
};

// Records every dialog and answers with `answer`.
struct Recorder {
    // The hook sorts each dialog by kind, copies what that kind shows into a Seen, and returns the
    // fixed answer as if a button had been pressed.
    explicit Recorder(int answer = 0)
        : hook([this, answer](kelQDialog &d) -> std::optional<int> {
              // The size is read while the hook has the dialog, which is its size as shown.
              Seen s{d.windowTitle(), {}, d.size(), {}, {}};
              if (auto *f = qobject_cast<FailureDialog *>(&d)) {
                  s.text = f->text();
                  s.stack = f->stackField()->joinedText();
              } else if (auto *m = qobject_cast<kelqStdDialog *>(&d)) {
                  s.text = m->text();
                  s.plain = m->browser()->toPlainText().toStdString();
              } else if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
                  s.text = a->text();
              }
              seen.push_back(s);
              return answer;
          })
    {
    }
    std::vector<Seen> seen;
    // The hook is declared after seen, so it is destroyed first and can never push into a
    // destroyed vector.
    kelq_test::ModalHook hook;
};

TEST(Messages, PushedErrorsWaitUntilTheErrorDialogShowsThem)
{
    Recorder rec;
    // Nothing may be pending from earlier tests, or the counts below would be off.
    ASSERT_EQ(kelq_errPending(), 0);
    // A push only queues the entry; nothing is shown until errorDialog runs, which shows the
    // queued stack and empties it.
    kelq_errPush("%s: kel_xml2_parse() fails", "f()[a.cpp#1]");
    EXPECT_EQ(kelq_errPending(), 1);
    EXPECT_TRUE(rec.seen.empty());
    kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", "g()[b.cpp#2]");
    EXPECT_EQ(kelq_errPending(), 0);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].caption, "k.e.l. Ovanta - Fehler (Detail)");
    EXPECT_EQ(rec.seen[0].text, "Ooops! Interner Fehler bei:\ng()[b.cpp#2]");
    // rfind(x, 0) == 0 checks that the text starts with x: the pushed entry reads "location:
    // message".
    EXPECT_EQ(rec.seen[0].stack.rfind("f()[a.cpp#1]: kel_xml2_parse() fails\n", 0), 0u);
}

TEST(Messages, ErrMessageCallbackShowsAndEmptiesTheGivenStack)
{
    Recorder rec;
    kel_el_estack *st = kel_err_new();
    kel_err_push(st, 77, "other cipher");
    // The callback shows the given stack and empties it, but the stack is still the caller's to
    // free. Entries read "text [code]".
    EXPECT_EQ(kelq_errMessageCb("Update", st), 0);
    EXPECT_EQ(st->n, 0);
    kel_err_free(st);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].stack.rfind("other cipher [77]\n", 0), 0u);
}

TEST(Messages, BoxesHaveTheirCaptionsAndFixedSizes)
{
    // Every box receives the answer KELQ_ASK_B2; only the question box returns it.
    Recorder rec(KELQ_ASK_B2);
    kelq_errorBox("e");
    kelq_infoBox("i");
    kelq_warningBox("w");
    EXPECT_EQ(kelq_askBox(nullptr, "&Nein", "&Ja", 2, "q?"), KELQ_ASK_B2);
    ASSERT_EQ(rec.seen.size(), 4u);
    const char *captions[] = {"k.e.l. Ovanta - Fehler", "k.e.l. Ovanta - Info", "k.e.l. Ovanta - Warnung",
                              "k.e.l. Ovanta - Frage"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec.seen[i].caption, captions[i]);
        // The designed sizes scaled to the font; a short text needs no more
        // height, the buttons' texts may take a little more width.
        QWidget probe;
        // The first three boxes are designed at 350 × 230 and the question at 400 × 200, both
        // scaled by the fit helpers against a plain widget.
        const QSize designed = i < 3 ? QSize(kelq_fitX(&probe, 350), kelq_fitY(&probe, 230))
                                     : QSize(kelq_fitX(&probe, 400), kelq_fitY(&probe, 200));
        EXPECT_EQ(rec.seen[i].size.height(), designed.height());
        EXPECT_GE(rec.seen[i].size.width(), designed.width());
        EXPECT_LE(rec.seen[i].size.width(), designed.width() + 20);
    }
}

TEST(Messages, ClosedQuestionCountsAsThirteen)
{
    Recorder rec(0);
    // A hook answer of 0 stands for a box closed without a button, so askAbortChanges returns
    // false for it.
    EXPECT_EQ(kelq_askBox(nullptr, "&Nein", "&Ja", 3, "Wirklich?"), KELQ_ASK_CLOSED);
    EXPECT_FALSE(kelq_askAbortChanges("der Konten "));
    ASSERT_EQ(rec.seen.size(), 2u);
    // The given words, trailing space included, go right before "sind", so "der Konten " yields
    // "Die Änderungen der Konten sind …".
    EXPECT_EQ(rec.seen[1].text, "Die Änderungen der Konten sind noch nicht abgeschlossen.");
}

TEST(Messages, AbortChangesIsTrueForTheThirdButton)
{
    Recorder rec(KELQ_ASK_B3);
    // A null argument inserts nothing, and the third button is the one that confirms the abort.
    EXPECT_TRUE(kelq_askAbortChanges(nullptr));
    EXPECT_EQ(rec.seen.at(0).text, "Die Änderungen sind noch nicht abgeschlossen.");
}

TEST(Messages, PlainTextIsWrappedAsRichTextAndMarkupIsShownAsGiven)
{
    Recorder rec;
    kelq_errorBox("a<br>b");
    kelq_infoBox("<b>fett</b> & mehr");
    kelq_infoBox("%s", "");
    ASSERT_EQ(rec.seen.size(), 3u);
    // The markup is rendered, so "<br>" appears as a line break in the browser's plain text.
    EXPECT_EQ(rec.seen[0].plain, "a\nb");
    // The box text keeps the markup exactly as given; only the rendered plain text loses the tags.
    EXPECT_EQ(rec.seen[1].text, "<b>fett</b> & mehr");
    EXPECT_EQ(rec.seen[1].plain, "fett & mehr");
    EXPECT_EQ(rec.seen[2].plain, "");
}

TEST(Messages, OverlongTextsAreShownWhole)
{
    Recorder rec;
    const std::string big(100000, 'x');
    kelq_errorBox("%s", big.c_str());
    const std::string path = "/" + std::string(5000, 'd') + "/fehler.txt";
    // A null first button leaves a box with only "&OK"; the 5000-character path must still come
    // back whole inside the sentence.
    kelq_askBox(nullptr, nullptr, "&OK", 3, "Datei %s fehlt", path.c_str());
    kelq_errPush("%s", std::string(50000, 's').c_str());
    kelqApp->errorDialog("%s", big.c_str());
    ASSERT_EQ(rec.seen.size(), 3u);
    EXPECT_EQ(rec.seen[0].text.size(), 100000);
    EXPECT_EQ(rec.seen[1].text.toStdString(), "Datei " + path + " fehlt");
    EXPECT_EQ(rec.seen[2].text.size(), 100000);
    // The pushed entry comes first, then three line breaks and an "AppInfo: " part, so nothing is
    // cut from the 50000 characters.
    EXPECT_EQ(rec.seen[2].stack.rfind(std::string(50000, 's') + "\n\n\nAppInfo: ", 0), 0u);
}

// A form with one field directly on it and one inside a group box.
struct MsgFieldForm {
    // The form is shown and active, because the focus checks in the tests need an active window.
    // other serves as the place the focus starts from.
    MsgFieldForm()
    {
        direct = new QLineEdit(&dlg);
        box = new kelQGroupBox(&dlg);
        inBox = new QLineEdit(box);
        other = new QLineEdit(&dlg);
        EXPECT_TRUE(kelq_test::showActive(dlg));
    }
    // dlg is declared first, so it exists before the constructor body creates the fields as its
    // children, and it owns them.
    kelQDialog dlg;
    QLineEdit *direct, *inBox, *other;
    kelQGroupBox *box;
};

// While the box is up the dialog reports a field error and the field's base colour is red in all
// three colour groups. Afterwards the old palette and the flag are restored and the focus moves
// from other to the field.
TEST(FieldError, FieldIsRedWhileTheBoxShowsAndTheFocusReturns)
{
    MsgFieldForm f;
    f.other->setFocus();
    const QPalette before = f.direct->palette();
    bool flagSeen = false;
    std::vector<QColor> bases;
    QString text;
    kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
        flagSeen = f.dlg.fieldError();
        for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            bases.push_back(f.direct->palette().color(g, QPalette::Base));
        text = qobject_cast<kelqStdDialog *>(&d)->text();
        return 0;
    });
    kelq_validateErr(f.direct, "Wert %d zu groß", 7);
    EXPECT_TRUE(flagSeen);
    ASSERT_EQ(bases.size(), 3u);
    for (const QColor &c : bases)
        EXPECT_EQ(c, QColor(255, 0, 0));
    EXPECT_EQ(text, "Wert 7 zu groß");
    EXPECT_EQ(f.direct->palette(), before);
    EXPECT_FALSE(f.dlg.fieldError());
    EXPECT_EQ(QApplication::focusWidget(), f.direct);
}

// The field inside the group box turns red and back the same way, but the focus stays on other.
TEST(FieldError, FieldInsideAGroupBoxKeepsTheFocusWhereItWas)
{
    MsgFieldForm f;
    f.other->setFocus();
    const QPalette before = f.inBox->palette();
    QColor base;
    kelq_test::ModalHook hook([&](kelQDialog &) -> std::optional<int> {
        base = f.inBox->palette().color(QPalette::Active, QPalette::Base);
        return 0;
    });
    kelq_validateErr(f.inBox, "falsch");
    EXPECT_EQ(base, QColor(255, 0, 0));
    EXPECT_EQ(f.inBox->palette(), before);
    EXPECT_EQ(QApplication::focusWidget(), f.other);
}

// With the focus guard on, the field is not focused; it is stored as the field to refocus. The
// guard is switched off again so the dialog is left as it was.
TEST(FieldError, UnderTheFocusGuardTheFieldIsLeftForRefocusing)
{
    MsgFieldForm f;
    f.other->setFocus();
    f.dlg.setFocusChangeGuard(true);
    kelq_test::ModalHook hook([](kelQDialog &) -> std::optional<int> { return 0; });
    kelq_validateErr(f.direct, "falsch");
    EXPECT_EQ(f.dlg.refocusField(), f.direct);
    EXPECT_EQ(QApplication::focusWidget(), f.other);
    f.dlg.setFocusChangeGuard(false);
}

TEST(WidgetHelpers, StatesApplyToEachWidgetAndUnknownOperationsDoNothing)
{
    QWidget top;
    QWidget a(&top), b(&top);
    top.show();
    // A state is applied to each widget in the list.
    kelq_v_setWidgetsState(KELQ_WIDGET_DISABLE, {&a, &b});
    EXPECT_FALSE(a.isEnabled());
    EXPECT_FALSE(b.isEnabled());
    // The null entry ends the list, so b after it is never hidden.
    kelq_v_setWidgetsState(KELQ_WIDGET_HIDE, {&a, nullptr, &b});
    EXPECT_TRUE(a.isHidden());
    EXPECT_FALSE(b.isHidden());
    // An unknown operation such as 7 changes nothing; a stays hidden and disabled.
    kelq_setWidgetState(&a, 7);
    EXPECT_TRUE(a.isHidden());
    EXPECT_FALSE(a.isEnabled());
    kelq_setWidgetState(&a, KELQ_WIDGET_SHOW);
    kelq_setWidgetState(&a, KELQ_WIDGET_ENABLE);
    EXPECT_TRUE(a.isVisible());
    EXPECT_TRUE(a.isEnabled());
}

TEST(WidgetHelpers, CompanionFollowsMovesExceptAFirstMoveFromTheOrigin)
{
    QWidget label;
    label.move(10, 5);
    QMoveEvent fromOrigin(QPoint(100, 50), QPoint(0, 0));
    // The event moves from (0,0) while the label is away from the origin, so the label does not
    // move.
    kelq_followMove(&label, &fromOrigin);
    EXPECT_EQ(label.pos(), QPoint(10, 5));
    QMoveEvent later(QPoint(120, 40), QPoint(100, 50));
    kelq_followMove(&label, &later);
    // A later move of (+20, -10) shifts the label from (10, 5) to (30, -5).
    EXPECT_EQ(label.pos(), QPoint(30, -5));
    label.move(0, 0);
    // With the label itself at the origin, the same event from (0,0) is applied and moves it to
    // (100, 50).
    kelq_followMove(&label, &fromOrigin);
    EXPECT_EQ(label.pos(), QPoint(100, 50));
}

TEST(WidgetHelpers, VerticalPlacementKeepsOffsetsForAnyNumberOfWidgets)
{
    QWidget top;
    std::vector<QWidget *> ws;
    for (int i = 0; i < 200; ++i) {
        ws.push_back(new QWidget(&top));
        ws.back()->move(i, 40 + 3 * i);
    }
    int maxY = 0;
    // The topmost widget is moved to y 10, and the others keep their 3-pixel steps, giving y = 10
    // + 3i with x unchanged. maxY receives the largest resulting y, 10 + 597 = 607.
    kelq_v_setWidgetYPosRelOffset(10, &maxY, ws);
    EXPECT_EQ(ws[0]->pos(), QPoint(0, 10));
    EXPECT_EQ(ws[1]->pos(), QPoint(1, 13));
    EXPECT_EQ(ws[199]->pos(), QPoint(199, 10 + 597));
    EXPECT_EQ(maxY, 607);
    // The list order does not matter: ws[0] is the higher widget, so it takes y 5 and ws[1] keeps
    // its 3-pixel gap. A null maxY is accepted.
    kelq_v_setWidgetYPosRelOffset(5, nullptr, {ws[1], ws[0]});
    EXPECT_EQ(ws[0]->pos(), QPoint(0, 5));
    EXPECT_EQ(ws[1]->pos(), QPoint(1, 8));
    // An empty list moves nothing and sets maxY to -1.
    kelq_v_setWidgetYPosRelOffset(10, &maxY, {});
    EXPECT_EQ(maxY, -1);
}

} // namespace
