// The two small forms around the program password: the prompt at start
// (kelqOVPassword) and the change of the password (kelqOVChangePswd), which
// can also switch the protection off (the default password "xj" again).
// Not the user file itself: the main window reads and writes it.
#pragma once

#include "ui/kelq_dialog.h"

#include <string>

class kelQLineEdit;
class kelQPushButton;
class kelqOV;

// The prompt. Accepted only with a password that opens the user file
// (kelqOV::passwordOk); a wrong one shows "Falsches Kennwort" and the form
// stays open. An empty entry tries "xj".
class kelqOVPassword : public kelQDialog {
    Q_OBJECT
public:
    // The main window is the parent; the form is centred on it.
    explicit kelqOVPassword(kelqOV *ov);
    bool isOk() const { return ok_; }
    // The password of the last accepted attempt (UTF-8).
    const std::string &password() const { return password_; }
    kelQLineEdit *field() const { return field_; }

public slots:
    void init();
    void kennwortAccepted();

private:
    kelqOV *ov_;
    kelQLineEdit *field_ = nullptr;
    std::string password_;
    bool ok_ = false;
};

// The change. Checks in order: the old password (empty counts as "xj"
// while the protection is off), the confirmation, and before switching the
// protection off a question; accepted with the new password ("xj" for an
// empty one).
class kelqOVChangePswd : public kelQDialog {
    Q_OBJECT
public:
    explicit kelqOVChangePswd(kelqOV *ov);
    bool isOk() const { return ok_; }
    // The accepted new password (UTF-8).
    const std::string &newPassword() const { return newPassword_; }
    kelQLineEdit *oldField() const { return old_; }
    kelQLineEdit *newField() const { return new_; }
    kelQLineEdit *confirmField() const { return confirm_; }
    kelQPushButton *okButton() const { return okButton_; }

public slots:
    void init();
    void kennwort_accepted();
    void onReturnPressed();

private:
    std::string current_;
    kelQLineEdit *old_ = nullptr;
    kelQLineEdit *new_ = nullptr;
    kelQLineEdit *confirm_ = nullptr;
    kelQPushButton *okButton_ = nullptr;
    std::string newPassword_;
    bool ok_ = false;
};
