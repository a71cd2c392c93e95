// The optional modules of the "&Module" command: the module list
// (kelqOVModule), whose rows hold the edited switches until it closes, and
// the company choice for one module (kelqOVModulEdit), plus the rules
// without a widget (module table, company folders, information text, the
// MODULE list built from the rows).
// Not the module test the other forms ask: that is ov_config_modul_enabled.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <string>
#include <vector>

class QCloseEvent;
class QRadioButton;
class QTreeWidgetItem;
class kelQListView;
class kelQOVListView;
class kelQPushButton;
class kelQTextBrowser;
struct ov_xml_config;

// ---- rules ----

// One row of the built-in module table.
struct kelqOVModuleDef {
    int number;
    const char *name;
    const char *description;
};
// The four modules in table order.
extern const std::vector<kelqOVModuleDef> ov_module_table;

// The companies below "<datHome>/spool": folders whose name is exactly six
// decimal digits, ascending. Empty when the folder cannot be read.
std::vector<std::string> kelq_ovSpoolCompanies(const std::string &datHome);

// The information text of module number (rich text): the red "Aktiviert
// für:" line with fkns ("Alle Firmen" when empty) when on, then the
// description; "<qt></qt>" for an unknown number.
QString kelq_ovModuleInfo(int number, bool on, const QString &fkns);

// A module row as the list holds it: id (column 2), whether it is on (the
// check mark of column 1) and the companies (column 3, empty: all).
struct kelqOVModuleRow {
    std::string id;
    bool on = false;
    std::string fkns;
};

// Replaces cfg's MODULE list by one MODUL per row that is on, in row order,
// with ID and, when not empty, FKNS.
void kelq_ovStoreModules(ov_xml_config &cfg, const std::vector<kelqOVModuleRow> &rows);

// Moves company oldFkn's entries in the modules' company lists to the
// number newFkn ("%06d"), or drops them when newFkn is NULL. A module whose
// list held only that company is then on for none (its entry goes, since an
// empty list means every company); a module on for every company stays so.
// True when cfg changed.
bool kelq_ovRenumberModules(ov_xml_config &cfg, int oldFkn, const std::string *newFkn);

// ---- forms ----

// The module list. Whatever ends it ("Schließen" or the window's close
// button), the opener stores rows() into the settings.
class kelqOVModule : public kelQDialog {
    Q_OBJECT
public:
    // datHome: the data directory (company folders); config: the settings
    // record, read only in the constructor (NULL: none).
    kelqOVModule(QWidget *parent, std::string datHome, const ov_xml_config *config);
    bool isOk() const { return ok_; }

    // The rows in list order.
    std::vector<kelqOVModuleRow> rows() const;
    // Whether a row carries the check mark.
    static bool isOn(const QTreeWidgetItem *row);
    kelQOVListView *list() const { return list_; }
    kelQTextBrowser *info() const { return info_; }
    const std::string &datHome() const { return datHome_; }

public slots:
    void init();
    void complete();
    void onChange();
    void onCurrentChanged(QTreeWidgetItem *row);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void setOn(QTreeWidgetItem *row, bool on);

    std::string datHome_;
    const ov_xml_config *config_;
    kelQOVListView *list_ = nullptr;
    kelQTextBrowser *info_ = nullptr;
    bool ok_ = false;
};

// The company choice of one module row.
class kelqOVModulEdit : public kelQDialog {
    Q_OBJECT
public:
    enum Choice { All = 0, None = 1, Selected = 2 };

    // row: the module list's row (read, not changed).
    kelqOVModulEdit(QWidget *parent, const std::string &datHome, const QTreeWidgetItem *row);
    bool isOk() const { return ok_; }

    Choice choice() const;
    // The checked companies in list order (ascending).
    std::vector<std::string> checkedCompanies() const;
    kelQListView *companies() const { return list_; }
    QRadioButton *radio(Choice c) const { return radios_[c]; }
    kelQPushButton *applyButton() const { return apply_; }

public slots:
    void init();
    void rb_clicked(int id);
    void lbx_clicked(QTreeWidgetItem *row);

private:
    std::string datHome_;
    const QTreeWidgetItem *row_;
    QRadioButton *radios_[3] = {};
    kelQListView *list_ = nullptr;
    kelQPushButton *apply_ = nullptr;
    bool ok_ = false;
};
