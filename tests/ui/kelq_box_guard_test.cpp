// A box that comes up while the user types: no plain key answers it, the
// first one puts a line into the box that says how to answer (one beep);
// only a button's letter with Alt or a click answers it, and nothing typed
// meanwhile reaches a field. Keys go through the real event queue, as the
// display posts them, with real timing.
#include "support/kelq_geometry_walk.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QEventLoop>
#include <QThread>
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
    int button; // the button meant (questions; 0 the focused one)
    int result; // what the show gives back
};

std::vector<BoxCase> boxCases()
{
    return {
        {"error box, Return then its letter", [] { kelq_errorBox("Ungültiger Wert"); return 0; }, Answer::ReturnKey, 0,
         0},
        {"info box, Alt+S", [] { kelq_infoBox("Achtung!"); return 0; }, Answer::AltLetter, 0, 0},
        {"warning box, click", [] { kelq_warningBox("Warnung"); return 0; }, Answer::Click, 0, 0},
        {"question, Return then the default's letter",
         [] { return kelq_askBox("&Ja", "&Nein", nullptr, 2, "Konto nicht vorhanden!"); }, Answer::ReturnKey, 0,
         KELQ_ASK_B2},
        {"question, click on Ja", [] { return kelq_askBox("&Ja", "&Nein", nullptr, 2, "Neues Konto anlegen?"); },
         Answer::Click, 1, KELQ_ASK_B1},
        {"question, Alt+J", [] { return kelq_askBox("&Ja", "&Nein", nullptr, 2, "Neues Konto anlegen?"); },
         Answer::AltLetter, 1, KELQ_ASK_B1},
        {"question without letters given, Alt on the second",
         [] { return kelq_askBox("Zurück", "Ersetzen", nullptr, 1, "Kontenrahmen ersetzen?"); }, Answer::AltLetter, 2,
         KELQ_ASK_B2},
        {"question, Right and Return, then the letter", [] { return kelq_askBox("&Ja", "&Nein", nullptr, 1, "Frage"); },
         Answer::RightThenReturn, 0, KELQ_ASK_B2},
        {"error report, click on Schließen",
         [] {
             kelq_errPush("Testfehler");
             kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", "Test");
             return 0;
         },
         Answer::Click, 2, 0},
    };
}

// Keys a typist going on blind puts down: digits, the questions' letters,
// blanks, Returns, Tab, arrows, Escape and the function keys the forms use.
std::vector<int> typedOn(std::mt19937 &rng, int n)
{
    static const int pool[] = {'1', '2', '7', 'j', 'n', 'J', 'N', 's', 'S', 'a', 'z', 'e', ' ', Qt::Key_Return,
                               Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Right, Qt::Key_Left,
                               Qt::Key_Escape, Qt::Key_F12, Qt::Key_F4, Qt::Key_F7};
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(rng)]);
    return out;
}

