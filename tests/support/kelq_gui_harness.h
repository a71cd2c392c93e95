// Test harness for widget tests (used with qt_test_main.cpp, which creates the
// one application frame): the modal hook that answers dialogs without a loop,
// a file-dialog stand-in, and helpers that act on a real modal loop from a
// timer (keys, clicks by button text, done()).
#pragma once

#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_std_dialog.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_accel.h"
#include "ui/kelq_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace kelq_test {

// Installs a modal hook for the scope and restores the previous one.
class ModalHook {
public:
    explicit ModalHook(kelqModalHook hook) : old_(kelq_setModalHook(std::move(hook))) {}
    ~ModalHook() { kelq_setModalHook(std::move(old_)); }
    ModalHook(const ModalHook &) = delete;
    ModalHook &operator=(const ModalHook &) = delete;

private:
    kelqModalHook old_;
};

// Answers the save-file dialog with a fixed name (empty: cancelled) for the
// scope and counts the questions.
class SaveFileAnswer {
public:
    explicit SaveFileAnswer(QString name)
        : old_(kelq_setSaveFileNameHook([this](QWidget *, const QString &proposed, const QString &filter) {
              ++asked;
              lastProposed = proposed;
              lastFilter = filter;
              return name_;
          })),
          name_(std::move(name))
    {
    }
    ~SaveFileAnswer() { kelq_setSaveFileNameHook(std::move(old_)); }
    SaveFileAnswer(const SaveFileAnswer &) = delete;
    SaveFileAnswer &operator=(const SaveFileAnswer &) = delete;

    int asked = 0;
    QString lastProposed;
    QString lastFilter;

private:
    kelqSaveFileNameFn old_;
    QString name_;
};

// Runs `action` on the next modal dialog that shows up (one other than the
// modal dialog active now, so nested dialogs work) once it is visible and
// active. Call it before the exec() that opens the dialog. A dialog that
// never shows up, or is still open long after the action, fails the test and
// is rejected so that no test hangs.
inline void onNextModal(std::function<void(QDialog &)> action)
{
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto *timer = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget *m = QApplication::activeModalWidget();
        auto *dlg = qobject_cast<QDialog *>(m);
        const bool ready = dlg && m != before && m->isVisible();
        if (ready && QApplication::activeWindow() != m)
            m->activateWindow();
        if (!(ready && QApplication::activeWindow() == m)) {
            if (clock->elapsed() > 20000) {
                timer->stop();
                ADD_FAILURE() << "no modal dialog showed up";
                delete clock;
                timer->deleteLater();
                if (dlg && m != before)
                    dlg->done(-1);
            }
            return;
        }
        timer->stop();
        delete clock;
        timer->deleteLater();
        QPointer<QDialog> guard = dlg;
        action(*dlg);
        // Hang protection only: the test decides when the dialog ends.
        QTimer::singleShot(20000, qApp, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "modal dialog still open";
                guard->done(-1);
            }
        });
    });
    timer->start(5);
}

// Shows the window and waits until it is the active one, so that keys and
// shortcuts reach it.
inline ::testing::AssertionResult showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    if (QTest::qWaitForWindowActive(&w))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "window did not become active";
}

