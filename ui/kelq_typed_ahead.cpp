#include "ui/kelq_typed_ahead.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <memory>

namespace {

kelqTypedAheadHold *g_innermostHold = nullptr;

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
    // The keys go on once the code that took the hold has moved the focus
    // on, from the event loop; one after the other, so that a key that
    // brings up a box of its own has it over before the next one comes.
    auto keys = std::make_shared<std::vector<HeldKey>>(std::move(keys_));
    QPointer<QWindow> window = window_;
    QTimer::singleShot(0, qApp, [keys, window] {
        for (const HeldKey &k : *keys) {
            for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
                if (!window)
                    return;
                QKeyEvent e(t, k.key, k.modifiers, k.text);
                QCoreApplication::sendEvent(window, &e);
            }
        }
    });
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
