// A box that comes up while the user types: every key and click is dropped
// until the keyboard has been quiet for the guard's time and the box has
// been up as long, with one beep; only later keys and clicks answer it, and
// nothing dropped reaches a field afterwards. Keys go through the real
// event queue, as the display posts them, with real timing.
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

// Keys a typist going on blind puts down: digits, the questions' letters,
// blanks, Returns, Tab, arrows and Escape.
std::vector<int> typedOn(std::mt19937 &rng, int n)
{
    static const int pool[] = {'1', '2', '7', 'j', 'n', 'J', 'N', 's', ' ', Qt::Key_Return, Qt::Key_Return,
                               Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Right, Qt::Key_Left, Qt::Key_Escape, Qt::Key_F12};
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(rng)]);
    return out;
}

// The rule over every kind of box: a typist at 0 to 100 ms a key types on
// blind for 0.3 to 3 s after the key that brought the box up, then stops;
// the box is answered after a pause by a key or a click. No key typed on
// answers it, whatever it is; the guard lasts until the quiet time after
// the last key; nothing reaches a field; one beep.
TEST(BoxGuard, KeysTypedOnNeverAnswerABoxOnlyAKeyOrClickAfterTheQuietTimeDoes)
{
    const auto [count, seed] = kelq_test::scriptsAndSeed(8, 66);
    std::mt19937 rng(seed);
    const std::vector<BoxCase> cases = boxCases();
    const int gaps[] = {0, 8, 40, 100};
    for (int n = 0; n < count; ++n) {
        const BoxCase &c = cases[size_t(n) % cases.size()];
        const int gap = gaps[size_t(n) % std::size(gaps)];
        const int onMs = std::uniform_int_distribution<int>(300, 3000)(rng);
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(gap) + " ms a key for " + std::to_string(onMs) +
                     " ms, seed " + std::to_string(seed));
        TwoFields f;
        ASSERT_TRUE(kelq_test::showActive(f.w));
        f.first->setFocus();
        int result = -1;
        qint64 shownAt = -1;
        QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
            f.second->setFocus();
            result = c.show();
        });
        PostedTypist typist(gap);
        typist.text("12");
        typist.key(Qt::Key_Return);
        typist.keys(typedOn(rng, gap ? onMs / gap + 20 : 40));
        kelq_test::onNextModal([&typist, &shownAt, onMs](QDialog &d) {
            shownAt = kelq_test::nowMs();
            QTimer::singleShot(onMs, &d, [&typist] { typist.stop(); });
        });
        GuardedAnswer answer;
        answer.pauseMs = 150;
        answer.arm(c.answer, c.button);
        const int beeps = kelq_beepCount();
        typist.start();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && (result < 0 || QApplication::activeModalWidget()))
            QTest::qWait(5);
        // Whatever would still come has come.
        QTest::qWait(60);
        EXPECT_EQ(result, c.result) << "answered by the key or click given after the pause";
        EXPECT_TRUE(answer.stillOpenAfterGuard) << "a key typed on answered it";
        EXPECT_GE(answer.guardOverAt - typist.lastPostedAt(), kelq_boxQuietMs) << "the guard ended while keys came";
        EXPECT_GE(answer.guardOverAt - shownAt, kelq_boxQuietMs - 10) << "the box was up shorter than the guard";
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
        kelq_errorBox("Ungültiges Steuerkennzeichen");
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