// The button of the dialog that shows this text ('&' included), or NULL.
inline QAbstractButton *buttonByText(QWidget &dlg, const QString &text)
{
    for (QAbstractButton *b : dlg.findChildren<QAbstractButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Clicks the button with this text; fails the test when there is none.
inline void clickButton(QWidget &dlg, const QString &text)
{
    QAbstractButton *b = buttonByText(dlg, text);
    if (!b) {
        ADD_FAILURE() << "no button " << text.toStdString();
        return;
    }
    b->click();
}

// A key press and release as the user's keyboard gives it to the focus
// widget of the active window (shortcuts included).
inline void pressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *to = QApplication::focusWidget();
    if (!to)
        to = QApplication::activeWindow();
    if (!to) {
        ADD_FAILURE() << "no window takes keys";
        return;
    }
    QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
}

// Keys as the display queues them for a typist who does not wait for the
// window: one key each turn of the event loop (or every gapMs), to the
// window that has the focus when its turn comes, whatever the program is
// doing meanwhile.
class QueuedTypist : public QObject {
public:
    explicit QueuedTypist(int gapMs = 0) : gapMs_(gapMs) {}
    void text(const QString &t)
    {
        for (QChar c : t)
            keys_.push_back({c.toLatin1(), Qt::Key_unknown});
    }
    void key(Qt::Key k) { keys_.push_back({0, k}); }
    // Each a character (below 128) or a Qt::Key.
    void keys(const std::vector<int> &ks)
    {
        for (int k : ks)
            keys_.push_back(k < 128 ? Key{char(k), Qt::Key_unknown} : Key{0, Qt::Key(k)});
    }
    void start() { QTimer::singleShot(gapMs_, this, [this] { next(); }); }
    bool done() const { return keys_.empty(); }

private:
    struct Key {
        char c;
        Qt::Key k;
    };
    // The next key is on its way before this one is handled: a key that
    // opens a window with a loop of its own does not hold up the rest.
    void next()
    {
        if (keys_.empty())
            return;
        const Key key = keys_.front();
        keys_.pop_front();
        start();
        QWindow *to = QGuiApplication::focusWindow();
        if (!to)
            return;
        if (key.c)
            QTest::keyClick(to, key.c);
        else
            QTest::keyClick(to, key.k);
    }
    const int gapMs_;
    std::deque<Key> keys_;
};

// Milliseconds on one steady clock shared by the tests and their typists.
inline qint64 nowMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// When any posted typist last put a key or click into the queue (nowMs; -1:
// none yet).
inline qint64 &lastKeyPostedAt()
{
    static qint64 at = -1;
    return at;
}

// How long the keyboard has been quiet when a test's reader looks up and
// answers a box: the typist has stopped.
inline constexpr int kReaderLooksUpMs = 300;

// True once the box has been up long enough to be seen and no posted typist
// has typed for kReaderLooksUpMs.
inline bool readerMayAnswer(qint64 boxShownAt)
{
    const qint64 now = nowMs();
    return now - boxShownAt >= kelq_boxSeenMs && now - lastKeyPostedAt() >= kReaderLooksUpMs;
}

// The number of generated scripts and the seed of a rule test: the given
// ones, or OV_BOX_SCRIPTS and OV_BOX_SEED from the environment for a longer
// run on a developer's machine.
inline std::pair<int, unsigned> scriptsAndSeed(int count, unsigned seed)
{
    if (const char *n = std::getenv("OV_BOX_SCRIPTS"); n && std::atoi(n) > 0)
        count = std::atoi(n);
    if (const char *s = std::getenv("OV_BOX_SEED"); s && *s)
        seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return {count, seed};
}

// Keys as the display puts them into the event queue for a typist who does
// not look at the window: posted key events (press and release) to the
// window that has the focus when each key is typed. Gap 0 puts every key
// into the queue at once, as a burst typed with no delay arrives; a gap
// posts one key every gapMs, whatever the program shows meanwhile. stop()
// is the typist looking up: what has not been typed yet is not typed.
class PostedTypist : public QObject {
public:
    explicit PostedTypist(int gapMs = 0) : gapMs_(gapMs) {}
    void text(const QString &t)
    {
        for (QChar c : t)
            keys_.push_back({c, 0, nullptr, QPoint()});
    }
    void key(int k) { keys_.push_back({QChar(), k, nullptr, QPoint()}); }
    // Each a character (below 128) or a Qt::Key.
    void keys(const std::vector<int> &ks)
    {
        for (int k : ks)
            keys_.push_back(k < 128 ? Key{QChar(char(k)), 0, nullptr, QPoint()} : Key{QChar(), k, nullptr, QPoint()});
    }
    // A pause of the typist before the next key, on top of the gap (a
    // typist reading the next figure from paper).
    void pause(int ms) { keys_.push_back({QChar(), 0, nullptr, QPoint(), ms}); }
    // A click with the left button on the widget (at its middle unless a
    // point of it is given), in its turn among the keys.
    void click(QWidget *w, QPoint at = QPoint(-1, -1)) { keys_.push_back({QChar(), 0, w, at}); }
    // When the last key went into the queue (nowMs; -1: none yet).
    qint64 lastPostedAt() const { return lastPostedAt_; }
    void start()
    {
        int wait = gapMs_;
        while (!keys_.empty() && keys_.front().pauseMs > 0) {
            wait += keys_.front().pauseMs;
            keys_.pop_front();
        }
        if (wait <= 0) {
            while (!keys_.empty() && keys_.front().pauseMs <= 0)
                postNext();
            if (!keys_.empty())
                start();
            return;
        }
        QTimer::singleShot(wait, Qt::PreciseTimer, this, [this] {
            if (keys_.empty())
                return;
            postNext();
            start();
        });
    }
    void stop() { keys_.clear(); }
    bool done() const { return keys_.empty(); }
    int posted() const { return posted_; }

    // The key code and text of one typed character.
    static std::pair<int, QString> keyOf(QChar c)
    {
        if (c == QLatin1Char(' '))
            return {Qt::Key_Space, QStringLiteral(" ")};
        return {int(c.toUpper().unicode()), QString(c)};
    }

private:
    struct Key {
        QChar c;
        int k;
        QPointer<QWidget> clicked;
        QPoint at;
        int pauseMs = 0;
    };
    void postNext()
    {
        const Key key = keys_.front();
        keys_.pop_front();
        if (key.clicked) {
            QWidget *w = key.clicked;
            QWindow *win = w->window()->windowHandle();
            const QPoint in = key.at.x() < 0 ? w->rect().center() : key.at;
            const QPointF at = w->mapTo(w->window(), in);
            const QPointF global = w->mapToGlobal(in);
            for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    win, new QMouseEvent(t, at, at, global, Qt::LeftButton,
                                         t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                         Qt::NoModifier));
            ++posted_;
            lastPostedAt_ = nowMs();
            lastKeyPostedAt() = lastPostedAt_;
            return;
        }
        QWindow *to = QGuiApplication::focusWindow();
        if (!to)
            return;
        ++posted_;
        lastPostedAt_ = nowMs();
        lastKeyPostedAt() = lastPostedAt_;
        int code = key.k;
        QString text;
        if (!key.c.isNull())
            std::tie(code, text) = keyOf(key.c);
        else if (code == Qt::Key_Return || code == Qt::Key_Enter)
            text = QStringLiteral("\r");
        const Qt::KeyboardModifiers mods = key.c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, code, mods, text));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, code, mods, text));
    }
    const int gapMs_;
    std::deque<Key> keys_;
    int posted_ = 0;
    qint64 lastPostedAt_ = -1;
};

