// The question box in a real modal loop: layout and focus, the results of
// clicks, keys and closing, disabled buttons, letters with Alt and arrow
// keys, each given once the user has shown the box's guard they see it (a
// click into the box).
#include "support/kelq_gui_harness.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <functional>

namespace {

using kelq_test::pressKey;

// The user's keys reach a box once they have clicked into it: the action
// runs on the next box then.
void onNextModal(std::function<void(QDialog &)> action)
{
    kelq_test::onNextModal([action](QDialog &d) {
        kelq_test::BoxWatch::afterGuard(d, [action](QDialog &box) {
            QTest::mouseClick(box.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
            action(box);
        });
    });
}

// Asks (none, "Neuer Versuch", "Abbruch") with default 2 and lets `act` work
// on the shown box. Returns kelq_askBox's result.
int askRetry(std::function<void(kelqAskDialog &)> act)
{
    onNextModal([act](QDialog &d) { act(*qobject_cast<kelqAskDialog *>(&d)); });
    return kelq_askBox(nullptr, "Neuer Versuch", "Abbruch", 2, "Datei %s ist gesperrt", "konten.xml");
}

TEST(AskBox, TwoButtonsRightAlignedWithTheFocusOnTheDefault)
{
    bool checked = false;
    int r = askRetry([&](kelqAskDialog &d) {
        EXPECT_EQ(d.button(1), nullptr);
        ASSERT_NE(d.button(2), nullptr);
        ASSERT_NE(d.button(3), nullptr);
        // Designed at x 140 and 270, 120 x 30, scaled to the font, in one
        // row below the text.
        EXPECT_EQ(d.button(2)->x(), kelq_fitX(&d, 140));
        EXPECT_EQ(d.button(3)->x(), kelq_fitX(&d, 270));
        EXPECT_EQ(d.button(2)->size(), kelq_fitRect(&d, QRect(0, 0, 120, 30)).size());
        EXPECT_EQ(d.button(2)->y(), d.button(3)->y());
        EXPECT_GT(d.button(2)->y(), d.textLabel()->geometry().bottom());
        EXPECT_EQ(d.button(2)->text(), "&Neuer Versuch");
        EXPECT_EQ(QApplication::focusWidget(), d.button(2));
        EXPECT_EQ(d.textLabel()->text(), "Datei konten.xml ist gesperrt");
        EXPECT_EQ(d.windowTitle(), "k.e.l. Ovanta - Frage");
        checked = true;
        d.done(KELQ_ASK_B2);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(r, KELQ_ASK_B2);
}

TEST(AskBox, ClicksKeysAndClosingGiveTheirResults)
{
    struct Case {
        const char *what;
        std::function<void(kelqAskDialog &)> act;
        int result;
    } cases[] = {
        {"click second", [](kelqAskDialog &d) { kelq_test::clickButton(d, "&Neuer Versuch"); }, 11},
        {"click third", [](kelqAskDialog &d) { kelq_test::clickButton(d, "&Abbruch"); }, 12},
        {"return on focus", [](kelqAskDialog &) { pressKey(Qt::Key_Return); }, 11},
        {"F12", [](kelqAskDialog &) { pressKey(Qt::Key_F12); }, 13},
        {"close", [](kelqAskDialog &d) { d.close(); }, 13},
        {"escape, then close",
         [](kelqAskDialog &d) {
             pressKey(Qt::Key_Escape);
             EXPECT_TRUE(d.isVisible());
             d.close();
         },
         13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(askRetry(c.act), c.result);
    }
}

// A text typed blind begins with any letter: a bare letter never answers,
// its letter with Alt does (a disabled button's does nothing).
TEST(AskBox, DisabledButtonsAndLettersOnlyWithAlt)
{
    onNextModal([](QDialog &dlg) {
        auto &d = *qobject_cast<kelqAskDialog *>(&dlg);
        EXPECT_EQ(d.button(1)->text(), "&Ja");
        EXPECT_FALSE(d.button(1)->isEnabled());
        pressKey(Qt::Key_J, Qt::AltModifier); // the disabled button's letter starts no click
        pressKey(Qt::Key_N);
        pressKey(Qt::Key_J);
        QTest::qWait(150);
        for (int i = 1; i <= 2; ++i)
            EXPECT_FALSE(d.button(i)->isDown());
        EXPECT_TRUE(d.isVisible());
        pressKey(Qt::Key_N, Qt::AltModifier);
    });
    EXPECT_EQ(kelq_askBox("@&Ja", "&Nein", nullptr, 2, "Löschen?"), KELQ_ASK_B2);

    onNextModal([](QDialog &) { pressKey(Qt::Key_J, Qt::AltModifier); });
    EXPECT_EQ(kelq_askBox(nullptr, "&Nein", "&Ja", 2, "Löschen?"), KELQ_ASK_B3);
    // Given without letters, the buttons get theirs.
    onNextModal([](QDialog &) { pressKey(Qt::Key_N, Qt::AltModifier); });
    EXPECT_EQ(kelq_askBox("Ja", "Nein", nullptr, 1, "Konto nicht vorhanden!"), KELQ_ASK_B2);
}

TEST(AskBox, ArrowsWrapAroundAndSkipDisabledButtons)
{
    onNextModal([](QDialog &dlg) {
        auto &d = *qobject_cast<kelqAskDialog *>(&dlg);
        EXPECT_EQ(QApplication::focusWidget(), d.button(1));
        pressKey(Qt::Key_Right);
        EXPECT_EQ(QApplication::focusWidget(), d.button(3)) << "the disabled second is skipped";
        pressKey(Qt::Key_Right);
        EXPECT_EQ(QApplication::focusWidget(), d.button(1)) << "wraps to the first";
        pressKey(Qt::Key_Left);
        EXPECT_EQ(QApplication::focusWidget(), d.button(3)) << "wraps to the last";
        pressKey(Qt::Key_Left);
        EXPECT_EQ(QApplication::focusWidget(), d.button(1));
        d.done(0);
    });
    EXPECT_EQ(kelq_askBox("&Ja", "@&Vielleicht", "&Nein", 1, "?"), KELQ_ASK_CLOSED);
}

} // namespace
