// Keys typed ahead of a question: taken aside while it is up and given back
// to the window they were typed in once the hold ends, in their order, each
// to the field that has the focus by then, also when other boxes come up
// between the end of the hold and the moment they can be given back.
#include "support/kelq_gui_harness.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_typed_ahead.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using kelq_test::onNextModal;

using kelq_test::QueuedTypist;

// Answers the next question "Nein" once every key typed ahead is out.
void answerNeinAfter(const QueuedTypist &typist)
{
    onNextModal([&typist](QDialog &d) {
        QPointer<QDialog> box = &d;
        auto *poll = new QTimer(&d);
        QObject::connect(poll, &QTimer::timeout, poll, [&typist, box] {
            if (box && box->isVisible() && typist.done())
                kelq_test::clickButton(*box, "Nein");
        });
        poll->start(10);
    });
}

// Closes the next box after it has been up for a while: long enough for
// any key given back meanwhile to reach the window it blocks.
void closeAfterAWhile()
{
    onNextModal([](QDialog &d) {
        QPointer<QDialog> box = &d;
        QTimer::singleShot(150, &d, [box] {
            if (box)
                box->done(0);
        });
    });
}

TEST(TypedAheadHold, KeysWaitUntilTheBoxesShownAfterTheHoldAreClosed)
{
    struct Case {
        const char *what;
        std::function<void()> after; // what runs right after the hold ended
    } cases[] = {
        {"nothing after the question", [] {}},
        {"an error box",
         [] {
             closeAfterAWhile();
             kelq_errorBox("Betrag stimmt nicht");
         }},
        {"two boxes one after the other",
         [] {
             closeAfterAWhile();
             kelq_errorBox("Erster Fehler");
             closeAfterAWhile();
             kelq_warningBox("Zweite Meldung");
         }},
        {"a question without a hold",
         [] {
             onNextModal([](QDialog &d) {
                 QPointer<QDialog> box = &d;
                 QTimer::singleShot(150, &d, [box] {
                     if (box)
                         kelq_test::clickButton(*box, "Nein");
                 });
             });
             kelq_askBox("Ja", "Nein", nullptr, 2, "Noch eine Frage?");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *first = new QLineEdit(&w);
        auto *second = new QLineEdit(&w);
        layout->addWidget(first);
        layout->addWidget(second);
        ASSERT_TRUE(kelq_test::showActive(w));
        first->setFocus();
        QueuedTypist typist;
        typist.keys({'1', '2', Qt::Key_Tab, '3', '4', 'x'});
        answerNeinAfter(typist);
        {
            const kelqTypedAheadHold hold;
            typist.start();
            EXPECT_EQ(kelq_askBox("Ja", "Nein", nullptr, 2, "Konto nicht vorhanden!"), KELQ_ASK_B2);
        }
        c.after();
        for (int i = 0; i < 100 && second->text().size() < 3; ++i)
            QTest::qWait(10);
        EXPECT_EQ(first->text(), "12");
        EXPECT_EQ(second->text(), "34x");
    }
}

} // namespace
