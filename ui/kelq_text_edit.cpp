// Text editor with its buddy label.
#include "ui/kelq_text_edit.h"

#include "ui/kelq_application.h"

kelQTextEdit::kelQTextEdit(QWidget *parent, const char *name) : QTextEdit(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
}

void kelQTextEdit::setLabel(const char *text)
{
    label_.setBuddyLabel(text);
}

void kelQTextEdit::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}

void kelQTextEdit::setVisible(bool visible)
{
    label_.ownerSetVisible(visible);
    QTextEdit::setVisible(visible);
}

void kelQTextEdit::changeEvent(QEvent *e)
{
    label_.ownerChangeEvent(e);
    QTextEdit::changeEvent(e);
}
