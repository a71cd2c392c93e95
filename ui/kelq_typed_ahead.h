// Keys typed ahead of a question. A fast typist's keys wait in the queue
// while a field check runs; a question that the check brings up took them
// as its answer (Return pressing its default button), and dropped those
// that reached the window it blocks. A hold taken around such a check
// keeps them out of the question: once a question comes up under the hold,
// the input already waiting and every key that comes until the typing has
// paused are taken aside, and when the hold ends (the question
// and whatever it opened are over) the keys go to the window they were
// typed in, each to the field that has the focus by then; a box that comes
// up after the hold ended is over before they go on. Clicks in that time
// are dropped, as the question would have dropped them. Keys given back
// act as typed: a shortcut among them runs, as it would have run had no
// question come. Without a question the hold does nothing.
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <vector>

class kelqTypedAheadHold : public QObject {
    Q_OBJECT
public:
    kelqTypedAheadHold();
    ~kelqTypedAheadHold() override;
    kelqTypedAheadHold(const kelqTypedAheadHold &) = delete;
    kelqTypedAheadHold &operator=(const kelqTypedAheadHold &) = delete;

    // Called before a question shows: the innermost hold taken, if any,
    // takes the keys aside from now until the typing has stopped.
    static void beforeQuestion();

    // The pause after the question came up or after the last key taken
    // aside from which keys are the question's: shorter than anyone takes
    // to read a question and answer it, longer than the gap between two
    // keys of a typist.
    static constexpr int graceMs = 500;

    // How often keys waiting to be given back look again whether the box
    // that blocks their window has gone.
    static constexpr int waitMs = 20;

    struct HeldKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    static void scheduleGiveBack(int delayMs);
    static void giveBack();
    void startCatching();
    void stopCatching();

    kelqTypedAheadHold *outer_;
    QPointer<QWindow> window_;
    bool catching_ = false;
    QTimer quiet_;
    std::vector<HeldKey> keys_;
};
