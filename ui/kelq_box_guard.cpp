// The guard of the message boxes: drops what is typed while a box is up
// until the user answers it deliberately.
#include "ui/kelq_box_guard.h"

#include "ui/kelq_accel.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int g_boxGuardsDropping = 0;

// What the user does, as the toolkit delivers it.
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

// A modifier alone is no key typed: Alt goes down before the letter of a
// deliberate answer, Shift before a capital.
bool boxGuardIsModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The key of a '&' letter typed with Alt (and nothing but Shift beside it),
// or 0.
int boxGuardAltLetter(const QKeyEvent &k)
{
    const Qt::KeyboardModifiers mods = k.modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
        return 0;
    return k.key();
}

// The X11 core key press: the first byte of every event of the display's
// protocol is its type, the top bit telling only whether another client
// sent it; the window the key went to follows the time stamp and the root.
constexpr std::uint8_t boxGuardX11KeyPress = 2;
constexpr size_t boxGuardX11EventWindowAt = 12;

// The buttons of a box a user can press, from left to right.
std::vector<QAbstractButton *> boxButtons(const QDialog &box)
{
    std::vector<QAbstractButton *> out;
    for (QAbstractButton *b : box.findChildren<QAbstractButton *>())
        if (b->isVisible() && b->isEnabled() && kelq_mnemonicChar(b->text()) != 0)
            out.push_back(b);
    std::sort(out.begin(), out.end(), [](const QAbstractButton *l, const QAbstractButton *r) {
        return l->y() != r->y() ? l->y() < r->y() : l->x() < r->x();
    });
    return out;
}

} // namespace

kelqBoxGuard::kelqBoxGuard(QDialog &box) : box_(&box)
{
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
}

kelqBoxGuard::~kelqBoxGuard()
{
    if (dropping_) {
        // What waits now was typed while the box was up and guarded.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        stopDropping();
    }
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
}

bool kelqBoxGuard::anyDropping()
{
    return g_boxGuardsDropping > 0;
}

QString kelqBoxGuard::noteText(const QDialog &box)
{
    const std::vector<QAbstractButton *> buttons = boxButtons(box);
    QString keys;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (i > 0)
            keys += i + 1 == buttons.size() ? QStringLiteral(" oder ") : QStringLiteral(", ");
        QString shown = buttons[i]->text();
        shown.replace(QLatin1String("&&"), QLatin1String("\x01"));
        shown.remove(QLatin1Char('&'));
        shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        keys += QStringLiteral("Alt+%1 (%2)").arg(QChar(kelq_mnemonicChar(buttons[i]->text())).toUpper(), shown);
    }
    QString out = QStringLiteral("Die getippten Tasten wurden nicht angenommen.");
    if (!keys.isEmpty())
        out += QStringLiteral(" Bitte %1 drücken oder %2 anklicken.")
                   .arg(keys, buttons.size() == 1 ? QStringLiteral("die Schaltfläche")
                                                  : QStringLiteral("eine Schaltfläche"));
    return out;
}

QLabel *kelqBoxGuard::note(const QDialog &box)
{
    return box.findChild<QLabel *>(QStringLiteral("boxNote"), Qt::FindDirectChildrenOnly);
}

void kelqBoxGuard::startDropping()
{
    if (dropping_)
        return;
    dropping_ = true;
    ++g_boxGuardsDropping;
    shown_.start();
}

void kelqBoxGuard::stopDropping()
{
    if (!dropping_)
        return;
    dropping_ = false;
    --g_boxGuardsDropping;
}

bool kelqBoxGuard::upLongEnough() const
{
    return shown_.isValid() && shown_.elapsed() >= kelq_boxSeenMs;
}

bool kelqBoxGuard::insideBox(QObject *watched) const
{
    if (!box_ || !watched)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == box_;
    if (watched->isWindowType())
        return watched == box_->windowHandle();
    return false;
}

QAbstractButton *kelqBoxGuard::buttonOf(const QKeyEvent &k) const
{
    const int key = boxGuardAltLetter(k);
    if (!key || !box_)
        return nullptr;
    for (QAbstractButton *b : boxButtons(*box_))
        if (kelq_accelKey(kelq_mnemonicChar(b->text())) == key)
            return b;
    return nullptr;
}

