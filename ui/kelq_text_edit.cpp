// Text editor with its buddy label.
// Mirroring of visibility and state comes from kelqLabelled.
#include "ui/kelq_text_edit.h"

#include "ui/kelq_application.h"
#include "ui/kelq_storable_text.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <memory>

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

void kelQTextEdit::keyPressEvent(QKeyEvent *e)
{
    // insertPlainText puts "EUR" at the cursor, replacing any selection, just as typed text would
    // be.
    if (kelq_typeStorable(e, [this](const QString &text) { insertPlainText(text); }))
        return;
    kelqLabelled<QTextEdit>::keyPressEvent(e);
}

void kelQTextEdit::insertFromMimeData(const QMimeData *source)
{
    // The filtered copy lives until the base class has read it. HTML on the clipboard therefore
    // comes in as plain text.
    const std::unique_ptr<QMimeData> storable = kelq_storableMimeData(source);
    kelqLabelled<QTextEdit>::insertFromMimeData(storable.get());
}

void kelQTextEdit::inputMethodEvent(QInputMethodEvent *e)
{
    // The base handler sees the original event when its commit string is storable, and a filtered
    // copy otherwise.
    kelq_inputMethodStorable(e, [this](QInputMethodEvent *ev) { kelqLabelled<QTextEdit>::inputMethodEvent(ev); });
}
