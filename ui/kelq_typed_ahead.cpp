#include "ui/kelq_typed_ahead.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <deque>

namespace {

kelqTypedAheadHold *g_innermostHold = nullptr;

// Keys of holds that have ended, waiting to be given back, oldest first.
struct GivenBackKey {
    QPointer<QWindow> window;
    kelqTypedAheadHold::HeldKey key;
};
std::deque<GivenBackKey> g_givenBack;
bool g_giveBackArmed = false;
bool g_givingBack = false;

bool isPointerInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

kelqTypedAheadHold::kelqTypedAheadHold() : outer_(g_innermostHold)
{
    g_innermostHold = this;
}

kelqTypedAheadHold::~kelqTypedAheadHold()
{
    g_innermostHold = outer_;
    stopCatching();
    if (keys_.empty() || !window_)
        return;
    for (const HeldKey &k : keys_)
        g_givenBack.push_back({window_, k});
    keys_.clear();
    scheduleGiveBack(0);
}

// The keys go on once the code that took the hold has moved the focus on,
// from the event loop; one after the other, so that a key that brings up a
// box of its own has it over before the next one comes. A box that comes up
// after the hold ended (a message of the same check) runs an event loop of
// its own in which the window the keys belong to is blocked and would drop
// them: they wait until no other window is modal, in their order.
void kelqTypedAheadHold::scheduleGiveBack(int delayMs)
{
    if (g_giveBackArmed)
        return;
    g_giveBackArmed = true;
    QTimer::singleShot(delayMs, qApp, [] {
        g_giveBackArmed = false;
        giveBack();
    });
}

void kelqTypedAheadHold::giveBack()
{
    // A key given back may run code whose own hold gives its keys back: they
    // join the end of the queue and go on from here.
    if (g_givingBack) {
        scheduleGiveBack(waitMs);
        return;
    }
    g_givingBack = true;
    while (!g_givenBack.empty()) {
        QPointer<QWindow> window = g_givenBack.front().window;
        if (!window) {
            g_givenBack.pop_front();
            continue;
        }
        QWindow *modal = QGuiApplication::modalWindow();
        if (modal && modal != window) {
            scheduleGiveBack(waitMs);
            break;
        }
        const HeldKey k = g_givenBack.front().key;
        g_givenBack.pop_front();
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (!window)
                break;
            QKeyEvent e(t, k.key, k.modifiers, k.text);
            QCoreApplication::sendEvent(window, &e);
        }
    }
    g_givingBack = false;
}

void kelqTypedAheadHold::beforeQuestion()
{
    if (g_innermostHold && !g_innermostHold->catching_ && !g_innermostHold->window_)
        g_innermostHold->startCatching();
}

void kelqTypedAheadHold::startCatching()
{
    window_ = QGuiApplication::focusWindow();
    if (!window_)
        return;
    catching_ = true;
    qApp->installEventFilter(this);
    // What is waiting now was typed before the question is even built.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Nor are the keys of the typing going on when it came: a typist who
    // types from the paper sees it only when the typing stops.
    quiet_.setSingleShot(true);
    quiet_.setInterval(graceMs);
    connect(&quiet_, &QTimer::timeout, this, &kelqTypedAheadHold::stopCatching);
    quiet_.start();
}

void kelqTypedAheadHold::stopCatching()
{
    if (!catching_)
        return;
    catching_ = false;
    quiet_.stop();
    qApp->removeEventFilter(this);
}

bool kelqTypedAheadHold::eventFilter(QObject *watched, QEvent *e)
{
    if (!catching_)
        return false;
    const QEvent::Type t = e->type();
    // Every key press asks the widget with the focus whether it takes the
    // key before any shortcut runs, even in a window the question blocks,
    // where the press itself is dropped: that is where a key is caught.
    if (t == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        keys_.push_back({k->key(), k->modifiers(), k->text()});
        quiet_.start();
        e->accept();
        return true;
    }
    if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && watched->isWindowType())
        return true;
    return isPointerInput(t) && watched->isWindowType();
}
