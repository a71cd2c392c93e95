// One line of an account's cost-centre split: a cost centre of the period
// and a percentage from 1 to 100. The account form creates it for a new
// line (mode 1) or its current line (mode 2), runs it and reads the combo's
// text and the percent field after result 1.
// Not the split list itself (the account form's) nor the AUFT text
// (kelq_ov_konto_values.h).
#pragma once

#include "ui/kelq_dialog.h"

#include <string>

class QWidget;
class kelQComboBox;
class kelQLineEdit;
class kelQPushButton;
class kelqOV;
class kelqOVKontenForm;

class kelqOVKontenAufteilungForm : public kelQDialog {
    Q_OBJECT
public:
    // owner is the Qt parent and, in mode 2, the source of the line shown.
    kelqOVKontenAufteilungForm(kelqOV *main, kelqOVKontenForm *owner, int mode);
    ~kelqOVKontenAufteilungForm() override;
    bool isOk() const { return ok_; }
    const std::string &path() const { return path_; }

    // "%s %s": number and name of each cost centre, in file order.
    kelQComboBox *centreBox() const { return kst_; }
    kelQLineEdit *percentField() const { return prozent_; }
    kelQPushButton *saveButton() const { return save_; }

public slots:
    // Fills the combo from the period's "kostenstellen.xml" (none when it
    // does not exist); an unreadable file is reported and the form
    // rejects itself, so that the next exec() returns 0 at once.
    void init();
    void checkValues();
    void onReturnPressed();

private:
    kelqOV *main_;
    kelqOVKontenForm *owner_;
    int mode_;
    std::string path_;
    kelQComboBox *kst_ = nullptr;
    kelQLineEdit *prozent_ = nullptr;
    kelQPushButton *save_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    bool ok_ = false;
};
