// The period-edit form: takes new months and a new year for the current
// booking period and checks them. Not the renaming of the period directory:
// the main window does that with the values it reads from the fields.
#pragma once

#include "ui/kelq_dialog.h"

class kelQLineEdit;
class kelQPushButton;
class kelqOV;

class kelqOVZREdit : public kelQDialog {
    Q_OBJECT
public:
    // main: the main window, the form's parent, which it is centred on; fkn
    // and the period (year, first and last month; 0 shows an empty field)
    // are the current ones. The fields are read back with fieldVal().
    kelqOVZREdit(kelqOV *main, int fkn, int year, int monthFrom, int monthTo);
    bool isOk() const { return ok_; }

    kelQLineEdit *vonField() const { return von_; }
    kelQLineEdit *bisField() const { return bis_; }
    kelQLineEdit *jahrField() const { return jahr_; }
    kelQPushButton *okButton() const { return ok_button_; }

public slots:
    void init();
    // Accepts the values or reports the first failing rule on its field;
    // a first month of 20 or more is accepted only after "&Ja".
    void checkValues();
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