bool kelqBoxGuard::fieldLetter(const QKeyEvent &k) const
{
    const int key = boxGuardAltLetter(k);
    if (!key || !box_)
        return false;
    for (QLabel *l : box_->findChildren<QLabel *>())
        if (l->buddy() && l->isVisible() && l->buddy()->isEnabled() &&
            kelq_accelKey(kelq_mnemonicChar(l->text())) == key)
            return true;
    return false;
}

void kelqBoxGuard::fell()
{
    if (beeped_)
        return;
    beeped_ = true;
    kelq_beep();
    showNote();
}

void kelqBoxGuard::showNote()
{
    if (!box_ || note_)
        return;
    // Below everything the box shows, so that nothing the user may be
    // aiming at moves; the box grows by the line.
    int bottom = 0;
    for (QWidget *w : box_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            bottom = std::max(bottom, w->geometry().bottom() + 1);
    const int margin = kelq_fitX(box_, 10);
    auto *label = new kelQLabel(box_);
    label->setObjectName(QStringLiteral("boxNote"));
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setText(noteText(*box_));
    const int width = box_->width() - 2 * margin;
    const int height = label->heightForWidth(width);
    label->setGeometry(margin, bottom + kelq_fitY(box_, 6), width, height);
    label->setMinimumSize(width, height);
    box_->setFixedSize(box_->width(), label->geometry().bottom() + 1 + kelq_fitY(box_, 8));
    label->show();
    note_ = label;
}

bool kelqBoxGuard::dropInput(QObject *watched, QEvent *e)
{
    const QEvent::Type t = e->type();
    if (!boxGuardIsUserInput(t))
        return false;
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        const int key = k->key();
        // An event dropped here goes no further, so its release is seen
        // once: by the window, or by the widget it was sent to.
        const bool pressedInGuard = t == QEvent::KeyRelease && pressedKeys_.erase(key) > 0;
        if (!dropping_ && !pressedInGuard)
            return false;
        if (dropping_ && t != QEvent::KeyRelease && upLongEnough()) {
            if (QAbstractButton *b = buttonOf(*k)) {
                // The override is taken here, so that no shortcut of the
                // window behind gets the letter; the press answers.
                e->accept();
                if (t == QEvent::KeyPress) {
                    stopDropping();
                    pressedKeys_.insert(key);
                    b->click();
                }
                return true;
            }
            if (fieldLetter(*k)) {
                // The label's own shortcut moves the focus to its field.
                stopDropping();
                return false;
            }
        }
        if (dropping_ && t == QEvent::KeyPress) {
            pressedKeys_.insert(key);
            if (!boxGuardIsModifier(key))
                fell();
        }
        e->accept();
        return true;
    }
    if (t == QEvent::MouseButtonRelease && pressDropped_) {
        pressDropped_ = false;
        e->accept();
        return true;
    }
    if (!dropping_)
        return false;
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
        if (insideBox(watched) && upLongEnough()) {
            stopDropping();
            return false;
        }
        pressDropped_ = true;
    }
    if (t == QEvent::InputMethod)
        fell();
    e->accept();
    return true;
}

bool kelqBoxGuard::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == box_ && e->type() == QEvent::Show)
        startDropping();
    return dropInput(watched, e);
}

bool kelqBoxGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!dropping_ || !message || eventType != "xcb_generic_event_t")
        return false;
    const auto *bytes = static_cast<const std::uint8_t *>(message);
    if ((bytes[0] & 0x7f) != boxGuardX11KeyPress)
        return false;
    // Keys sent to the box itself come on as the toolkit's key events.
    std::uint32_t window = 0;
    std::memcpy(&window, bytes + boxGuardX11EventWindowAt, sizeof window);
    const QWindow *own = box_ ? box_->windowHandle() : nullptr;
    if (!own || window != static_cast<std::uint32_t>(own->winId()))
        fell();
    return false;
}

int kelq_execGuarded(QDialog &box)
{
    const kelqBoxGuard guard(box);
    return box.exec();
}
