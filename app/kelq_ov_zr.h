// The new-period dialog: asks for the first month, last month and year of a
// company's next booking period and checks them, including whether that
// period exists already. Used by the main window's new period and by the
// company form for a new company's first period.
// Not the creation of the period: the caller does that with the values it
// reads from the fields.
#pragma once

#include "ui/kelq_dialog.h"

class kelQLineEdit;
class kelQPushButton;
class kelqOV;

class kelqOVZR : public kelQDialog {
    Q_OBJECT
public:
    // main: the main window, the form's parent, which it is centred on and
    // asks whether a period exists; fkn: the company the period is for; the
    // proposed period (year, first and last month; 0 leaves a field empty).
    // Read the fields back with fieldVal() and kelq_ovReadInt (empty: 0).
    kelqOVZR(kelqOV *main, int fkn, int year, int monthFrom, int monthTo);
    bool isOk() const { return ok_; }

    kelQLineEdit *vonField() const { return von_; }
    kelQLineEdit *bisField() const { return bis_; }
    kelQLineEdit *jahrField() const { return jahr_; }
    kelQPushButton *okButton() const { return ok_button_; }

public slots:
    void init();
    // Accepts the values or reports the first failing rule on its field; an
    // existing period is refused with a box, an unusual one is accepted only
    // after "&Ja".
    void checkValues();
    // Return or a full field: on to the next field; the year field keeps the
    // focus, since no button takes Return.
    void onReturnPressed();

private:
    kelqOV *ov_;
    int fkn_;
    kelQLineEdit *von_ = nullptr;
    kelQLineEdit *bis_ = nullptr;
    kelQLineEdit *jahr_ = nullptr;
    kelQPushButton *ok_button_ = nullptr;
    bool ok_ = false;
};
