// A box that comes up while the user types: the keys waiting and those typed
// until it has been up for the guard's time are dropped with one beep, only
// later keys and clicks answer it, and nothing dropped reaches a field
// afterwards. Keys go through the real event queue, as the display posts
// them.
#include "support/kelq_gui_harness.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using kelq_test::Answer;
using kelq_test::GuardedAnswer;
using kelq_test::PostedTypist;

// Two fields; Return in the first brings up the boxes of the case, as a
// field check does in the middle of typing.
struct TwoFields {
    QWidget w;
    QLineEdit *first;
    QLineEdit *second;
    TwoFields()
    {
        auto *layout = new QVBoxLayout(&w);
        first = new QLineEdit(&w);
        second = new QLineEdit(&w);
        layout->addWidget(first);
        layout->addWidget(second);
    }
};

struct BoxCase {
    const char *what;
    std::function<int()> show; // the boxes Return in the first field brings up
    Answer answer;
    int button; // the button clicked (questions)
    int result; // what the show gives back
};

std::vector<BoxCase> boxCases()
{
    return {
        {"error box, Return", [] { kelq_errorBox("Ungültiger Wert"); return 0; }, Answer::ReturnKey, 0, 0},
        {"info box, Space", [] { kelq_infoBox("Achtung!"); return 0; }, Answer::SpaceKey, 0, 0},
        {"warning box, click", [] { kelq_warningBox("Warnung"); return 0; }, Answer::Click, 0, 0},
        {"question, Return on its default",
         [] { return kelq_askBox("Ja", "Nein", nullptr, 2, "Konto nicht vorhanden!"); }, Answer::ReturnKey, 0,
         KELQ_ASK_B2},
        {"question, click on Ja", [] { return kelq_askBox("Ja", "Nein", nullptr, 2, "Neues Konto anlegen?"); },
         Answer::Click, 1, KELQ_ASK_B1},
        {"question, Right and Return", [] { return kelq_askBox("Ja", "Nein", nullptr, 1, "Frage"); },
         Answer::RightThenReturn, 0, KELQ_ASK_B2},
        {"error report, click on Schließen",
         [] {
             kelq_errPush("Testfehler");
             kelqApp->errorDialog("Ooops! interner fehler bei:\n%s", "Test");
             return 0;
         },
         Answer::Click, 2, 0},
    };
}

// The rule over every kind of box, typists from a burst to 40 ms a key who
// notice the box at some moment within its guard, and each way to answer.
TEST(BoxGuard, KeysTypedAheadOfABoxAreDroppedAndOnlyKeysAfterItsGuardAnswerIt)
{
    std::mt19937 rng(66);
    for (const BoxCase &c : boxCases()) {
        for (const int gap : {0, 8, 40}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(gap) + " ms a key");
            TwoFields f;
            ASSERT_TRUE(kelq_test::showActive(f.w));
            f.first->setFocus();
            int result = -1;
            QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
                f.second->setFocus();
                result = c.show();
            });
            // The typist looks up some time after the box came, never later
            // than its guard lasts.
            const int noticeMs = std::uniform_int_distribution<int>(gap, kelq_boxGuardMs - 150)(rng);
            PostedTypist typist(gap);
            typist.text("12");
            typist.key(Qt::Key_Return);
            typist.text("34 x");
            typist.key(Qt::Key_Return);
            typist.key(Qt::Key_Tab);
            typist.text("Nein ");
            typist.key(Qt::Key_Return);
            typist.key(Qt::Key_Escape);
            GuardedAnswer answer;
            answer.arm(c.answer, c.button);
            kelq_test::onNextModal([&typist, noticeMs](QDialog &d) {
                QTimer::singleShot(noticeMs, &d, [&typist] { typist.stop(); });
            });
            const int beeps = kelq_beepCount();
            typist.start();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10000 && (result < 0 || QApplication::activeModalWidget()))
                QTest::qWait(5);
            // Whatever would still come has come.
            QTest::qWait(60);
            EXPECT_EQ(result, c.result) << "answered by the key or click given after the guard";
            EXPECT_TRUE(answer.stillOpenAfterGuard) << "a key typed ahead answered it";
            EXPECT_EQ(f.first->text(), "12");
            EXPECT_EQ(f.second->text(), "") << "a dropped key reached a field";
            EXPECT_EQ(QApplication::focusWidget(), f.second) << "where the code that asked left it";
            EXPECT_EQ(kelq_beepCount() - beeps, 1) << "one beep for what was dropped";
            // Keys typed after the box closed land as typed.
            PostedTypist after;
            after.text("56");
            after.start();
            QTest::qWait(30);
            EXPECT_EQ(f.second->text(), "56");
        }
    }
}

