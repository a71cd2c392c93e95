// The guard of the message boxes: drops what was typed ahead of a box.
#include "ui/kelq_box_guard.h"

#include "ui/kelq_msg.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

int g_boxGuardsDropping = 0;
int g_boxesAsked = 0;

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

} // namespace

kelqBoxGuard::kelqBoxGuard(QDialog &box) : box_(&box)
{
    timer_.setSingleShot(true);
    timer_.setInterval(kelq_boxGuardMs);
    connect(&timer_, &QTimer::timeout, this, &kelqBoxGuard::stopDropping);
    qApp->installEventFilter(this);
}

kelqBoxGuard::~kelqBoxGuard()
{
    if (dropping_) {
        // What waits now was typed while the box was up and guarded.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        timer_.stop();
        dropping_ = false;
        --g_boxGuardsDropping;
    }
    qApp->removeEventFilter(this);
}

bool kelqBoxGuard::anyDropping()
{
    return g_boxGuardsDropping > 0;
}

void kelqBoxGuard::startDropping()
{
    if (dropping_ || timer_.isActive())
        return;
    dropping_ = true;
    ++g_boxGuardsDropping;
    timer_.start();
}

void kelqBoxGuard::stopDropping()
{
    if (!dropping_)
        return;
    // Keys typed before the guard ended may still be on their way from the
    // display: fetched now, while they are still dropped.
    QGuiApplication::sync();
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
        if (dropping_ && t != QEvent::KeyRelease)
            pressedKeys_.insert(key);
    } else if (!dropping_) {
        return false;
    }
    if (!beeped_) {
        beeped_ = true;
        kelq_beep();
    }
    e->accept();
    return true;
}

bool kelqBoxGuard::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == box_ && e->type() == QEvent::Show)
        startDropping();
    return dropInput(e);
}

void kelqBoxGuard::noteAsked()
{
    ++g_boxesAsked;
}

int kelq_boxesAsked()
{
    return g_boxesAsked;
}
