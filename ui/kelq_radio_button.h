// The framework's radio button: '&' letter accelerator guarded by the
// parent's state and an "enabled look" that refuses input without greying.
// Grouped and numbered by kelQButtonGroup.
#pragma once

#include "ui/kelq_look_button.h"

#include <QRadioButton>

class kelQRadioButton : public kelqLookButton<QRadioButton> {
    Q_OBJECT
public:
    explicit kelQRadioButton(QWidget *parent = nullptr, const char *name = nullptr);
    kelQRadioButton(const char *text, QWidget *parent, const char *name = nullptr);
};