// How a box is answered once it has been up long enough to be seen. The
// keys (Return, Space, Right and Return) are a reader's first try: the box
// takes no plain key, says so, and the reader then gives the focused
// button's letter with Alt. AltLetter gives the button's letter at once,
// Click clicks it.
enum class Answer { ReturnKey, SpaceKey, RightThenReturn, Click, AltLetter };

// The button of a box the answer means: 1-3 from left to right (a one-button
// box's only button), 0 the one with the focus.
inline QAbstractButton *boxButton(QDialog &box, int button)
{
    const QList<QAbstractButton *> all = box.findChildren<QAbstractButton *>();
    std::vector<QAbstractButton *> shown;
    for (QAbstractButton *x : all)
        if (x->isVisible())
            shown.push_back(x);
    std::sort(shown.begin(), shown.end(), [](QAbstractButton *l, QAbstractButton *r) { return l->x() < r->x(); });
    if (button <= 0)
        for (QAbstractButton *x : shown)
            if (x->hasFocus() || (shown.size() == 1))
                return x;
    if (shown.empty())
        return nullptr;
    return shown[std::min<size_t>(shown.size() - 1, size_t(std::max(0, button - 1)))];
}

// The button's '&' letter with Alt, posted as the display gives it.
inline void postAltLetter(QDialog &box, QAbstractButton &b)
{
    const int ch = kelq_mnemonicChar(b.text());
    const int key = kelq_accelKey(ch);
    if (!key) {
        ADD_FAILURE() << "no letter on " << b.text().toStdString();
        return;
    }
    QWindow *to = box.windowHandle();
    const QString text = QString(QChar(ch)).toLower();
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::AltModifier, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::AltModifier, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
}

