// Radio button: construction only; the behaviour is shared with the check
// box (kelq_look_button.h).
#include "ui/kelq_radio_button.h"

kelQRadioButton::kelQRadioButton(QWidget *parent, const char *name)
    : kelQRadioButton(nullptr, parent, name)
{
}

kelQRadioButton::kelQRadioButton(const char *text, QWidget *parent, const char *name)
    : kelqLookButton<QRadioButton>(text, parent, name)
{
}
