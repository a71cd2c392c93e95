// Frame: the title label and its moves.
#include "ui/kelq_frame.h"

#include "ui/kelq_widget_util.h"

#include <QMoveEvent>

kelQFrame::kelQFrame(QWidget *parent, const char *name, Qt::WindowFlags flags) : QFrame(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
}

void kelQFrame::setTitle(const QString &text)
{
    moving_ = false;
    if (text.isNull()) {
        title_.remove();
        return;
    }
    kelQLabel *l = title_.label();
    if (!l)
        l = title_.replace(" ", nullptr);
    if (!l)
        return;
    const QString shown = QLatin1Char(' ') + text;
    l->setText(shown);
    l->setGeometry(x() + 3, y() - 5, kelq_textWidth(l, shown) + 5, 15);
}

void kelQFrame::move(int nx, int ny)
{
    if (kelQLabel *l = title_.label())
        l->move(l->pos() + QPoint(nx, ny) - pos());
    moving_ = true;
    QFrame::move(nx, ny);
}

void kelQFrame::setVisible(bool visible)
{
    title_.ownerSetVisible(visible);
    QFrame::setVisible(visible);
}

void kelQFrame::changeEvent(QEvent *e)
{
    title_.ownerChangeEvent(e);
    QFrame::changeEvent(e);
}

void kelQFrame::moveEvent(QMoveEvent *e)
{
    if (!moving_)
        title_.ownerMoved(e);
    QFrame::moveEvent(e);
}