// A click as the display gives it: to the window, at the button.
inline void clickThroughWindow(QWidget &w)
{
    QTest::mouseClick(w.window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      w.mapTo(w.window(), w.rect().center()));
}

// The time stamp the display gives an input event made now.
inline quint64 inputStampNow()
{
    return quint64(std::max<qint64>(1, kelq_inputTimeNow()));
}

// A click on the middle of w made at `stamp` and delivered now: posted to
// its window, as the display hands on a click that waited in the queue.
inline void postClickStamped(QWidget &w, quint64 stamp)
{
    QWindow *win = w.window()->windowHandle();
    const QPointF at = w.mapTo(w.window(), w.rect().center());
    const QPointF global = w.mapToGlobal(w.rect().center());
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        auto *e = new QMouseEvent(t, at, at, global, Qt::LeftButton,
                                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        e->setTimestamp(stamp);
        QCoreApplication::postEvent(win, e);
    }
}

// A key press (and, unless held, its release) posted to the window as the
// display gives it: with its text, Shift for a capital.
inline void postKeyTo(QWindow *to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool release = true)
{
    QString text;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Space)
        text = QStringLiteral(" ");
    else if (key < 128 && QChar(key).isPrint())
        text = (mods & Qt::ShiftModifier) ? QString(QChar(key)).toUpper() : QString(QChar(key)).toLower();
    const int code = key < 128 && QChar(key).isLetter() ? QChar(key).toUpper().unicode() : key;
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, code, mods, text));
    if (release)
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, code, mods, text));
}

// Answers the next box once it has been up long enough to be seen and the
// typist has stopped (never before) and, when told, after a further pause; records how long it had
// been up, when it could be answered, that it was still open when answered
// and how many presses the answer took.
struct GuardedAnswer {
    qint64 upMs = -1;
    qint64 guardOverAt = -1; // nowMs
    bool stillOpenAfterGuard = false;
    int pauseMs = 0;
    int presses = 0;
    // The box said why a key was not taken when it was answered.
    bool noted = false;
    // Runs right before the answer, while this box is the modal one: arms
    // the answer of the box that comes next.
    std::function<void()> then;
    void arm(Answer how, int button = 0)
    {
        onNextModalGuarded([this, how, button](QDialog &box, qint64 up) {
            upMs = up;
            guardOverAt = nowMs();
            QPointer<QDialog> guard = &box;
            QTimer::singleShot(pauseMs, &box, [this, guard, how, button] {
                stillOpenAfterGuard = guard && guard->isVisible();
                if (!guard)
                    return;
                noted = kelqBoxGuard::note(*guard) != nullptr;
                if (then)
                    then();
                presses = answer(*guard, how, button);
            });
        });
    }
    // Gives the answer; returns the presses it took (a refused key and the
    // letter after it: 2).
    static int answer(QDialog &box, Answer how, int button)
    {
        auto post = [&box](int key) {
            QWindow *to = box.windowHandle();
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        };
        // The reader's key: then, the box still up and saying why, the
        // letter of the button that key would have pressed.
        auto keyThenLetter = [&box, &post](std::vector<int> keys) {
            QPointer<QDialog> guard = &box;
            QAbstractButton *meant = boxButton(box, 0);
            if (keys.front() == Qt::Key_Right) {
                // The button right of the focused one is meant; Right wraps
                // from the last to the first.
                for (int i = 1; i <= 3; ++i)
                    if (boxButton(box, i) == meant) {
                        QAbstractButton *next = boxButton(box, i + 1);
                        meant = next == meant ? boxButton(box, 1) : next;
                        break;
                    }
            }
            for (int k : keys)
                post(k);
            QTest::qWait(20);
            if (!guard || !guard->isVisible())
                return int(keys.size());
            if (meant)
                postAltLetter(*guard, *meant);
            return int(keys.size()) + 1;
        };
        switch (how) {
        case Answer::ReturnKey:
            return keyThenLetter({Qt::Key_Return});
        case Answer::SpaceKey:
            return keyThenLetter({Qt::Key_Space});
        case Answer::RightThenReturn:
            return keyThenLetter({Qt::Key_Right, Qt::Key_Return});
        case Answer::AltLetter:
            if (QAbstractButton *b = boxButton(box, button))
                postAltLetter(box, *b);
            return 1;
        case Answer::Click:
            // The question's buttons from left to right; a one-button box's
            // only button.
            if (QAbstractButton *b = boxButton(box, std::max(1, button)))
                clickThroughWindow(*b);
            return 1;
        }
        return 0;
    }
    // The action runs once the box has been up long enough to be seen and
    // the typist has stopped.
    static void onNextModalGuarded(std::function<void(QDialog &, qint64)> action)
    {
        kelq_test::onNextModal([action](QDialog &d) {
            QPointer<QDialog> box = &d;
            auto *clock = new QElapsedTimer;
            clock->start();
            auto *poll = new QTimer(&d);
            QObject::connect(poll, &QTimer::timeout, poll, [box, poll, clock, action] {
                if (!box || !readerMayAnswer(nowMs() - clock->elapsed()))
                    return;
                poll->stop();
                const qint64 up = clock->elapsed();
                delete clock;
                action(*box, up);
            });
            poll->start(5);
        });
    }
};

