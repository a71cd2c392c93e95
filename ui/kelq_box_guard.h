// The one guard of the boxes on screen. Every message box and question of
// the framework runs under it, and so does every window that comes up
// without the user having asked for it at that moment; it knows them as a
// stack, and only the top one can be answered: input for a box below it or
// for a window the boxes block goes nowhere.
//
// How a box may be answered depends on how it came up. One that came up on
// the user's own deliberate act (a click, a letter with Alt, a command
// chosen in a menu, the answer to a box before it), with no key pressed or
// held since, takes Return on its focused button: the user is looking at
// the screen. That holds for a box the program's own work on the act
// brings up however long the work takes: after a form, a progress window
// or a wait of its own ended, or from a call the act's work posted for
// right after it. One that came up after a key, or on its own (a timer, an
// answer from the network), takes no plain key: nothing on the keyboard
// tells a typist who reads on from paper (and pauses up to two seconds
// before a Return) from a reader who looked up, so every key is dropped
// from the moment it shows. Either is answered by a button's letter with
// Alt or a click into it (Alt with the letter of a field's label moves
// there); a bare letter never answers a box, and a key pressed first puts a
// box of the first kind under the second's rule. Nothing counts before the
// box can have been seen (kelq_boxSeenMs), judged by the events' own time
// stamps, which the display gives them when the user acts: a click made
// before that, delivered late, is dropped all the same.
//
// What falls beeps once and puts a line into the box that says what was not
// taken and how to answer it now. Input that waited under a box the program
// (or the window's close button) ended is dropped when it arrives after it.
// Not the boxes themselves (kelqStdDialog, kelqAskDialog, FailureDialog).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAbstractButton;
class QDialog;
class QKeyEvent;
class QLabel;
class QWidget;
class kelQLabel;

// How long a box must have been up before input can be an answer to it.
// Nobody sees a change and moves a hand in less (it takes about a quarter
// of a second), and a click or a double click already on its way when the
// box came lands within it; a reader who answers at once is past it.
inline constexpr int kelq_boxSeenMs = 150;

class kelqBoxGuard : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
    struct Shown;