// The rule over every kind of box: a typist at 0 to 250 ms a key types on
// blind after the key that brought the box up, for 0.3 to 3 s, sometimes
// through the answer itself; the reader answers 0.2 to 1 s after the box
// showed, or once the typist has stopped. No key typed on answers it,
// whatever it is or however long after the box it comes; the answer given
// takes at most one press more than meant; nothing reaches a field; the
// box says why a key was not taken, with one beep.
TEST(BoxGuard, NoPlainKeyAnswersABoxOnlyAnAltLetterOrAClickDoes)
{
    const auto [count, seed] = kelq_test::scriptsAndSeed(9, 76);
    std::mt19937 rng(seed);
    const std::vector<BoxCase> cases = boxCases();
    const int gaps[] = {0, 8, 40, 120, 250};
    const int readerMs[] = {200, 400, 600, 1000};
    for (int n = 0; n < count; ++n) {
        const BoxCase &c = cases[size_t(n) % cases.size()];
        const int gap = gaps[size_t(n) % std::size(gaps)];
        const int onMs = std::uniform_int_distribution<int>(300, 3000)(rng);
        // Every third: the typist is still typing when the answer comes.
        const bool throughAnswer = n % 3 == 2;
        const int pause = readerMs[size_t(n) % std::size(readerMs)];
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(gap) + " ms a key for " + std::to_string(onMs) +
                     " ms" + (throughAnswer ? " through the answer" : "") + ", answered after " +
                     std::to_string(pause) + " ms, seed " + std::to_string(seed));
        TwoFields f;
        ASSERT_TRUE(kelq_test::showActive(f.w));
        f.first->setFocus();
        int result = -1;
        QPointer<QDialog> shownBox;
        QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
            f.second->setFocus();
            result = c.show();
        });
        PostedTypist typist(gap);
        typist.text("12");
        typist.key(Qt::Key_Return);
        typist.keys(typedOn(rng, gap ? (onMs + 3000) / gap + 20 : 40));
        bool stillOpen = false;
        int presses = 0;
        bool noteBefore = false;
        kelq_test::onNextModal([&](QDialog &d) {
            shownBox = &d;
            if (!throughAnswer)
                QTimer::singleShot(onMs, &d, [&typist] { typist.stop(); });
            const int at = throughAnswer ? pause : onMs + pause;
            QPointer<QDialog> box = &d;
            QTimer::singleShot(at, &d, [&, box] {
                if (!box)
                    return;
                typist.stop();
                stillOpen = box->isVisible();
                noteBefore = kelqBoxGuard::note(*box) != nullptr;
                presses = GuardedAnswer::answer(*box, c.answer, c.button);
            });
        });
        const int beeps = kelq_beepCount();
        typist.start();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && (result < 0 || QApplication::activeModalWidget()))
            QTest::qWait(5);
        typist.stop();
        QTest::qWait(60);
        EXPECT_EQ(result, c.result) << "answered by the letter or click given";
        EXPECT_TRUE(stillOpen) << "a key typed on answered it";
        const bool keysFell = typist.posted() > 3;
        EXPECT_EQ(noteBefore, keysFell) << "the box says why a key was not taken";
        const bool firstTry = c.answer == Answer::AltLetter || c.answer == Answer::Click;
        EXPECT_LE(presses, firstTry ? 1 : 3) << "the reader's answer took more than one press more";
        EXPECT_EQ(f.first->text(), "12");
        EXPECT_EQ(f.second->text(), "") << "a dropped key reached a field";
        EXPECT_EQ(QApplication::focusWidget(), f.second) << "where the code that asked left it";
        EXPECT_EQ(kelq_beepCount() - beeps, keysFell || !firstTry ? 1 : 0) << "one beep for what was dropped";
        EXPECT_FALSE(kelqBoxGuard::anyDropping());
        // Keys typed after the box closed land as typed.
        PostedTypist after;
        after.text("56");
        after.start();
        QTest::qWait(30);
        EXPECT_EQ(f.second->text(), "56");
    }
}

// What never answers a box and what does: keys at any pace and any time
// after the box, a key held down through it, a bare letter of a button,
// a click or an Alt letter that came before anyone could have seen it
// (a double click's second click; a click that waited in the queue, judged
// by when it was made) are dropped, and say so; Alt with a letter no
// button has too. Only the button's letter with Alt or a click once the
// box can be seen answers.
// When the box of the case came up, in the clock input is stamped in.
quint64 &boxShownStamp()
{
    static quint64 at = 0;
    return at;
}

