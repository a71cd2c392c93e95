// Buttons on a shown form: letter accelerators and extra keys, Return on a
// focused push button, the guard of check-box letters, the enabled look and
// the button group's numbering and enabling.
#include "support/kelq_gui_harness.h"
#include "ui/kelq_button_group.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_radio_button.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A form that is shown and active, so that its keys work.
struct ButtonForm {
    ButtonForm() { dlg.resize(400, 300); }
    // A failed assertion here only leaves this helper, so the calling test goes on and reports its
    // later failures too.
    void show() { ASSERT_TRUE(kelq_test::showActive(dlg)); }
    // Alt+letter (or any key) to the form; an animated click it started
    // (the button shows pressed) is waited for.
    void key(int key, Qt::KeyboardModifiers mods = Qt::AltModifier)
    {
        // The key goes to the form rather than to a focused button, the way an accelerator would
        // arrive.
        QTest::keyClick(&dlg, static_cast<Qt::Key>(key), mods);
        // qWaitFor polls until no button of the form is down, and the expectation fails after its
        // default timeout of five seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            for (auto *b : dlg.findChildren<QAbstractButton *>())
                if (b->isDown())
                    return false;
            return true;
        }));
    }
    kelQDialog dlg;
};

TEST(PushButton, LetterKeyAndReturnEachClickOnce)
{
    ButtonForm f;
    auto *ja = new kelQPushButton("&Ja", &f.dlg);
    auto *other = new kelQPushButton("&Anderes", &f.dlg);
    other->move(0, 40);
    QSignalSpy clicks(ja, &QPushButton::clicked);
    f.show();
    EXPECT_FALSE(ja->autoDefault());
    // Alt+J starts an animated click: the button is held down first and clicked fires only when
    // the animation ends, hence the 150 ms wait.
    QTest::keyClick(&f.dlg, Qt::Key_J, Qt::AltModifier);
    EXPECT_TRUE(ja->isDown()) << "shown pressed first";
    QTest::qWait(150);
    EXPECT_EQ(clicks.count(), 1);

    // With focus on the button, Return and Shift+keypad Enter each click it exactly once; after
    // setReturnClickOff(true), Return no longer clicks and the count stays at 3.
    ja->setFocus();
    QTest::keyClick(ja, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2) << "Return clicks once; no default button takes it again";
    QTest::keyClick(ja, Qt::Key_Enter, Qt::ShiftModifier);
    EXPECT_EQ(clicks.count(), 3);
    ja->setReturnClickOff(true);
    QTest::keyClick(ja, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 3);
}

TEST(PushButton, SetTextDropsTheLetterAndSetTextAccelKeepsOrMovesIt)
{
    ButtonForm f;
    auto *b = new kelQPushButton("&Ja", &f.dlg);
    QSignalSpy clicks(b, &QPushButton::clicked);
    f.show();

    // Text without '&' keeps the letter J, so Alt+J still clicks: count 0 to 1.
    b->setTextAccel("OK", false);
    f.key(Qt::Key_J);
    EXPECT_EQ(clicks.count(), 1) << "setTextAccel without a letter keeps it";

    // The new text's letter N joins J, so the two keys give counts 2 and 3.
    b->setTextAccel("&Nein", false);
    f.key(Qt::Key_N);
    f.key(Qt::Key_J);
    EXPECT_EQ(clicks.count(), 3) << "a second letter beside the text's own";

    // Both letters are gone: neither J nor N clicks, and the count stays at 3.
    b->setText("OK");
    f.key(Qt::Key_J);
    f.key(Qt::Key_N);
    EXPECT_EQ(clicks.count(), 3) << "setText without '&' leaves no letter";

    b->setAccelLetter('k');
    f.key(Qt::Key_K);
    EXPECT_EQ(clicks.count(), 4);
    // The text is built in the printf manner; of the two keys that follow, only one clicks, taking
    // the count from 4 to 5.
    b->setTextFmt("&%s %d", "Seite", 2);
    EXPECT_EQ(b->text(), "&Seite 2");
    f.key(Qt::Key_K);
    f.key(Qt::Key_S);
    EXPECT_EQ(clicks.count(), 5);
}

TEST(PushButton, ExtraKeysAreKeptById)
{
    ButtonForm f;
    auto *b = new kelQPushButton("&Schließen", &f.dlg);
    QSignalSpy clicks(b, &QPushButton::clicked);
    f.show();
    // setAccelKey returns an id; adding F12 a second time gives the same id rather than a second
    // entry, while F4 gets a new one.
    int f12 = b->setAccelKey(Qt::Key_F12);
    EXPECT_EQ(b->setAccelKey(Qt::Key_F12), f12);
    int f4 = b->setAccelKey(Qt::Key_F4);
    EXPECT_NE(f4, f12);
    f.key(Qt::Key_F12, Qt::NoModifier);
    f.key(Qt::Key_F4, Qt::NoModifier);
    EXPECT_EQ(clicks.count(), 2);
    // Removing by id drops only F12; the letter S from the text still clicks, so the count ends at
    // 3.
    b->removeAccelKey(f12);
    f.key(Qt::Key_F12, Qt::NoModifier);
    f.key(Qt::Key_S);
    EXPECT_EQ(clicks.count(), 3);
}

