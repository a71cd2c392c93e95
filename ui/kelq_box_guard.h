// The guard every message box and question of the framework runs under.
// A box comes up in the middle of typing, and nothing on the keyboard
// tells a typist who goes on reading from paper from a reader who looked
// up: the typist's Return after a pause of two seconds comes exactly like
// the reader's answer. So no plain key answers a box: from the moment it
// shows, every key is dropped, and the first one puts a line into the box
// that says how to answer (and beeps once). Only a deliberate act answers
// or opens the box: a button's letter with Alt, a click into the box, or
// Alt with the letter of one of its fields. From then on the box takes
// every key as any window does. Nothing dropped is given to a field
// afterwards; the keys typed blind are lost only while the box is up.
// Not the boxes themselves (kelqStdDialog, kelqAskDialog, FailureDialog).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <set>

class QAbstractButton;
class QDialog;
class QKeyEvent;
class QLabel;

// How long a box must have been up before a click or an Alt letter can be
// an answer to it. Nobody sees a change and moves a hand in less (it takes
// about a quarter of a second), and a click or a double click already on
// its way when the box came lands within it; a reader who answers at once
// is past it.
inline constexpr int kelq_boxSeenMs = 150;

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

    // True while some box drops input (shown, not yet answered or opened
    // by a deliberate act).
    static bool anyDropping();
    // The line a box shows once a key has fallen on it: how to answer it,
    // by the letters of its buttons from left to right.
    static QString noteText(const QDialog &box);
    // The box's note line, once shown (tests).
    static QLabel *note(const QDialog &box);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Keys the display sends to a window the box blocks never become key
    // events of the toolkit, yet they are keys typed blind all the same.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void startDropping();
    void stopDropping();
    void fell();
    void showNote();
    bool dropInput(QObject *watched, QEvent *e);
    bool upLongEnough() const;
    bool insideBox(QObject *watched) const;
    // The enabled, visible button of the box whose '&' letter the key is.
    QAbstractButton *buttonOf(const QKeyEvent &k) const;
    // A field of the box whose label's '&' letter the key is.
    bool fieldLetter(const QKeyEvent &k) const;

    QPointer<QDialog> box_;
    QElapsedTimer shown_;
    bool dropping_ = false;
    bool beeped_ = false;
    QPointer<QLabel> note_;
    // Keys whose press was dropped: their release, when it comes after the
    // guard, goes too, so that no half key reaches the box.
    std::set<int> pressedKeys_;
    // A mouse press dropped: its release goes as well.
    bool pressDropped_ = false;
};

// Runs the box modally under the guard and returns what exec() gives: the
// one way the framework's boxes come up, and with them every window that
// shows without the user having asked for it at that moment.
int kelq_execGuarded(QDialog &box);