TEST(BoxGuard, OnlyADeliberateAnswerOnceTheBoxCanBeSeenAnswersIt)
{
    kelq_test::BoxWatch shownAt;
    shownAt.onBox = [](QDialog &) { boxShownStamp() = kelq_test::inputStampNow(); };
    struct Case {
        const char *what;
        std::function<void(QDialog &)> before; // typed at the box, in order
        int answerAtMs;                          // then Alt+N at this time after the box showed (-1: none)
        int result;
        bool note;
    } cases[] = {
        {"Return 2 s after the box, as after a reader's pause",
         [](QDialog &d) {
             QTest::qWait(2000);
             QCoreApplication::postEvent(d.windowHandle(),
                                         new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
             QCoreApplication::postEvent(d.windowHandle(),
                                         new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r"));
         },
         2300, KELQ_ASK_B2, true},
        {"Return held down, its repeat through the box",
         [](QDialog &d) {
             for (int i = 0; i < 30; ++i) {
                 QCoreApplication::postEvent(d.windowHandle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                                            Qt::NoModifier, "\r", i > 0));
                 QTest::qWait(33);
             }
             QCoreApplication::postEvent(d.windowHandle(),
                                         new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r"));
         },
         1200, KELQ_ASK_B2, true},
        {"bare n and j",
         [](QDialog &d) {
             for (int k : {Qt::Key_N, Qt::Key_J}) {
                 QCoreApplication::postEvent(d.windowHandle(), new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier,
                                                                            QString(QChar(k).toLower())));
                 QTest::qWait(80);
             }
         },
         600, KELQ_ASK_B2, true},
        {"a click on Ja 40 ms after the box",
         [](QDialog &d) { kelq_test::clickThroughWindow(*qobject_cast<kelqAskDialog *>(&d)->button(1)); }, 400,
         KELQ_ASK_B2, true},
        {"a click on Ja made 40 ms after the box, delivered 400 ms after it",
         [](QDialog &d) {
             QTest::qWait(400);
             kelq_test::postClickStamped(*qobject_cast<kelqAskDialog *>(&d)->button(1), boxShownStamp() + 40);
         },
         600, KELQ_ASK_B2, true},
        {"Alt+J 40 ms after the box", [](QDialog &d) { GuardedAnswer::answer(d, Answer::AltLetter, 1); }, 400,
         KELQ_ASK_B2, true},
        {"Alt+X, no button's letter",
         [](QDialog &d) {
             QCoreApplication::postEvent(d.windowHandle(),
                                         new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, "x"));
         },
         600, KELQ_ASK_B2, true},
        {"nothing: Alt+N at 200 ms", [](QDialog &) {}, 200, KELQ_ASK_B2, false},
        {"nothing: a click on Ja at 200 ms",
         [](QDialog &d) {
             QTest::qWait(200);
             GuardedAnswer::answer(d, Answer::Click, 1);
         },
         -1, KELQ_ASK_B1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TwoFields f;
        ASSERT_TRUE(kelq_test::showActive(f.w));
        f.first->setFocus();
        int result = -1;
        bool noteWhenAnswered = false;
        kelq_test::onNextModal([&](QDialog &d) {
            QPointer<QDialog> box = &d;
            const qint64 from = kelq_test::nowMs();
            QTest::qWait(20);
            c.before(d);
            if (c.answerAtMs < 0 || !box)
                return;
            QTimer::singleShot(std::max<qint64>(0, c.answerAtMs - (kelq_test::nowMs() - from)), &d, [&, box] {
                if (!box)
                    return;
                noteWhenAnswered = kelqBoxGuard::note(*box) != nullptr;
                GuardedAnswer::answer(*box, Answer::AltLetter, 2);
            });
        });
        QObject::connect(f.first, &QLineEdit::returnPressed, f.first,
                         [&] { result = kelq_askBox("&Ja", "&Nein", nullptr, 1, "Konto nicht vorhanden!"); });
        PostedTypist typist(0);
        typist.key(Qt::Key_Return);
        typist.start();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 10000 && result < 0)
            QTest::qWait(5);
        QTest::qWait(40);
        EXPECT_EQ(result, c.result);
        if (c.answerAtMs >= 0) {
            EXPECT_EQ(noteWhenAnswered, c.note);
        }
        EXPECT_EQ(f.first->text(), "");
        EXPECT_EQ(f.second->text(), "");
        EXPECT_FALSE(kelqBoxGuard::anyDropping());
    }
}

// Boxes one after the other on the same key, as a check that asks and then
// reports: what was typed ahead is dropped by the first, nothing of it
// reaches a field after the last one; a box that comes up on the answer
// to the one before is one the user's own act brought up.
TEST(BoxGuard, EveryBoxOfAChainDropsWhatWasTypedBeforeIt)
{
    TwoFields f;
    ASSERT_TRUE(kelq_test::showActive(f.w));
    f.first->setFocus();
    std::vector<int> results;
    QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
        results.push_back(kelq_askBox("&Ja", "&Nein", nullptr, 2, "Konto nicht vorhanden!"));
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
    // The second box came up on the click that answered the first: it
    // takes Return; Space answers none, the third is answered by its letter.
    EXPECT_EQ(two.presses, 1) << "the Return on the box the click brought up";
    EXPECT_EQ(three.presses, 2) << "Space refused, then the letter";
    EXPECT_EQ(f.first->text(), "7");
    EXPECT_EQ(f.second->text(), "");
}

// The error report has fields: a click into the description (or its label's
// letter with Alt) shows the user has seen it, and from then on the keys
// are typed there.
TEST(BoxGuard, AClickIntoAReportsFieldOpensItForTyping)
{
    TwoFields f;
    ASSERT_TRUE(kelq_test::showActive(f.w));
    f.first->setFocus();
    bool done = false;
    QString typed;
    kelq_test::onNextModal([&](QDialog &d) {
        QPointer<QDialog> box = &d;
        PostedTypist blind(0);
        blind.text("vorher");
        blind.start();
        QTest::qWait(300);
        auto fields = d.findChildren<kelQMultiLineEdit *>();
        ASSERT_EQ(fields.size(), 2);
        kelQMultiLineEdit *desc = fields[0]->y() > fields[1]->y() ? fields[0] : fields[1];
        QTest::mouseClick(desc->viewport(), Qt::LeftButton);
        QTest::qWait(20);
        PostedTypist seen(0);
        seen.text("Absturz");
        seen.start();
        QTest::qWait(40);
        typed = desc->toPlainText();
        if (box)
            GuardedAnswer::answer(*box, Answer::AltLetter, 2);
    });
    QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
        kelq_errPush("Testfehler");
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", "Test");
        done = true;
    });
    PostedTypist typist(0);
    typist.key(Qt::Key_Return);
    typist.start();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 10000 && !done)
        QTest::qWait(5);
    EXPECT_TRUE(done);
    EXPECT_EQ(typed, "Absturz");
    EXPECT_EQ(f.second->text(), "");
}