TEST(CheckBox, LetterActsOnlyWhileTheParentIsEnabledAndVisible)
{
    ButtonForm f;
    auto *panel = new QWidget(&f.dlg);
    panel->setGeometry(0, 0, 200, 100);
    auto *box = new kelQCheckBox("&Drucken", panel);
    auto *extra = new kelQCheckBox("Kopie", panel);
    extra->move(0, 30);
    // The extra letter serves a box whose text has no '&'.
    extra->setAccelLetter('k');
    QSignalSpy hooked(box, &kelQCheckBox::kelq_clicked);
    f.show();

    f.key(Qt::Key_D);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(hooked.count(), 1);
    f.key(Qt::Key_K);
    EXPECT_TRUE(extra->isChecked());

    // The panel is first disabled, then enabled again but hidden, so each round tests one
    // condition alone: no letter or activateAccel changes a box, both stay checked and
    // kelq_clicked stays at 1.
    panel->setEnabled(false);
    f.key(Qt::Key_D);
    f.key(Qt::Key_K);
    panel->setEnabled(true);
    panel->hide();
    f.key(Qt::Key_D);
    f.key(Qt::Key_K);
    extra->activateAccel();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(extra->isChecked());
    EXPECT_EQ(hooked.count(), 1);
}

TEST(CheckBox, EnabledLookRefusesInputInActiveColours)
{
    kelQCheckBox box("&Option", nullptr);
    const QColor disabledText = box.palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor activeText = box.palette().color(QPalette::Active, QPalette::WindowText);
    // If the style gave both groups the same colour, the comparisons below would prove nothing.
    ASSERT_NE(disabledText, activeText);

    // The box is really disabled, yet for the four roles its Disabled colours equal the Active
    // ones; turning the look back on restores the style's disabled text colour.
    box.setEnabledLook(false);
    EXPECT_FALSE(box.isEnabled());
    EXPECT_FALSE(box.enabledLook());
    for (auto role : {QPalette::WindowText, QPalette::Button, QPalette::Base, QPalette::Text})
        EXPECT_EQ(box.palette().color(QPalette::Disabled, role), box.palette().color(QPalette::Active, role));

    box.setEnabledLook(true);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_EQ(box.palette().color(QPalette::Disabled, QPalette::WindowText), disabledText);
}

TEST(ButtonGroup, NumbersButtonsInOrderAndEnablesEachOne)
{
    ButtonForm f;
    auto *group = new kelQButtonGroup("Module", &f.dlg);
    group->setGeometry(10, 10, 200, 120);
    kelQRadioButton *radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = new kelQRadioButton(i == 1 ? "&Zwei" : "x", group);
        radios[i]->move(10, 20 + 30 * i);
    }
    auto *check = new kelQCheckBox("Check", group);
    check->move(10, 110);
    QSignalSpy clicked(group, &kelQButtonGroup::kelq_clicked);
    f.show();
    // Radios and the check box share one numbering in creation order: 0 to 2 for the radios and 3
    // for the check box.
    EXPECT_EQ(group->buttons()->id(radios[0]), 0);
    EXPECT_EQ(group->buttons()->id(radios[2]), 2);
    EXPECT_EQ(group->buttons()->id(check), 3);

    // Qt sets WA_ForceDisabled only when setEnabled(false) is called on the widget itself, so the
    // group disables each button directly; it must then enable each one again, or they would stay
    // disabled.
    group->setEnabled(false);
    for (auto *b : group->findChildren<QAbstractButton *>())
        EXPECT_TRUE(b->testAttribute(Qt::WA_ForceDisabled));
    group->setEnabled(true);
    for (auto *b : group->findChildren<QAbstractButton *>())
        EXPECT_TRUE(b->isEnabled());

    // A mouse click on the second radio makes the group emit kelq_clicked with its id 1; the
    // letter Z of "&Zwei" then leaves it checked.
    QTest::mouseClick(radios[1], Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    f.key(Qt::Key_Z);
    EXPECT_TRUE(radios[1]->isChecked());

    // The look is passed to every button, the check box included, which is then really disabled.
    group->setEnabledLook(false);
    EXPECT_FALSE(radios[0]->enabledLook());
    EXPECT_FALSE(check->enabledLook());
    EXPECT_FALSE(check->isEnabled());
    group->setEnabledLook(true);
    EXPECT_TRUE(radios[2]->isEnabled());
}

} // namespace