public:
    // Made once, by the application object, before any window: how a box
    // came up depends on what the user did before it, so the guard watches
    // all input from then on.
    kelqBoxGuard();
    ~kelqBoxGuard() override;
    kelqBoxGuard(const kelqBoxGuard &) = delete;
    kelqBoxGuard &operator=(const kelqBoxGuard &) = delete;

    // The application's guard; none before the application object exists.
    static kelqBoxGuard *instance();

    // Puts the box on top of the boxes on screen for the scope: the guard
    // judges it from when it shows until the scope ends.
    class Scope {
    public:
        explicit Scope(QDialog &box);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        kelqBoxGuard *guard_;
        Shown *shown_;
    };
    // Runs the box modally on top of the boxes on screen and returns what
    // exec() gives. A box that never shows (answered by the tests' modal
    // hook) drops nothing.
    int exec(QDialog &box);
    // The box asks something else now (its buttons changed): the line about
    // what it asked goes, and it is judged from now on as a box that came
    // up now.
    void changed(QDialog &box);

    // True while a box on screen drops input (not yet answered or opened).
    static bool anyDropping();
    // The box's line, once something fell on it.
    static QLabel *note(const QDialog &box);
    // Now, in the clock the display stamps input events in (ms). Asked
    // before any stamped event came (only synthesized input is then
    // stamped), it makes that clock ours.
    qint64 inputTimeNow();

    // Keys the display sends to a window a box blocks never become key
    // events of the toolkit, yet they are keys typed blind all the same.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The application tells the guard of every event it delivers in the
    // window thread, before (delivering) and after (delivered): what the
    // program does in between is the work of that event, so the guard knows
    // whether a box comes up in the work of the user's act or of something
    // else (a timer, an answer from the network).
    void delivering(const QObject *receiver, const QEvent *e);
    void delivered();
    // Work the act starts and a thread or the network ends later
    // (kelq_actWorkStarts, kelq_actWorkEnds).
    quint64 actWorkStarts() const;
    void actWorkEnds(quint64 act);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    enum class Verdict { Pass, Drop, Answered };

    Shown *find(const QDialog &box) const;
    Shown *top() const;
    void showing(Shown &s);
    bool askedNow(const Shown &s) const;
    void ended(Shown &s);
    Verdict judge(Shown &s, QObject *watched, QEvent *e, qint64 at, bool fresh);
    Verdict judgeKey(Shown &s, QKeyEvent &k, qint64 at, bool fresh);
    void record(QObject *watched, QEvent *e, Verdict v, bool fresh);
    void act(int key);
    void fell(Shown &s, const QString &what);
    void fellClick(Shown &s);
    void showNote(Shown &s);
    QString noteText(const Shown &s) const;
    QAbstractButton *returnTarget(const Shown &s) const;
    bool draining(quint64 stamp);
    qint64 localOf(quint64 stamp);
    bool fromAct() const;
    void markActWork();

    std::vector<std::unique_ptr<Shown>> stack_;

    // The clock: the least delay seen between an event's stamp and its
    // arrival gives the offset of the display's clock from ours.
    QElapsedTimer local_;
    bool haveOffset_ = false;
    qint64 offset_ = 0;

    // What the user did: each press gets a number; the last deliberate act
    // (its key, 0 for a click), the last key pressed that was none, and the
    // keys held down.
    quint64 seq_ = 0;
    quint64 actSeq_ = 0;
    int actKey_ = 0;
    quint64 keySeq_ = 0;

    // The events being delivered, outermost first, each numbered as it
    // starts. Work is what a timer, a posted call or the network starts;
    // ofAct whether it is the work of the user's act. actFrame_ is the
    // number of the event the last act came with.
    struct Frame {
        quint64 number = 0;
        bool work = false;
        bool ofAct = false;
    };
    std::vector<Frame> frames_;
    quint64 framesBegun_ = 0;
    quint64 actFrame_ = 0;
    // Calls the act's work posts are delivered before a marker of lowest
    // priority posted after it: until the last one arrives, a posted call
    // belongs to the act.
    quint64 actMarks_ = 0;
    bool actPostsPending_ = false;
    // Keys down, with when each was last pressed (or repeated): a key
    // whose release got lost (its window went) no longer counts after a
    // while, one held down repeats.
    std::map<int, qint64> held_;
    // The press last seen as ShortcutOverride: its KeyPress is the same key.
    const QEvent *lastKeyEvent_ = nullptr;
    int lastKeyType_ = 0;
    struct KeySeen {
        int key = 0;
        int mods = 0;
        quint64 stamp = 0;
        bool repeat = false;
    } override_;
    // Keys whose press answered a box: their releases go nowhere.
    std::set<int> answerReleases_;

    // Input that waited under a box ended while it dropped: stamped before
    // that end, or unstamped and queued before the marker posted then.
    qint64 drainBefore_ = 0;
    bool drainStamped_ = false;
    int drainMarks_ = 0;
    bool platformSaid_ = false;
};

// The program's application object: every event it delivers in the window
// thread is told to the box guard, before and after.
class kelqGuardedApplication : public QApplication {
public:
    kelqGuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *e) override;
};

// Runs the box modally under the guard and returns what exec() gives: the
// one way the framework's boxes come up, and with them every window that
// shows without the user having asked for it at that moment.
int kelq_execGuarded(QDialog &box);
// Work the user's act starts that a thread or the network ends later,
// with no window of the act's to wait in (a connection test): the act it
// starts in, taken when it starts (0 when no act of the user's starts it),
// and given back first thing in the handler of its end, so that a box that
// end brings up counts as brought up by the act while the user has done
// nothing since. Whatever the user did since, even a click, puts the box
// under the rule of a box come up on its own.
quint64 kelq_actWorkStarts();
void kelq_actWorkEnds(quint64 act);
// The guarded box asks something else now (kelqBoxGuard::changed).
void kelq_boxChanged(QDialog &box);
// Now, in the clock the display stamps input events in (ms): what a
// synthesized input event is stamped with.
qint64 kelq_inputTimeNow();

// Shows text as a line of the program's own: a bold label of parent at
// (x, y), wrapped to width and as high as its text needs. Makes the label
// when line is null, else changes the given one in place; returns it. The
// caller places it where nothing the user aims at moves, makes room for it
// and beeps (kelq_beep) when what it says is news: the box guard's line
// under a box's buttons is one.
kelQLabel *kelq_showLine(kelQLabel *line, QWidget *parent, const QString &text, int x, int y, int width);

// A key press the display reports: the native window it went to and its
// time stamp. The platform's part of the guard: X11 (xcb) events only;
// on other platforms none, and keys at a window a box blocks go unseen.
struct kelqNativeKey {
    quintptr window = 0;
    quint64 stamp = 0;
};
std::optional<kelqNativeKey> kelq_nativeKeyPress(const QByteArray &eventType, const void *message);
