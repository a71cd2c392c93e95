// The framework's group box: a box whose label is a separate widget sitting
// on its top border, which follows the box's moves, visibility and state.
// Not a button group (kelQButtonGroup numbers buttons).
#pragma once

#include "ui/kelq_companion_label.h"

#include <QGroupBox>

class kelQGroupBox : public kelqLabelled<QGroupBox> {
    Q_OBJECT
public:
    explicit kelQGroupBox(QWidget *parent = nullptr, const char *name = nullptr);

    // Replaces the label: 10 pixels right of the box's left edge and 5 above
    // its top, 8 pixels wider than the text, 15 high, centred, the '&' letter
    // underlined. A '&' text with a buddy gives the buddy the focus on Alt
    // plus the letter. NULL or empty text: no label.
    void setLabel(const char *text, QWidget *buddy = nullptr);
    // Gives the label that buddy (nothing without a label).
    void setLabelBuddy(QWidget *buddy);
    kelQLabel *label() const { return companion().label(); }
};
