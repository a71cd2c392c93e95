// The backup form: the user chooses companies (all, or ticked rows), the
// archive file and optionally a password; "Datensicherung starten" writes
// their spool and archiv trees and their keys into one ZIP file. Also the
// directory copy that the restore uses too.
// Not the archive format itself (import/ov_backup.h).
#pragma once

#include "ui/kelq_dialog.h"

class QTreeWidgetItem;
class kelQCheckBox;
class kelQLineEdit;
class kelQOVListView;
class kelQPushButton;
class kelqOV;

class kelqOVBackup : public kelQDialog {
    Q_OBJECT
public:
    // main: the main window, the form's parent.
    explicit kelqOVBackup(kelqOV *main);
    ~kelqOVBackup() override;
    bool isOk() const { return ok_; }

    // Copies the directory from into the existing directory to as
    // to/<last name of from>, which must not exist yet. 0, or 1 with the
    // reasons on the application's error stack (see ov_backup_cpDir).
    static int cpDir(const char *from, const char *to);

    kelQCheckBox *allBox() const { return all_; }
    kelQOVListView *list() const { return list_; }
    kelQLineEdit *fileField() const { return file_; }
    kelQPushButton *chooseButton() const { return choose_; }
    kelQCheckBox *cryptBox() const { return crypt_; }
    kelQLineEdit *passwordField() const { return password_; }
    kelQLineEdit *repeatField() const { return repeat_; }
    kelQPushButton *startButton() const { return start_; }

public slots:
    void init();
    void lbx_clicked(QTreeWidgetItem *row);
    void openFile();
    void onAllClicked();
    void onPasswordClicked();
    void onFnameTextChanged(const QString &text);
    void onPasswordTextChanged(const QString &text);
    void setPBOkState();
    void backup();

private:
    kelqOV *ov_;
    kelQCheckBox *all_ = nullptr;
    kelQOVListView *list_ = nullptr;
    kelQLineEdit *file_ = nullptr;
    kelQPushButton *choose_ = nullptr;
    kelQCheckBox *crypt_ = nullptr;
    kelQLineEdit *password_ = nullptr;
    kelQLineEdit *repeat_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    kelQPushButton *start_ = nullptr;
    bool ready_ = false;
    bool ok_ = false;
};
