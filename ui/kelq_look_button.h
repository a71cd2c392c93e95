// What the framework's check box and radio button share: an accelerator
// letter guarded by the parent's state, the "enabled look", and joining a
// kelQButtonGroup parent. A base template, never used on its own.
#pragma once

#include "ui/kelq_accel.h"
#include "ui/kelq_application.h"
#include "ui/kelq_widget_util.h"

#include <QString>

class QAbstractButton;

// Lets a kelQButtonGroup parent take the button as its next member.
void kelq_joinButtonGroup(QAbstractButton *button);

template <class Button>
class kelqLookButton : public Button {
public:
    // text is UTF-8 (NULL: none); its '&' letter becomes the Alt accelerator.
    kelqLookButton(const char *text, QWidget *parent, const char *name)
        : Button(QString::fromUtf8(text ? text : ""), parent), accel_(this, [this] { activateAccel(); }),
          look_(this)
    {
        if (name)
            this->setObjectName(QString::fromUtf8(name));
        kelq_joinButtonGroup(this);
    }

    // Off: disabled but drawn in the colours of an enabled button; on: the
    // normal disabled colours again, and enabled.
    void setEnabledLook(bool on) { look_.apply(this, on); }
    bool enabledLook() const { return look_.on(); }
    // The letter of text (the button's text is not changed); a text without
    // one removes the letter only when force is set.
    void setTextAccel(const char *text, bool force)
    {
        accel_.setTextLetter(text, force, kelq_mnemonicChar(Button::text()));
    }
    // Alt plus kelq_accelKey(ch); 0 removes it.
    void setAccelLetter(int ch) { accel_.setLetter(ch, kelq_mnemonicChar(Button::text())); }
    void setWhatsThis(const QString &key) { kelqApp->setWhatsThis(this, key); }
    // A click (check box: toggle; radio button: check) when the button and
    // its parent are enabled and visible.
    void activateAccel()
    {
        if (kelq_accelAllowed(this))
            this->click();
    }

private:
    kelqAccel accel_;
    kelqEnabledLook look_;
};
