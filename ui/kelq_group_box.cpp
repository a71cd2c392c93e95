// Group box: its label on the top border.
// Mirroring of visibility, state and moves comes from kelqLabelled.
#include "ui/kelq_group_box.h"

#include "ui/kelq_fit.h"
#include "ui/kelq_widget_util.h"

#include <cstring>

kelQGroupBox::kelQGroupBox(QWidget *parent, const char *name) : kelqLabelled<QGroupBox>(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
}

void kelQGroupBox::setLabel(const char *text, QWidget *buddy)
{
    const bool withBuddy = buddy && text && std::strchr(text, '&');
    kelQLabel *l = companion().replace(text, withBuddy ? buddy : nullptr);
    if (!l)
        return;
    l->setMnemonicLook(true);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    kelq_fitPlaceTitle(l, this, 10, 5, 8);
    kelq_fitSetOverlay(l, this);
}

void kelQGroupBox::setLabelBuddy(QWidget *buddy)
{
    if (kelQLabel *l = companion().label())
        l->setBuddy(buddy);
}
