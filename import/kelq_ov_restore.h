// The restore form: the user picks a backup archive, types its password
// when it has one, and chooses which of its companies (those the keyring
// does not hold yet) are read into the data directory.
// Not the archive format or the copying (import/ov_backup.h).
#pragma once

#include "ui/kelq_dialog.h"

#include <string>

class QTreeWidgetItem;
class kelQCheckBox;
class kelQLineEdit;
class kelQOVListView;
class kelQPushButton;
class kelqOV;
struct ov_xml_keyring;

class kelqOVRestore : public kelQDialog {
    Q_OBJECT
public:
    // main: the main window, the form's parent. The temporary trees of the
    // archives opened stay for the start-up sequence to remove.
    explicit kelqOVRestore(kelqOV *main);
    ~kelqOVRestore() override;
    bool isOk() const { return ok_; }

    kelQLineEdit *fileField() const { return file_; }
    kelQPushButton *chooseButton() const { return choose_; }
    kelQLineEdit *passwordField() const { return password_; }
    kelQCheckBox *allBox() const { return all_; }
    kelQOVListView *list() const { return list_; }
    kelQPushButton *restoreButton() const { return restore_; }
    kelQPushButton *cancelButton() const { return cancel_; }
    // Where the last archive was unpacked (empty: none yet).
    const std::string &tmpDir() const { return tmp_; }

public slots:
    void init();
    void lbx_clicked(QTreeWidgetItem *row);
    void openFile();
    void onAllClicked();
    void onFnameTextChanged(const QString &text);
    void onFnameChanged();
    void onPasswordTextChanged(const QString &text);
    void setPBOkState();
    void restore();

private:
    // Lists the companies of the opened backup keyring; false after a
    // failure was shown (the user's keyring did not read) or the archive
    // was refused (its companies cannot be named).
    bool fillRows(const ov_xml_keyring &backup, const char *location);
    void clearRows();
    // Removes the tree this form unpacked its archive into, when it is
    // still the directory the form made (same device and inode); quiet:
    // failures are not shown (the form is going).
    void dropTree(bool quiet = false);
    // The restore was refused because trees of the ticked companies are on
    // disk already (their keyring items were lost): says in plain words
    // which folders hold them and what the user can do, above the report's
    // lines. False when that was not the refusal.
    bool explainTreesOnDisk(const std::vector<int> &fkns);

    kelqOV *ov_;
    kelQLineEdit *file_ = nullptr;
    kelQPushButton *choose_ = nullptr;
    kelQLineEdit *password_ = nullptr;
    kelQCheckBox *all_ = nullptr;
    kelQOVListView *list_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    kelQPushButton *restore_ = nullptr;
    std::string tmp_;
    dev_t tmpDev_ = 0; // the directory the form made at tmp_
    ino_t tmpIno_ = 0;
    std::string lastFile_;
    std::string currentPassword_;
    bool ok_ = false;
};