// Every question's buttons have a letter of their own for Alt: the given
// one, else (none given, or one a button before it has) the first of its
// letters no other button has.
TEST(BoxGuard, EveryQuestionButtonHasALetter)
{
    struct Case {
        const char *b1, *b2, *b3;
        QString e1, e2, e3;
    } cases[] = {
        {"Ja", "Nein", nullptr, "&Ja", "&Nein", QString()},
        {nullptr, "&Nein", "&Ja", QString(), "&Nein", "&Ja"},
        {nullptr, "Abbruch", "Ändern abbrechen", QString(), "&Abbruch", "Ä&ndern abbrechen"},
        {"Abbrechen", "Fertig", nullptr, "&Abbrechen", "&Fertig", QString()},
        {"Nein", "@Nochmal", "&Ja", "&Nein", "@N&ochmal", "&Ja"},
        {"Verwerfen", "Zurück", "Speichern", "&Verwerfen", "&Zurück", "&Speichern"},
        {"&Ja", "&Jetzt nicht", nullptr, "&Ja", "J&etzt nicht", QString()},
        {"&Nein", "&Nochmal", "&Ja", "&Nein", "N&ochmal", "&Ja"},
    };
    for (const Case &c : cases) {
        const std::array<QString, 3> got = kelq_askButtonTexts(c.b1, c.b2, c.b3);
        EXPECT_EQ(got[0], c.e1);
        EXPECT_EQ(got[1], c.e2);
        EXPECT_EQ(got[2], c.e3);
    }
}

// The line a box shows once keys fell on it names the letters of its
// buttons and fits the box at every font size.
TEST(BoxGuard, TheNoteNamesTheLettersAndFits)
{
    for (int points : kelq_test::kFitFontSizes) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        kelq_test::FontSize size(points);
        struct Shown {
            std::string what;
            std::function<void()> show;
            QString note;
        } shown[] = {
            {"question", [] { kelq_askBox("&Ja", "&Nein", nullptr, 2, "Konto nicht vorhanden!\nNeues Konto anlegen?"); },
             "Die Taste 7 wurde nicht angenommen. Bitte Alt+J (Ja) oder Alt+N (Nein) drücken oder eine "
             "Schaltfläche anklicken."},
            {"error box", [] { kelq_errorBox("Ungültiger Wert"); },
             "Die Taste 7 wurde nicht angenommen. Bitte Alt+S (Schließen) drücken oder die Schaltfläche "
             "anklicken."},
            {"error report",
             [] {
                 kelq_errPush("Testfehler");
                 kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", "Test");
             },
             "Die Taste 7 wurde nicht angenommen. Bitte Alt+A (an k.e.l. senden) oder Alt+S (Schließen) "
             "drücken oder eine Schaltfläche anklicken."},
        };
        for (const Shown &s : shown) {
            SCOPED_TRACE(s.what);
            std::vector<std::string> faults;
            QString note;
            kelq_test::onNextModal([&](QDialog &d) {
                PostedTypist typist(0);
                typist.text("7");
                typist.start();
                QTest::qWait(50);
                if (QLabel *l = kelqBoxGuard::note(d))
                    note = l->text();
                faults = kelq_test::geometryFaults(d);
                QTest::qWait(kelq_boxSeenMs);
                GuardedAnswer::answer(d, Answer::Click, 2);
            });
            s.show();
            EXPECT_EQ(note.toStdString(), s.note.toStdString());
            for (const std::string &fault : faults)
                ADD_FAILURE() << fault;
        }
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
        EXPECT_EQ(kelq_askBox("&Ja", "&Nein", nullptr, 2, "Frage"), KELQ_ASK_B2);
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

// Runs the event loop as the program does (it waits for the next event,
// and is idle meanwhile) until pred holds or ms have passed.
bool spinUntil(const std::function<bool()> &pred, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred() || clock.elapsed() > ms)
            loop.quit();
    });
    poll.start(5);
    if (!pred())
        loop.exec();
    return pred();
}

