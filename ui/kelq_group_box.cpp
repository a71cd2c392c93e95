// Group box: its label on the top border.
#include "ui/kelq_group_box.h"

#include "ui/kelq_widget_util.h"

#include <QMoveEvent>

#include <cstring>

kelQGroupBox::kelQGroupBox(QWidget *parent, const char *name) : QGroupBox(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
}

void kelQGroupBox::setLabel(const char *text, QWidget *buddy)
{
    const bool withBuddy = buddy && text && std::strchr(text, '&');
    kelQLabel *l = label_.replace(text, withBuddy ? buddy : nullptr);
    if (!l)
        return;
    l->setMnemonicLook(true);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    l->setGeometry(x() + 10, y() - 5, kelq_textWidth(l, l->text()) + 8, 15);
}

void kelQGroupBox::setLabelBuddy(QWidget *buddy)
{
    if (kelQLabel *l = label_.label())
        l->setBuddy(buddy);
}

void kelQGroupBox::setVisible(bool visible)
{
    label_.ownerSetVisible(visible);
    QGroupBox::setVisible(visible);
}

void kelQGroupBox::changeEvent(QEvent *e)
{
    label_.ownerChangeEvent(e);
    QGroupBox::changeEvent(e);
}

void kelQGroupBox::moveEvent(QMoveEvent *e)
{
    label_.ownerMoved(e);
    QGroupBox::moveEvent(e);
}
