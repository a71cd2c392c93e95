// The guard every message box and question of the framework runs under.
// A box comes up in the middle of typing: the keys already waiting and
// those the typist's fingers are still putting down were meant for the
// fields, not for the box, and where they were meant to go cannot be known
// once the box has changed the line. So from the moment the box shows,
// every key, shortcut and click is dropped until the keyboard has been
// quiet for a while and the box has been up as long; each key dropped
// starts the quiet time again, and each run of dropped keys beeps once.
// Only what comes after that answers the box, and nothing dropped is ever
// given to a field afterwards. A typist who keeps typing blind therefore
// never answers a box: the beep and the box tell them to stop.
// Not the boxes themselves (kelqStdDialog, kelqAskDialog, FailureDialog).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <set>

class QDialog;

// How long the keyboard must have been quiet, and the box up, before a key
// answers it. A typist going on blind leaves gaps between keys well below
// this (a tenth of a second between keys, two or three tenths where a hand
// moves to Return or the number pad), and the eye needs about a quarter of
// a second to see that something new is on the screen and stop the hand;
// anyone who reads a box takes longer than this before answering it, so
// the guard is never in the way of a reader.
inline constexpr int kelq_boxQuietMs = 500;

class kelqBoxGuard : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches the box: the guard starts when it shows. A box that never
    // shows (answered by the modal hook of the tests) drops nothing.
    explicit kelqBoxGuard(QDialog &box);
    // A box closed while still guarded (by the program) drops what waits.
    ~kelqBoxGuard() override;
    kelqBoxGuard(const kelqBoxGuard &) = delete;
    kelqBoxGuard &operator=(const kelqBoxGuard &) = delete;

    // True while some box drops input.
    static bool anyDropping();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Keys the display sends to a window the box blocks never become key
    // events of the toolkit, yet they are keys typed blind all the same.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void startDropping();
    void quietOver();
    void typed();
    bool dropInput(QEvent *e);

    QPointer<QDialog> box_;
    // Runs from the box showing and from each key dropped; the guard ends
    // when it runs out.
    QTimer quiet_;
    bool dropping_ = false;
    bool beeped_ = false;
    // Keys whose press was dropped: their release, when it comes after the
    // guard, goes too, so that no half key reaches the box.
    std::set<int> pressedKeys_;
};