// Seen: a question left unanswered; from inside its loop, as a timer or a
// network answer does, a second box comes up over it; 1.2 s later a click
// on the upper box's button. Only the top box can be answered, and it is,
// by the click as by its letter with Alt, without a beep or a line; the
// question below stays up and is answered after it.
TEST(BoxGuard, ABoxOverABoxIsAnsweredByAClickOnIt)
{
    struct Case {
        const char *what;
        std::function<int()> upper;
        Answer answer;
        int button;
        int result;
    } cases[] = {
        {"a question, Ja clicked", [] { return kelq_askBox("&Ja", "&Nein", nullptr, 2, "Noch eine Frage?"); },
         Answer::Click, 1, KELQ_ASK_B1},
        {"a question, Alt+J", [] { return kelq_askBox("&Ja", "&Nein", nullptr, 2, "Noch eine Frage?"); },
         Answer::AltLetter, 1, KELQ_ASK_B1},
        {"the update notice, Schließen clicked",
         [] {
             kelq_infoBox("Es steht eine neue Version von Ovanta zur Verfügung.");
             return 0;
         },
         Answer::Click, 1, 0},
        {"an error report, Schließen clicked",
         [] {
             kelq_errPush("Testfehler");
             kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", "Test");
             return 0;
         },
         Answer::Click, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TwoFields f;
        ASSERT_TRUE(kelq_test::showActive(f.w));
        f.first->setFocus();
        int lower = -1, upper = -1;
        bool upperGone = false, lowerStillUp = false, upperNoted = true;
        int beepsAtClick = 0, beepsForClick = -1;
        QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
            f.second->setFocus();
            lower = kelq_askBox("&Ja", "&Nein", nullptr, 2, "Konto nicht vorhanden!");
        });
        kelq_test::onNextModal([&](QDialog &question) {
            QPointer<QDialog> below = &question;
            QTimer::singleShot(300, &question, [&, below] {
                kelq_test::onNextModal([&, below](QDialog &box) {
                    QPointer<QDialog> above = &box;
                    QTimer::singleShot(1200, &box, [&, above, below] {
                        if (!above)
                            return;
                        beepsAtClick = kelq_beepCount();
                        GuardedAnswer::answer(*above, c.answer, c.button);
                        QTimer::singleShot(300, qApp, [&, above, below] {
                            upperGone = !above || !above->isVisible();
                            upperNoted = above && kelqBoxGuard::note(*above) != nullptr;
                            beepsForClick = kelq_beepCount() - beepsAtClick;
                            lowerStillUp = below && below->isVisible();
                            if (below)
                                GuardedAnswer::answer(*below, Answer::AltLetter, 2);
                        });
                    });
                });
                upper = c.upper();
            });
        });
        PostedTypist typist(0);
        typist.text("12");
        typist.key(Qt::Key_Return);
        typist.start();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 25000 && (lower < 0 || QApplication::activeModalWidget()))
            QTest::qWait(5);
        QTest::qWait(40);
        EXPECT_TRUE(upperGone) << "the answer to the upper box vanished";
        EXPECT_EQ(upper, c.result);
        EXPECT_FALSE(upperNoted) << "a line on the box the answer was for";
        EXPECT_EQ(beepsForClick, 0) << "a beep for an answer taken";
        EXPECT_TRUE(lowerStillUp) << "the question below went with the box over it";
        EXPECT_EQ(lower, KELQ_ASK_B2) << "the question below, answered after";
        EXPECT_EQ(f.first->text(), "12");
        EXPECT_EQ(f.second->text(), "");
        EXPECT_FALSE(kelqBoxGuard::anyDropping());
    }
}

// A box the program ends while keys typed blind still wait (sent to the
// window under it, where the display's focus still was): they are dropped
// when they arrive, after the caller has gone on; and the caller goes on
// at once, without timers or other waiting work of the program running
// inside the box's return.
TEST(BoxGuard, WhatWaitsUnderABoxTheProgramEndsIsDroppedWithoutRunningTheProgramMeanwhile)
{
    TwoFields f;
    ASSERT_TRUE(kelq_test::showActive(f.w));
    f.first->setFocus();
    bool returned = false, timerRan = false, timerRanBeforeReturn = false;
    kelq_test::onNextModal([&](QDialog &d) {
        for (int key : {int('3'), int('4'), int('5'), int(Qt::Key_Return), int('6')})
            kelq_test::postKeyTo(f.w.windowHandle(), key);
        QTimer::singleShot(0, qApp, [&] { timerRan = true; });
        d.done(0);
    });
    QObject::connect(f.first, &QLineEdit::returnPressed, f.first, [&] {
        f.second->setFocus();
        kelq_infoBox("Gespeichert.");
        timerRanBeforeReturn = timerRan;
        returned = true;
    });
    PostedTypist typist(0);
    typist.key(Qt::Key_Return);
    typist.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && !returned)
        QTest::qWait(5);
    QTest::qWait(60);
    ASSERT_TRUE(returned);
    EXPECT_FALSE(timerRanBeforeReturn) << "a timer of the program ran inside the box's return";
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(f.first->text(), "");
    EXPECT_EQ(f.second->text(), "") << "a key typed under the box reached a field after it";
    PostedTypist after(0);
    after.text("78");
    after.start();
    QTest::qWait(40);
    EXPECT_EQ(f.second->text(), "78") << "keys typed after the box";
}

