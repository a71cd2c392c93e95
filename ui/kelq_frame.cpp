// Frame: the title label and its moves.
// Mirroring of visibility and state comes from kelqLabelled.
#include "ui/kelq_frame.h"

#include "ui/kelq_fit.h"
#include "ui/kelq_widget_util.h"

kelQFrame::kelQFrame(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : kelqLabelled<QFrame>(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
}

void kelQFrame::setTitle(const QString &text)
{
    setFollowMoves(true);
    if (text.isNull()) {
        companion().remove();
        return;
    }
    kelQLabel *l = companion().label();
    // No title label yet: one is made with a blank as placeholder text, and the real text is set
    // below.
    if (!l)
        l = companion().replace(" ", nullptr);
    if (!l)
        return;
    const QString shown = QLatin1Char(' ') + text;
    l->setText(shown);
    kelq_fitPlaceTitle(l, this, 3, 5, 5);
    kelq_fitSetOverlay(l, this);
}

void kelQFrame::move(int nx, int ny)
{
    // The title is shifted by the frame's own offset, which is read before QFrame::move changes
    // pos(). A frame going from (10,10) to (20,30) moves its title by (10,20).
    if (kelQLabel *l = companion().label())
        l->move(l->pos() + QPoint(nx, ny) - pos());
    setFollowMoves(false);
    QFrame::move(nx, ny);
}
