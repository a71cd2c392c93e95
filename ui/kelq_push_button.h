// The framework's push button: every form's buttons are made of it. Adds
// extra accelerator keys, Return/Enter acting on the focused button inside a
// dialog, and printf-style texts. Auto-default is off, so no button becomes
// the dialog's implicit default. Not a check box or radio button.
#pragma once

#include "ui/kelq_accel.h"

#include <QPushButton>

class kelQDialog;

class kelQPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit kelQPushButton(QWidget *parent = nullptr, const char *name = nullptr);
    // text is UTF-8; its '&' letter becomes the Alt accelerator.
    kelQPushButton(const char *text, QWidget *parent, const char *name = nullptr);

    // The toolkit's text; the letter accelerator is the text's own from now
    // on (an extra letter set before is dropped).
    void setText(const char *text);
    void setText(const QString &text);
    void setTextFmt(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // Registers a complete key code (such as F12) that clicks the button; the
    // same key returns the same id.
    int setAccelKey(int key);
    void removeAccelKey(int id);
    // The letter of text as accelerator (the text itself is not changed); a
    // text without a letter removes it when force is set.
    void setTextAccel(const char *text, bool force);
    // Alt plus kelq_accelKey(ch) as the letter accelerator; 0 removes it.
    void setAccelLetter(int ch);
    // Help text through the application's help index.
    void setWhatsThis(const QString &key);

    // When set, Return/Enter do not emit clicked() (default: they do).
    void setReturnClickOff(bool off) { returnClickOff_ = off; }

public slots:
    // An animated click: shown pressed briefly, then clicked.
    void fire();
    void activateAccel();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void init(const char *name);

    kelqAccel accel_;
    bool returnClickOff_ = false;
    kelQDialog *dialog_ = nullptr;
};
