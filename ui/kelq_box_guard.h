// The guard every message box and question of the framework runs under.
// A box comes up in the middle of typing: the keys already waiting and
// those the typist's fingers are still putting down were meant for the
// fields, not for the box, and where they were meant to go cannot be known
// once the box has changed the line. So from the moment the box shows
// until it has been up for a fixed time, every key and click is dropped,
// with one beep; only what comes after that answers the box, and nothing
// dropped is ever given to a field afterwards.
// Not the boxes themselves (kelqStdDialog, kelqAskDialog, FailureDialog).
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <set>

class QDialog;

// How long a box drops input after it showed: longer than a burst of keys
// typed ahead takes to arrive and than a typist needs to notice the box,
// shorter than anyone takes to read it and answer. Fixed: keys typed on
// do not prolong it, or a typist who keeps typing could never answer.
inline constexpr int kelq_boxGuardMs = 400;

class kelqBoxGuard : public QObject {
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
    // Counts a box the framework was asked to show (kelq_boxesAsked).
    static void noteAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void startDropping();
    void stopDropping();
    bool dropInput(QEvent *e);

    QPointer<QDialog> box_;
    QTimer timer_;
    bool dropping_ = false;
    bool beeped_ = false;
    // Keys whose press was dropped: their release, when it comes after the
    // guard, goes too, so that no half key reaches the box.
    std::set<int> pressedKeys_;
};

// Number of message boxes and questions the framework was asked to show
// since the start (shown, answered by a test's hook or delegated): code that
// must not act on a key once a box came up between the key and its action
// compares it before and after.
int kelq_boxesAsked();
