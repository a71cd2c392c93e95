// The framework's check box: '&' letter accelerator guarded by the parent's
// state, an "enabled look" that refuses input without greying, and
// kelq_clicked() after a click. Not bound to data rows yet.
#pragma once

#include "ui/kelq_look_button.h"

#include <QCheckBox>

class kelQCheckBox : public kelqLookButton<QCheckBox> {
    Q_OBJECT
public:
    explicit kelQCheckBox(QWidget *parent = nullptr, const char *name = nullptr);
    kelQCheckBox(const char *text, QWidget *parent, const char *name = nullptr);

public slots:
    void clickedHook();

signals:
    void kelq_clicked();
};
