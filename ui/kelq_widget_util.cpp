// Widget helpers: states, companions, vertical placement, palettes, widths.
// Stateless apart from kelqEnabledLook's saved colours.
#include "ui/kelq_widget_util.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QMoveEvent>
#include <QWidget>

#include <climits>

void kelq_setWidgetState(QWidget *w, int op)
{
    // A null widget is ignored, and an unknown op does nothing.
    if (!w)
        return;
    switch (op) {
    case KELQ_WIDGET_SHOW:
        w->show();
        break;
    case KELQ_WIDGET_HIDE:
        w->hide();
        break;
    case KELQ_WIDGET_ENABLE:
        w->setEnabled(true);
        break;
    case KELQ_WIDGET_DISABLE:
        w->setEnabled(false);
        break;
    default:
        break;
    }
}

void kelq_v_setWidgetsState(int op, std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets) {
        // A null entry ends the list, and the widgets after it are left alone.
        if (!w)
            break;
        kelq_setWidgetState(w, op);
    }
}

void kelq_followMove(QWidget *companion, const QMoveEvent *event)
{
    if (!companion || !event)
        return;
    // A move away from the origin while the companion already sits elsewhere is taken as the
    // widget's first placement. The companion keeps its own place.
    if (event->oldPos() == QPoint(0, 0) && companion->pos() != QPoint(0, 0))
        return;
    // Example: a move from (10,20) to (30,25) shifts the companion by (20,5).
    companion->move(companion->pos() + (event->pos() - event->oldPos()));
}

void kelq_v_setWidgetYPosRelOffset(int y, int *maxY, std::initializer_list<QWidget *> widgets)
{
    kelq_v_setWidgetYPosRelOffset(y, maxY, std::vector<QWidget *>(widgets));
}

void kelq_v_setWidgetYPosRelOffset(int y, int *maxY, const std::vector<QWidget *> &widgets)
{
    // The topmost widget lands at y and the others keep their spacing. Example: tops 30 and 50
    // with y 10 become 10 and 30, and *maxY is 30. An empty list gives -1.
    int top = INT_MAX;
    for (QWidget *w : widgets) {
        if (!w)
            break;
        top = std::min(top, w->y());
    }
    int highest = -1;
    for (QWidget *w : widgets) {
        if (!w)
            break;
        int ny = w->y() + (y - top);
        w->move(w->x(), ny);
        highest = std::max(highest, ny);
    }
    if (maxY)
        *maxY = highest;
}

QPalette kelq_enabledLookPalette(const QPalette &current, const QPalette &savedDisabled, bool on)
{
    QPalette p = current;
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        auto role = static_cast<QPalette::ColorRole>(r);
        const QBrush &active = current.brush(QPalette::Active, role);
        // Inactive takes the active colours. With on false, Disabled does too, so the widget
        // refuses input without greying.
        p.setBrush(QPalette::Inactive, role, active);
        p.setBrush(QPalette::Disabled, role, on ? savedDisabled.brush(QPalette::Disabled, role) : active);
    }
    return p;
}

int kelq_textWidth(const QWidget *w, const QString &text)
{
    // TextShowMnemonic leaves the '&' out, so "&Schließen" is measured as "Schließen".
    return w->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// The disabled colours restored by apply are those of the palette at construction.
kelqEnabledLook::kelqEnabledLook(const QWidget *w) : saved_(w->palette()) {}

void kelqEnabledLook::apply(QWidget *w, bool on, std::initializer_list<QWidget *> alsoPaint)
{
    on_ = on;
    const QPalette p = kelq_enabledLookPalette(w->palette(), saved_, on);
    w->setPalette(p);
    for (QWidget *other : alsoPaint)
        if (other)
            other->setPalette(p);
    w->setEnabled(on);
}

namespace {

QRect &availableScreenForTests()
{
    // An empty rectangle means no override. Setting a non-empty one replaces the real screen until
    // an empty one is set again.
    static QRect room;
    return room;
}

} // namespace

QRect kelq_availableScreen(const QWidget *w)
{
    if (!availableScreenForTests().isEmpty())
        return availableScreenForTests();
    // Without a widget or its screen, the primary screen is used. With no screen at all, the
    // result is an empty rectangle.
    const QScreen *screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void kelq_setAvailableScreenForTests(const QRect &room)
{
    availableScreenForTests() = room;
}