// A reader who presses Return on a box pauseMs after it showed and looks
// 200 ms later: whether the Return closed it and whether the box said why
// not. A box still up is then answered as `then` says (button as in
// GuardedAnswer::answer), so that no test is left with it.
struct ReturnAfterPause {
    bool looked = false;
    bool closed = false;
    bool noted = false;
    void arm(QDialog &d, int pauseMs, Answer then, int button)
    {
        QPointer<QDialog> box = &d;
        QTimer::singleShot(pauseMs, &d, [this, box, then, button] {
            if (!box)
                return;
            postKeyTo(box->windowHandle(), Qt::Key_Return);
            QTimer::singleShot(200, qApp, [this, box, then, button] {
                looked = true;
                closed = !box || !box->isVisible();
                noted = box && kelqBoxGuard::note(*box) != nullptr;
                if (box && box->isVisible())
                    GuardedAnswer::answer(*box, then, button);
            });
        });
    }
};

// Calls onBox for every message box or question that shows while it lives
// (the framework's boxes, not forms), at the moment it shows.
class BoxWatch : public QObject {
public:
    BoxWatch() { qApp->installEventFilter(this); }
    ~BoxWatch() override { qApp->removeEventFilter(this); }
    std::function<void(QDialog &)> onBox;

    // Runs the action on the box once it has been up long enough to be
    // seen and the typist has stopped. Given the typist, the reader is that
    // typist looking up: never while it still has keys to type, however
    // long the keyboard has been quiet (a loaded machine puts its keys far
    // apart, and a reader who answered in such a gap would type on after
    // the answer).
    static void afterGuard(QDialog &box, std::function<void(QDialog &)> action,
                           const PostedTypist *typist = nullptr)
    {
        QPointer<QDialog> guard = &box;
        QPointer<const PostedTypist> typing = typist;
        auto *poll = new QTimer(&box);
        const qint64 from = nowMs();
        QObject::connect(poll, &QTimer::timeout, poll, [guard, typing, poll, action, from] {
            if (!guard || (typing && !typing->done()) || !readerMayAnswer(from) || !guard->isVisible())
                return;
            poll->stop();
            action(*guard);
        });
        poll->start(5);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Show && onBox &&
            (qobject_cast<kelqAskDialog *>(watched) || qobject_cast<kelqStdDialog *>(watched) ||
             qobject_cast<FailureDialog *>(watched)))
            onBox(*static_cast<QDialog *>(watched));
        return false;
    }
};

} // namespace kelq_test
