// The cost centres of the current period ("kostenstellen.xml", encrypted
// with the company's data key): the list (kelqOVKostenstellen), which
// rewrites the whole file after every accepted change and prints itself, and
// the form of one centre (kelqOVKostenstellenForm); plus the use test that
// keeps a centre an account's split names from being deleted.
// Not the split form of an account, and not the main window's copy of the
// centres, which it reloads on kostenstellenChanged().
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QTreeWidgetItem;
class kelQLineEdit;
class kelQOVListView;
class kelQOVListViewItem;
class kelQPushButton;
class kelqOV;
struct ov_xml_konten;

// The full number ("%d%04d" of type digit and KONTO) of the last account in
// chart order whose split (AUFT: blank-separated "centre/percent" lines)
// names the centre kst, centres compared as numbers; none when no account
// does or there is no chart. typNummer gives an account type's digit.
std::optional<int> kelq_ovKostenstelleUser(const ov_xml_konten *chart, std::string_view kst,
                                           const std::function<int(const char *type)> &typNummer);

class kelqOVKostenstellen : public kelQDialog {
    Q_OBJECT
public:
    // Column indexes of a row; the sort key ("%03d") is a hidden column.
    enum Column { ColKst, ColDesc, ColSortKey };

    // ov: the main window (Qt parent, period, key, chart); fkn: the company
    // named in the printout's title. Reads the file in init(); an unreadable
    // file is reported and the next exec() returns 0 without showing.
    kelqOVKostenstellen(kelqOV *ov, int fkn);
    ~kelqOVKostenstellen() override;
    bool isOk() const { return ok_; }

    // Texts of the current row; called only while there is one.
    QString currentKst() const;
    QString currentDesc() const;
    // True when a row's number equals number in value ("7" and "007" are
    // one centre, as splits see them).
    bool exists(const QString &number) const;

    const std::string &path() const { return path_; }
    kelQOVListView *list() const { return list_; }
    kelQPushButton *newButton() const { return new_; }
    kelQPushButton *changeButton() const { return change_; }
    kelQPushButton *deleteButton() const { return delete_; }
    kelQPushButton *printButton() const { return print_; }
    kelQPushButton *quitButton() const { return quit_; }

signals:
    // After every successful write of the file.
    void kostenstellenChanged();

public slots:
    void init();
    void onChange();
    void onNew();
    void onDelete();
    // Gives row (when not NULL) a record from its texts, then writes every
    // row's record in list order. 0, or 1 after pushing
    // "%s: ov_xml_kostenstellen_write() fails" onto the application's stack.
    int syncXMLData(kelQOVListViewItem *row);
    void onCurrentChanged(QTreeWidgetItem *row);
    void onPrint();

private:
    kelQOVListView *list_ = nullptr;
    kelQPushButton *new_ = nullptr;
    kelQPushButton *change_ = nullptr;
    kelQPushButton *delete_ = nullptr;
    kelQPushButton *print_ = nullptr;
    kelQPushButton *quit_ = nullptr;
    kelqOV *ov_;
    std::string path_;
    std::string key_;
    bool ok_ = false;
    int fkn_;
};

// The form of one centre: mode 1 new, 2 change of the owner's current row
// (number fixed). Accepts only through checkValues().
class kelqOVKostenstellenForm : public kelQDialog {
    Q_OBJECT
public:
    kelqOVKostenstellenForm(kelqOV *ov, kelqOVKostenstellen *owner, int mode);
    bool isOk() const { return ok_; }

    kelQLineEdit *kstField() const { return kst_; }
    kelQLineEdit *descField() const { return desc_; }
    kelQPushButton *saveButton() const { return save_; }

public slots:
    void init();
    void checkValues();
    void onReturnPressed();

private:
    kelQLineEdit *kst_ = nullptr;
    kelQLineEdit *desc_ = nullptr;
    kelQPushButton *save_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    int mode_;
    bool ok_ = false;
    kelqOV *ov_;
    kelqOVKostenstellen *owner_;
};
