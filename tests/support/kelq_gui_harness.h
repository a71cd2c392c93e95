// Test harness for widget tests (used with qt_test_main.cpp, which creates the
// one application frame): the modal hook that answers dialogs without a loop,
// a file-dialog stand-in, and helpers that act on a real modal loop from a
// timer (keys, clicks by button text, done()).
#pragma once

#include "ui/kelq_dialog.h"
#include "ui/kelq_file_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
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

} // namespace kelq_test
