// The customer-number form: shows the current company's number and takes a
// new one that no company uses yet. Not the moving of the company's files and
// keyring entry: the main window does that with the number read from the field.
#pragma once

#include "ui/kelq_dialog.h"

class kelQLineEdit;
class kelQPushButton;
class kelqOV;

class kelqOVFKNEdit : public kelQDialog {
    Q_OBJECT
public:
    // main: the main window, the form's parent, which it is centred on and
    // asks whether a number is taken; fkn: the current number (0 shows an
    // empty field). Both fields are read back with fieldVal().
    kelqOVFKNEdit(kelqOV *main, int fkn);
    bool isOk() const { return ok_; }

    kelQLineEdit *oldField() const { return old_; }
    kelQLineEdit *newField() const { return new_; }
    kelQPushButton *okButton() const { return ok_button_; }

public slots:
    void init();
    // Refuses an empty number and one that a company uses already (its
    // directory or a keyring entry of that value, the own number included).
    void checkValues();
    void onReturnPressed();

private:
    kelqOV *ov_;
    int fkn_;
    kelQLineEdit *old_ = nullptr;
    kelQLineEdit *new_ = nullptr;
    kelQPushButton *ok_button_ = nullptr;
    bool ok_ = false;
};