// What keeps the guard on and what ends it: keys at any pace below the
// quiet time, a key held down (its auto-repeat), a click; a box nobody
// types at is up the quiet time before a key answers it, and the release of
// the key that brought it up is no key typed blind (no beep).
TEST(BoxGuard, KeysAndClicksKeepTheGuardUntilTheKeyboardIsQuiet)
{
    struct Case {
        const char *what;
        int gapMs;      // between the keys typed on
        int forMs;      // how long they go on after the box showed
        bool autoRepeat; // Return held down instead of keys
        bool click;     // a click on the first button among them
        int beeps;
    } cases[] = {
        {"Returns every 20 ms", 20, 1200, false, false, 1},
        {"Returns just quicker than the quiet time", kelq_boxQuietMs - 80, 1600, false, false, 1},
        {"Return held down", 30, 1200, true, false, 1},
        {"a click on Ja among the keys", 60, 900, false, true, 1},
        {"nothing typed on", 0, 0, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TwoFields f;
        ASSERT_TRUE(kelq_test::showActive(f.w));
        f.first->setFocus();
        int result = -1;
        qint64 shownAt = -1, lastKeyAt = -1, closedAt = -1;
        kelq_test::onNextModal([&](QDialog &d) {
            shownAt = kelq_test::nowMs();
            auto *ask = qobject_cast<kelqAskDialog *>(&d);
            ASSERT_TRUE(ask);
            QPointer<QDialog> box = &d;
            if (c.gapMs > 0) {
                auto *keys = new QTimer(&d);
                keys->setTimerType(Qt::PreciseTimer);
                int n = 0;
                QObject::connect(keys, &QTimer::timeout, keys, [&, keys, ask, n]() mutable {
                    if (kelq_test::nowMs() - shownAt > c.forMs) {
                        keys->stop();
                        return;
                    }
                    QWindow *to = ask->windowHandle();
                    if (c.click && ++n == 3) {
                        kelq_test::clickThroughWindow(*ask->button(1));
                    } else {
                        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                                      Qt::NoModifier, "\r", c.autoRepeat && n++ > 0));
                        if (!c.autoRepeat)
                            QCoreApplication::postEvent(
                                to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r"));
                    }
                    lastKeyAt = kelq_test::nowMs();
                });
                keys->start(c.gapMs);
            }
            // The answer: a Return once the guard is over, then a pause.
            auto *answer = new QTimer(&d);
            QObject::connect(answer, &QTimer::timeout, answer, [&, answer, box] {
                if (!box || kelqBoxGuard::anyDropping() || kelq_test::nowMs() - shownAt < c.forMs)
                    return;
                answer->stop();
                if (c.autoRepeat)
                    QCoreApplication::postEvent(box->windowHandle(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return,
                                                                                   Qt::NoModifier, "\r"));
                QTimer::singleShot(100, box, [box] { GuardedAnswer::answer(*box, Answer::ReturnKey, 0); });
            });
            answer->start(5);
        });
        QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
            result = kelq_askBox("Ja", "Nein", nullptr, 2, "Konto nicht vorhanden!");
            closedAt = kelq_test::nowMs();
        });
        const int beeps = kelq_beepCount();
        PostedTypist typist(0);
        typist.key(Qt::Key_Return);
        typist.start();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 10000 && result < 0)
            QTest::qWait(5);
        EXPECT_EQ(result, KELQ_ASK_B2) << "answered only by the Return after the pause";
        EXPECT_GE(closedAt - shownAt, kelq_boxQuietMs) << "answered before the box was up the quiet time";
        if (lastKeyAt >= 0) {
            EXPECT_GE(closedAt - lastKeyAt, kelq_boxQuietMs) << "answered while keys came";
        }
        EXPECT_EQ(kelq_beepCount() - beeps, c.beeps);
        EXPECT_EQ(f.first->text(), "");
        EXPECT_EQ(f.second->text(), "");
    }
}

// A box answered by the tests' modal hook never shows: it drops nothing,
// and keys typed on reach their fields as before.
TEST(BoxGuard, ABoxThatNeverShowsDropsNothing)
{
    TwoFields f;
    ASSERT_TRUE(kelq_test::showActive(f.w));
    f.first->setFocus();
    int asked = 0;
    kelq_test::ModalHook hook([&asked](kelQDialog &) {
        ++asked;
        return std::optional<int>(KELQ_ASK_B2);
    });
    QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
        f.second->setFocus();
        EXPECT_EQ(kelq_askBox("Ja", "Nein", nullptr, 2, "Frage"), KELQ_ASK_B2);
    });
    PostedTypist typist(0);
    typist.text("1");
    typist.key(Qt::Key_Return);
    typist.text("23");
    typist.start();
    QTest::qWait(50);
    EXPECT_EQ(f.first->text(), "1");
    EXPECT_EQ(f.second->text(), "23");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(kelqBoxGuard::anyDropping());
}

} // namespace
