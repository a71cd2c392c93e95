// Check box: the click hook. Accelerators and the enabled look are shared
// with the radio button (kelq_look_button.h).
#include "ui/kelq_check_box.h"

kelQCheckBox::kelQCheckBox(QWidget *parent, const char *name) : kelQCheckBox(nullptr, parent, name) {}

kelQCheckBox::kelQCheckBox(const char *text, QWidget *parent, const char *name)
    : kelqLookButton<QCheckBox>(text, parent, name)
{
    connect(this, &QCheckBox::clicked, this, &kelQCheckBox::clickedHook);
}

void kelQCheckBox::clickedHook()
{
    emit kelq_clicked();
}