// Boxes one after the other on the same key, as a check that asks and then
// reports: each guards itself; nothing typed ahead reaches a field after the
// last one.
TEST(BoxGuard, EveryBoxOfAChainDropsWhatWasTypedBeforeIt)
{
    TwoFields f;
    ASSERT_TRUE(kelq_test::showActive(f.w));
    f.first->setFocus();
    std::vector<int> results;
    QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
        results.push_back(kelq_askBox("Ja", "Nein", nullptr, 2, "Konto nicht vorhanden!"));
        kelq_errorBox("Ungültiger Steuerkennzeichen");
        kelq_infoBox("Noch eine Meldung");
        f.second->setFocus();
        results.push_back(0);
    });
    PostedTypist typist(0);
    typist.text("7");
    typist.key(Qt::Key_Return);
    typist.text("B9");
    typist.key(Qt::Key_Return);
    typist.text("Tippvoraus");
    typist.key(Qt::Key_Return);
    GuardedAnswer one, two, three;
    one.then = [&] {
        two.then = [&] { three.arm(Answer::SpaceKey); };
        two.arm(Answer::ReturnKey);
    };
    one.arm(Answer::Click, 1);
    typist.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && results.size() < 2)
        QTest::qWait(5);
    QTest::qWait(60);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], KELQ_ASK_B1);
    for (const GuardedAnswer *a : {&one, &two, &three}) {
        EXPECT_GE(a->upMs, 0) << "shown and answered";
        EXPECT_TRUE(a->stillOpenAfterGuard);
    }
    EXPECT_EQ(f.first->text(), "7");
    EXPECT_EQ(f.second->text(), "");
}

// The guard lasts its fixed time from the moment the box showed: a typist
// who goes on typing does not prolong it, and a click within it is dropped.
TEST(BoxGuard, TheGuardIsFixedAndDropsClicksToo)
{
    TwoFields f;
    ASSERT_TRUE(kelq_test::showActive(f.w));
    f.first->setFocus();
    qint64 closedAfter = -1;
    int result = -1;
    bool clickedInGuard = false;
    kelq_test::onNextModal([&](QDialog &d) {
        QPointer<QDialog> box = &d;
        auto *ask = qobject_cast<kelqAskDialog *>(&d);
        ASSERT_TRUE(ask);
        // Keys every 20 ms right through the guard and beyond; none of them
        // answers (no Return among them).
        auto *typist = new PostedTypist(20);
        typist->setParent(&d);
        for (int i = 0; i < 2 * kelq_boxGuardMs / 20; ++i)
            typist->text("5");
        typist->start();
        // A click on "Ja" while the guard is on.
        auto *click = new QTimer(&d);
        QObject::connect(click, &QTimer::timeout, click, [ask, click, &clickedInGuard] {
            if (!kelqBoxGuard::anyDropping())
                return;
            click->stop();
            kelq_test::clickThroughWindow(*ask->button(1));
            clickedInGuard = kelqBoxGuard::anyDropping();
        });
        click->start(5);
        QTimer::singleShot(kelq_boxGuardMs + 100, &d, [box] {
            if (box)
                GuardedAnswer::answer(*box, Answer::ReturnKey, 0);
        });
    });
    QElapsedTimer clock;
    QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
        clock.start();
        result = kelq_askBox("Ja", "Nein", nullptr, 2, "Konto nicht vorhanden!");
        closedAfter = clock.elapsed();
    });
    PostedTypist typist(0);
    typist.key(Qt::Key_Return);
    typist.start();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 10000 && result < 0)
        QTest::qWait(5);
    EXPECT_TRUE(clickedInGuard);
    EXPECT_EQ(result, KELQ_ASK_B2) << "the click within the guard was dropped; the Return after it answered";
    EXPECT_GE(closedAfter, kelq_boxGuardMs + 100);
    // Keys typed on that prolonged the guard would have dropped that Return
    // too, and the box would be open still.
    EXPECT_LT(closedAfter, 2 * kelq_boxGuardMs + 3000);
    EXPECT_EQ(f.first->text(), "");
    EXPECT_EQ(f.second->text(), "");
}

// A box answered by the tests' modal hook never shows: it drops nothing,
// and keys typed on reach their fields as before.
TEST(BoxGuard, ABoxThatNeverShowsDropsNothing)
{
    TwoFields f;
    ASSERT_TRUE(kelq_test::showActive(f.w));
    f.first->setFocus();
    kelq_test::ModalHook hook([](kelQDialog &) { return std::optional<int>(KELQ_ASK_B2); });
    QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
        f.second->setFocus();
        EXPECT_EQ(kelq_askBox("Ja", "Nein", nullptr, 2, "Frage"), KELQ_ASK_B2);
    });
    const int asked = kelq_boxesAsked();
    PostedTypist typist(0);
    typist.text("1");
    typist.key(Qt::Key_Return);
    typist.text("23");
    typist.start();
    QTest::qWait(50);
    EXPECT_EQ(f.first->text(), "1");
    EXPECT_EQ(f.second->text(), "23");
    EXPECT_EQ(kelq_boxesAsked() - asked, 1);
}

} // namespace
