// Group box: its label on the top border.
// Mirroring of visibility, state and moves comes from kelqLabelled.
#include "ui/kelq_group_box.h"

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
    l->setGeometry(x() + 10, y() - 5, kelq_textWidth(l, l->text()) + 8, 15);
}

void kelQGroupBox::setLabelBuddy(QWidget *buddy)
{
    if (kelQLabel *l = companion().label())
        l->setBuddy(buddy);
}
