// The tax rates of "etc/steuer.xml", one plain file for all companies: the
// list (kelqOVSteuer), which rewrites the whole file after every accepted
// change, and the form of one rate (kelqOVSteuerForm).
// Not the lookup of a booking's rate (datafiles/ov_steuer.h) and not the
// main window's copy of the table, which it reloads on steuerChanged().
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <string>

class QTreeWidgetItem;
class kelQLineEdit;
class kelQOVListView;
class kelQOVListViewItem;
class kelQPushButton;
class kelqOV;

class kelqOVSteuer : public kelQDialog {
    Q_OBJECT
public:
    // Column indexes of a row; the sort key (YYYYMMDD) is a hidden column.
    enum Column { ColValidFrom, ColKz, ColDesc, ColProz, ColSortKey };

    // ov: the main window (Qt parent, data directory, settings, period
    // state). Reads the file in init(); an unreadable file is reported and
    // the next exec() returns 0 without showing the list.
    explicit kelqOVSteuer(kelqOV *ov);
    ~kelqOVSteuer() override;
    bool isOk() const { return ok_; }

    // Texts of the current row; called only while there is one.
    QString currentValidFrom() const;
    QString currentKZ() const;
    QString currentDesc() const;
    QString currentProz() const;
    // True when a row's code (read as a number) is code and its date text
    // is date exactly.
    bool exists(int code, const QString &date) const;

    const std::string &path() const { return path_; }
    kelQOVListView *list() const { return list_; }
    kelQPushButton *newButton() const { return new_; }
    kelQPushButton *changeButton() const { return change_; }
    kelQPushButton *deleteButton() const { return delete_; }
    kelQPushButton *quitButton() const { return quit_; }

signals:
    // After every successful write of the file.
    void steuerChanged();

public slots:
    void init();
    void onChange();
    void onNew();
    void onDelete();
    // Gives row (when not NULL) a record from its texts, then writes every
    // row's record in list order. 0, or 1 after pushing
    // "%s: ov_xml_steuer_write() fails" onto the application's stack.
    int syncXMLData(kelQOVListViewItem *row);
    void onCurrentChanged(QTreeWidgetItem *row);

private:
    kelQOVListView *list_ = nullptr;
    kelQPushButton *new_ = nullptr;
    kelQPushButton *change_ = nullptr;
    kelQPushButton *delete_ = nullptr;
    kelQPushButton *quit_ = nullptr;
    kelqOV *ov_;
    std::string path_;
    bool ok_ = false;
};

// The form of one rate: mode 1 new, 2 change of the owner's current row
// (code fixed). Accepts only through checkValues().
class kelqOVSteuerForm : public kelQDialog {
    Q_OBJECT
public:
    kelqOVSteuerForm(kelqOV *ov, kelqOVSteuer *owner, int mode);
    bool isOk() const { return ok_; }

    kelQLineEdit *validFromField() const { return validFrom_; }
    kelQLineEdit *kzField() const { return kz_; }
    kelQLineEdit *descField() const { return desc_; }
    kelQLineEdit *prozField() const { return proz_; }
    kelQPushButton *saveButton() const { return save_; }

public slots:
    void init();
    void checkValues();
    void onReturnPressed();

private:
    kelQLineEdit *validFrom_ = nullptr;
    kelQLineEdit *kz_ = nullptr;
    kelQLineEdit *desc_ = nullptr;
    kelQLineEdit *proz_ = nullptr;
    kelQPushButton *save_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    int mode_;
    bool ok_ = false;
    kelqOV *ov_;
    kelqOVSteuer *owner_;
};
