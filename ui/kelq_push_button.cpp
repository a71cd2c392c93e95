// Push button: accelerators, Return in dialogs, formatted texts.
// Default-button handling stays the toolkit's; forms set none.
#include "ui/kelq_push_button.h"

#include "base/kel_format.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"

#include <QKeyEvent>

#include <cstdarg>

kelQPushButton::kelQPushButton(QWidget *parent, const char *name)
    : QPushButton(parent), accel_(this, [this] { fire(); })
{
    init(name);
}

kelQPushButton::kelQPushButton(const char *text, QWidget *parent, const char *name)
    : QPushButton(parent), accel_(this, [this] { fire(); })
{
    init(name);
    setText(text);
}

void kelQPushButton::init(const char *name)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setAutoDefault(false);
    // The dialog is looked up once, from the direct parent at construction; a button whose parent
    // is not a kelQDialog, or that is reparented later, keeps null, and Return/Enter then get no
    // extra handling.
    dialog_ = qobject_cast<kelQDialog *>(parentWidget());
}

void kelQPushButton::setText(const char *text)
{
    setText(QString::fromUtf8(text ? text : ""));
}

void kelQPushButton::setText(const QString &text)
{
    QPushButton::setText(text);
    // Clearing the extra letter here means the '&' letter of the new text becomes the accelerator
    // again.
    accel_.setLetter(0, 0);
}

void kelQPushButton::setTextFmt(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    setText(text.c_str());
}

int kelQPushButton::setAccelKey(int key)
{
    return accel_.addKey(key);
}

void kelQPushButton::removeAccelKey(int id)
{
    accel_.removeKey(id);
}

void kelQPushButton::setTextAccel(const char *text, bool force)
{
    // The mnemonic of the text currently shown is passed along, so the accelerator object can
    // compare it with the letter taken from text.
    accel_.setTextLetter(text, force, kelq_mnemonicChar(QPushButton::text()));
}

void kelQPushButton::setAccelLetter(int ch)
{
    accel_.setLetter(ch, kelq_mnemonicChar(QPushButton::text()));
}

void kelQPushButton::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}

void kelQPushButton::fire()
{
    animateClick();
}

void kelQPushButton::activateAccel()
{
    fire();
}

void kelQPushButton::keyPressEvent(QKeyEvent *e)
{
    // Return/Enter emit clicked() at once, without the animation fire() gives; the key still goes
    // on to the toolkit's handling below.
    if (dialog_ && !returnClickOff_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
        emit clicked();
    QPushButton::keyPressEvent(e);
}