// A window whose button, Alt letter and menu command bring up a box, as a
// form's OK, a chart chosen in a list or a menu's command does.
struct ActWindow {
    QWidget w;
    QLineEdit *field;
    kelQPushButton *button;
    QMenu *menu;
    std::function<void()> onAct;
    ActWindow()
    {
        auto *layout = new QVBoxLayout(&w);
        field = new QLineEdit(&w);
        button = new kelQPushButton("&Prüfen", &w);
        layout->addWidget(field);
        layout->addWidget(button);
        menu = new QMenu(&w);
        QObject::connect(menu->addAction(QStringLiteral("Prüfen")), &QAction::triggered, &w, [this] { onAct(); });
        QObject::connect(button, &QPushButton::clicked, &w, [this] { onAct(); });
    }
};

// Seen: a box the user brought up by a click (a form's OK with a field
// left empty; a chart chosen with the mouse) refused the Return pressed
// 0.5 s later and said "Die getippten Tasten wurden nicht angenommen…"
// though nothing was typed. Every kind of box, brought up by a click, an
// Alt letter or a menu command with no key pressed or held since, takes
// Return on its focused button once it can be seen. The last round's rule
// stays for a box that came up after a key, or on its own (a timer), and
// for a Return before the box can be seen; a bare letter never answers,
// and a key pressed first puts the box under that rule. The line says
// what was not taken and how to answer now.
TEST(BoxGuard, ABoxBroughtUpByTheUsersOwnActTakesReturn)
{
    enum Act { Click, AltLetter, MenuCommand, TimerAfterClick };
    const QString jaNein = QStringLiteral("Bitte Alt+J (Ja) oder Alt+N (Nein) drücken oder eine Schaltfläche anklicken.");
    struct Case {
        const char *what;
        std::function<int()> box;
        Act act;
        std::vector<int> between; // typed right after the act, before the box can be seen
        bool hold;                // a key held down through the act
        std::vector<int> keys;    // the reader's keys, 500 ms after the box showed
        int result;               // what the box gives
        bool taken;               // the reader's keys answered it
        QString note;             // the line when they did not
    };
    auto question = [] { return kelq_askBox("&Ja", "&Nein", nullptr, 2, "Konto nicht vorhanden!\nNeues Konto anlegen?"); };
    auto error = [] {
        kelq_errorBox("Für Rücksendung der Auswertung benötigen wir eine gültige E-Mail-Adresse!");
        return 0;
    };
    const std::vector<int> ret{Qt::Key_Return};
    const Case cases[] = {
        {"error box, clicked", error, Click, {}, false, ret, 0, true, {}},
        {"info box, clicked",
         [] {
             kelq_infoBox("Achtung! Wählen Sie hier bitte unbedingt den für Sie gültigen Kontenrahmen korrekt aus.");
             return 0;
         },
         Click, {}, false, ret, 0, true, {}},
        {"warning box, clicked",
         [] {
             kelq_warningBox("Warnung");
             return 0;
         },
         Click, {}, false, ret, 0, true, {}},
        {"question, Nein focused, clicked", question, Click, {}, false, ret, KELQ_ASK_B2, true, {}},
        {"question, Ja focused, clicked",
         [] { return kelq_askBox(nullptr, "&Nein", "&Ja", 3, "Ihre Auswertungen stehen bereit. Herunterladen?"); },
         Click, {}, false, ret, KELQ_ASK_B3, true, {}},
        {"three buttons, Abbrechen focused, clicked",
         [] { return kelq_askBox("&Speichern", "&Verwerfen", "&Abbrechen", 3, "Soll sie gespeichert werden?"); },
         Click, {}, false, {Qt::Key_Enter}, KELQ_ASK_B3, true, {}},
        {"question, by the button's Alt letter", question, AltLetter, {}, false, ret, KELQ_ASK_B2, true, {}},
        {"error box, by a menu command", error, MenuCommand, {}, false, ret, 0, true, {}},
        {"error report, clicked: Return has no button to press",
         [] {
             kelq_errPush("Testfehler");
             kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", "Test");
             return 0;
         },
         Click, {}, false, ret, 0, false,
         "Die Eingabetaste wurde nicht angenommen. Bitte Alt+A (an k.e.l. senden) oder Alt+S (Schließen) drücken "
         "oder eine Schaltfläche anklicken."},
        {"question, a bare j first", question, Click, {}, false, {'j', Qt::Key_Return}, KELQ_ASK_B1, false,
         "Die getippten Tasten wurden nicht angenommen. " + jaNein},
        {"question, only a bare j", question, Click, {}, false, {'j'}, KELQ_ASK_B1, false,
         "Die Taste J wurde nicht angenommen. " + jaNein},
        {"question, Escape first", question, Click, {}, false, {Qt::Key_Escape, Qt::Key_Return}, KELQ_ASK_B2, false,
         "Die getippten Tasten wurden nicht angenommen. " + jaNein},
        {"question, a key typed between the click and the box", question, Click, {'4'}, false, ret, KELQ_ASK_B2,
         false, "Die getippten Tasten wurden nicht angenommen. " + jaNein},
        {"question, a Return typed ahead of the box", question, Click, {Qt::Key_Return}, false, {}, KELQ_ASK_B2,
         false, "Die Eingabetaste wurde nicht angenommen. " + jaNein},
        {"question, a key held through the click", question, Click, {}, true, ret, KELQ_ASK_B2, false,
         "Die Eingabetaste wurde nicht angenommen. " + jaNein},
        {"question, on its own a second after the click", question, TimerAfterClick, {}, false, ret, KELQ_ASK_B2,
         false, "Die Eingabetaste wurde nicht angenommen. " + jaNein},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ActWindow a;
        ASSERT_TRUE(kelq_test::showActive(a.w));
        a.field->setFocus();
        int result = -1;
        a.onAct = [&] {
            if (c.act == TimerAfterClick)
                QTimer::singleShot(1000, &a.w, [&] { result = c.box(); });
            else
                result = c.box();
        };
        bool shown = false, looked = false;
        bool takenByKeys = false;
        QString note;
        int presses = 0;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) {
            shown = true;
            QPointer<QDialog> box = &d;
            for (int k : c.between)
                kelq_test::postKeyTo(d.windowHandle(), k);
            QTimer::singleShot(500, &d, [&, box] {
                if (!box)
                    return;
                for (int k : c.keys)
                    kelq_test::postKeyTo(box->windowHandle(), k);
                presses = int(c.keys.size());
                QTimer::singleShot(200, qApp, [&, box] {
                    looked = true;
                    takenByKeys = !box || !box->isVisible();
                    if (takenByKeys)
                        return;
                    if (QLabel *l = kelqBoxGuard::note(*box))
                        note = l->text();
                    // The reader then gives the letter of the button meant.
                    const int meant = c.result == KELQ_ASK_B1 ? 1 : c.result == KELQ_ASK_B3 ? 3 : 2;
                    presses += GuardedAnswer::answer(*box, Answer::AltLetter,
                                                     qobject_cast<kelqAskDialog *>(box.data()) ? meant : 2);
                });
            });
        };
        if (c.hold)
            kelq_test::postKeyTo(a.w.windowHandle(), 'x', Qt::NoModifier, false);
        QWindow *win = a.w.windowHandle();
        if (c.act == AltLetter) {
            QCoreApplication::postEvent(win, new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
            QCoreApplication::postEvent(win, new QKeyEvent(QEvent::KeyPress, Qt::Key_P, Qt::AltModifier, "p"));
            QCoreApplication::postEvent(win, new QKeyEvent(QEvent::KeyRelease, Qt::Key_P, Qt::AltModifier, "p"));
            QCoreApplication::postEvent(win, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
        } else if (c.act == MenuCommand) {
            a.menu->popup(a.w.mapToGlobal(QPoint(10, 10)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(a.menu));
            const QRect r = a.menu->actionGeometry(a.menu->actions().front());
            PostedTypist clicker(0);
            clicker.click(a.menu, r.center());
            clicker.start();
        } else {
            PostedTypist clicker(0);
            clicker.click(a.button);
            clicker.start();
        }
        EXPECT_TRUE(spinUntil([&] { return looked && result >= 0 && !QApplication::activeModalWidget(); }, 10000));
        if (c.hold)
            QCoreApplication::postEvent(win, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x"));
        QTest::qWait(30);
        EXPECT_TRUE(shown) << "no box came up";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(takenByKeys, c.taken) << (c.taken ? "the reader's keys were refused" : "the keys answered it");
        EXPECT_EQ(presses, c.taken ? int(c.keys.size()) : int(c.keys.size()) + 1);
        EXPECT_EQ(note.toStdString(), c.note.toStdString());
        EXPECT_FALSE(kelqBoxGuard::anyDropping());
    }
}

// Seen: a box that came after the program's own work on the user's click
// (a form the click ended, a wait of the program's own, a progress window
// its thread ends, a call the click's work posted for right after it, a
// connection test's answer) refused a Return 0.3 to 2 s later, though no
// key was pressed since the click: the program had waited for its work
// meanwhile, and the guard took that for a wait for the user. Every way
// the act's work reaches a box takes the reader's Return; a key typed
// between the click and the box still puts the box under the rule of a box
// that came up while typing; a timer's box inside the act's own wait, and
// an answer the act did not ask for, still come up on their own.
TEST(BoxGuard, ABoxTheActsOwnWorkBringsUpLaterTakesReturn)
{
    enum Way { Directly, AfterForm, AfterOwnWait, AfterProgressWindow, PostedCall, PostedChain, ThreadEndsWork,
               TimerInsideOwnWait, UnaskedAnswer };
    const char *names[] = {"directly",         "after a form the click ended",
                           "after a wait of its own", "after a progress window its thread ends",
                           "from a call it posted",   "from a chain of posted calls",
                           "at the end of the work a thread did for it",
                           "a timer's box inside the act's own wait", "an answer the act did not ask for"};
    const auto [count, seed] = kelq_test::scriptsAndSeed(1, 8301);
    std::mt19937 rng(seed);
    struct Case {
        Way way;
        bool keyBetween;
        int pauseMs;
    };
    std::vector<Case> cases;
    for (int round = 0; round < count; ++round)
        for (int w = Directly; w <= UnaskedAnswer; ++w)
            for (bool key : {false, true}) {
                if (w >= TimerInsideOwnWait && key)
                    continue;
                cases.push_back({Way(w), key, std::uniform_int_distribution<int>(300, 2000)(rng)});
            }
    auto question = [] { return kelq_askBox("&Ja", "&Nein", nullptr, 2, "Konto nicht vorhanden!\nNeues Konto anlegen?"); };
    // A thread's work of 300 ms; its end comes back as a posted call.
    auto threadThen = [](QObject *context, std::function<void()> then) {
        QThread *t = QThread::create([] { QThread::msleep(300); });
        QObject::connect(t, &QThread::finished, context, [t, then] {
            t->wait();
            t->deleteLater();
            then();
        });
        t->start();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(names[c.way]) + (c.keyBetween ? ", a key typed between" : "") + ", Return after " +
                     std::to_string(c.pauseMs) + " ms, seed " + std::to_string(seed));
        const bool meantTaken = !c.keyBetween && c.way < TimerInsideOwnWait;
        ActWindow a;
        ASSERT_TRUE(kelq_test::showActive(a.w));
        a.field->setFocus();
        int result = -1;
        QDialog form(&a.w);
        auto *ok = new QPushButton(QStringLiteral("OK"), &form);
        QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
        a.onAct = [&] {
            switch (c.way) {
            case Directly:
                result = question();
                break;
            case AfterForm:
                QTimer::singleShot(400, &form, [&] {
                    PostedTypist clicker(0);
                    clicker.click(ok);
                    clicker.start();
                    if (c.keyBetween)
                        kelq_test::postKeyTo(form.windowHandle(), '4');
                });
                form.exec();
                result = question();
                break;
            case AfterOwnWait:
            case TimerInsideOwnWait: {
                QEventLoop wait;
                QTimer::singleShot(c.way == AfterOwnWait ? 400 : 1500, &wait, &QEventLoop::quit);
                if (c.way == TimerInsideOwnWait)
                    QTimer::singleShot(300, &a.w, [&] { result = question(); });
                wait.exec();
                if (c.way == AfterOwnWait)
                    result = question();
                break;
            }
            case AfterProgressWindow: {
                QDialog progress(&a.w);
                threadThen(&progress, [&progress] { progress.accept(); });
                progress.exec();
                result = question();
                break;
            }
            case PostedCall:
                QTimer::singleShot(0, &a.w, [&] { result = question(); });
                break;
            case PostedChain:
                QTimer::singleShot(0, &a.w, [&] { QTimer::singleShot(0, &a.w, [&] { result = question(); }); });
                break;
            case ThreadEndsWork: {
                const quint64 act = kelq_actWorkStarts();
                threadThen(&a.w, [&, act] {
                    kelq_actWorkEnds(act);
                    result = question();
                });
                break;
            }
            case UnaskedAnswer:
                threadThen(&a.w, [&] { result = question(); });
                break;
            }
        };
        kelq_test::ReturnAfterPause reader;
        kelq_test::BoxWatch watch;
        watch.onBox = [&](QDialog &d) { reader.arm(d, c.pauseMs, Answer::AltLetter, 2); };
        PostedTypist clicker(0);
        clicker.click(a.button);
        clicker.start();
        // A key typed right after the click, before the box is up or can
        // be seen (the form's one goes with the click on its OK).
        if (c.keyBetween && c.way != AfterForm)
            kelq_test::postKeyTo(a.w.windowHandle(), '4');
        EXPECT_TRUE(spinUntil([&] { return reader.looked && result >= 0 && !QApplication::activeModalWidget(); }, 10000));
        QTest::qWait(30);
        EXPECT_EQ(result, KELQ_ASK_B2);
        EXPECT_EQ(reader.closed, meantTaken) << (meantTaken ? "the reader's Return was refused" : "Return answered it");
        EXPECT_EQ(reader.noted, !meantTaken);
        EXPECT_FALSE(kelqBoxGuard::anyDropping());
    }
}

} // namespace
