// Text editor with its buddy label.
// Mirroring of visibility and state comes from kelqLabelled.
#include "ui/kelq_text_edit.h"

#include "ui/kelq_application.h"

kelQTextEdit::kelQTextEdit(QWidget *parent, const char *name) : kelqLabelled<QTextEdit>(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setFollowMoves(false);
}

void kelQTextEdit::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}
