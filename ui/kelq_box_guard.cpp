// The guard of the message boxes: drops what is typed while a box is up
// until the typist has stopped.
#include "ui/kelq_box_guard.h"

#include "ui/kelq_msg.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cstdint>

namespace {

int g_boxGuardsDropping = 0;

// What the user does, as the toolkit delivers it; the presses among them
// are what a typist puts down.
bool boxGuardIsUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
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

bool boxGuardIsPress(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

// The X11 core key press: the first byte of every event of the display's
// protocol is its type, the top bit telling only whether another client
// sent it.
constexpr std::uint8_t boxGuardX11KeyPress = 2;

} // namespace

kelqBoxGuard::kelqBoxGuard(QDialog &box) : box_(&box)
{
    quiet_.setSingleShot(true);
    // A coarse timer may run out a little early; the quiet time is a floor.
    quiet_.setTimerType(Qt::PreciseTimer);
    quiet_.setInterval(kelq_boxQuietMs);
    connect(&quiet_, &QTimer::timeout, this, &kelqBoxGuard::quietOver);
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
}

kelqBoxGuard::~kelqBoxGuard()
{
    if (dropping_) {
        // What waits now was typed while the box was up and guarded.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet_.stop();
        dropping_ = false;
        --g_boxGuardsDropping;
    }
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
}

bool kelqBoxGuard::anyDropping()
{
    return g_boxGuardsDropping > 0;
}

void kelqBoxGuard::startDropping()
{
    if (dropping_)
        return;
    dropping_ = true;
    ++g_boxGuardsDropping;
    quiet_.start();
}

void kelqBoxGuard::typed()
{
    // The quiet time starts again; it started when the box showed, so the
    // box has always been up at least as long when it runs out.
    quiet_.start();
    if (!beeped_) {
        beeped_ = true;
        kelq_beep();
    }
}

void kelqBoxGuard::quietOver()
{
    if (!dropping_)
        return;
    // Keys typed before the quiet time ran out may still be on their way
    // from the display: fetched now, while they are still dropped; one of
    // them starts the quiet time again.
    QGuiApplication::sync();
    if (quiet_.isActive() || !dropping_)
        return;
    dropping_ = false;
    --g_boxGuardsDropping;
}

bool kelqBoxGuard::dropInput(QEvent *e)
{
    const QEvent::Type t = e->type();
    if (!boxGuardIsUserInput(t))
        return false;
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // An event dropped here goes no further, so its release is seen
        // once: by the window, or by the widget it was sent to.
        const bool pressedInGuard = t == QEvent::KeyRelease && pressedKeys_.erase(key) > 0;
        if (!dropping_ && !pressedInGuard)
            return false;
        if (dropping_ && t == QEvent::KeyPress)
            pressedKeys_.insert(key);
    } else if (!dropping_) {
        return false;
    }
    // A release, the override asked before each key press and a wheel turn
    // go quietly; a press is a key or click typed blind.
    if (dropping_ && boxGuardIsPress(t))
        typed();
    e->accept();
    return true;
}

bool kelqBoxGuard::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == box_ && e->type() == QEvent::Show)
        startDropping();
    return dropInput(e);
}

bool kelqBoxGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (dropping_ && message && eventType == "xcb_generic_event_t" &&
        (*static_cast<const std::uint8_t *>(message) & 0x7f) == boxGuardX11KeyPress)
        typed();
    return false;
}
