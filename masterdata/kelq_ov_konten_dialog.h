// The chart of accounts of the current company and period: one list of all
// accounts grouped by type, with type filter, standard filter, search,
// sorting by header click, the printout, and new, changed and deleted
// accounts through the account form. Every change rewrites the period's
// "konten.xml" at once and emits kontenChanged().
// Not the account form (kelq_ov_konten_form.h), not the printout's layout
// (kelq_ov_konten_print.h), and not the main window's accounts object.
#pragma once

#include "masterdata/kelq_ov_konto_values.h"
#include "ui/kelq_dialog.h"

#include <QString>

#include <optional>
#include <string>

class QTreeWidgetItem;
class kelQCheckBox;
class kelQComboBox;
class kelQLineEdit;
class kelQOVListView;
class kelQOVListViewItem;
class kelQPushButton;
class kelQTextBrowser;
class kelqOV;
struct kel_xml2_cel_adr;
struct ov_xml_konto;

class kelqOVKontenDialog : public kelQDialog {
    Q_OBJECT
public:
    // The list columns; only the first two are shown.
    enum Column {
        ColKonto,   // number (customers with sub-number under module 2), or the group's title
        ColDesc,    // description; empty for a group row
        ColTyp,     // TYPE
        ColAttr,    // ATTR
        ColAB,      // AB
        ColKey,     // account key "%d%04d" (written back: "%d%04d%02d")
        ColUst,     // UST
        ColProp,    // PROP
        ColAuft,    // AUFT
        ColBic,     // BIC
        ColIban,    // IBAN
        ColDescKey, // "%d %s": type digit and description without umlauts
        ColumnCount
    };

    // The chart of the period (fkn, von, bis, jahr) of main, which is the
    // parent. konto: a new account to open the account form for at once
    // (0: none); the dialog then closes after that form.
    kelqOVKontenDialog(kelqOV *main, int fkn, int von, int bis, int jahr, int konto);
    ~kelqOVKontenDialog() override;

    bool isOk() const { return ok_; }
    const std::string &path() const { return path_; }

    // ---- The current row, as the account form reads it in change mode
    // Column 2 while more than one row is shown and one is current, else
    // the type filter's text.
    QString currentTyp() const;
    QString currentKonto() const;   // first 4 characters of column 0
    QString currentKontoNZ() const; // last 2 of a 7-character column 0, else null
    QString currentDesc() const;
    QString currentAttr() const;
    QString currentAB() const;
    QString currentUstKZ() const;    // UST character 0
    QString currentUstZeile() const; // UST characters 2-4
    QString currentUStId() const;    // UST from character 6, at most 14
    QString currentAuft() const;
    QString currentSpalte() const;      // PROP character 0
    QString currentBilanzseite() const; // PROP character 2
    QString currentAuflisten() const;   // PROP character 4
    // The address of the current row's record, or NULL.
    const kel_xml2_cel_adr *currentAdresse() const;
    QString currentBIC() const;
    QString currentIBAN() const;
    // Whether a row (other than the current one in mode 2) has that type
    // (column 2), number and sub-number. Group rows count as account 0000.
    bool exists(const QString &typ, int konto, int kontoNZ, int mode) const;

    // ---- Widgets, for the printout and tests
    kelQOVListView *list() const { return list_; }
    kelQComboBox *typeFilter() const { return filter_; }
    kelQCheckBox *standardFilter() const { return standard_; }
    kelQLineEdit *searchField() const { return search_; }
    kelQTextBrowser *propertyView() const { return props_; }
    kelQPushButton *newButton() const { return new_; }
    kelQPushButton *changeButton() const { return change_; }
    kelQPushButton *deleteButton() const { return delete_; }
    // The record a row carries (NULL for a group row).
    static ov_xml_konto *record(const QTreeWidgetItem *row);
    static bool isGroupRow(const QTreeWidgetItem *row);

public slots:
    void init();
    void complete();
    void setFilter(int);
    void onStKToggled(bool);
    void onChange();
    void onNew();
    void onDelete();
    void onSuchen(const QString &text);
    // Rebuilds the row's record from the accepted form (with a row), then
    // writes every row's record in display order. 0, or 1 after a pushed
    // message (no keyring entry, the write).
    int syncXMLData(kelQOVListViewItem *row);
    void onCurrentChanged(QTreeWidgetItem *row);
    void onHeaderClicked(int column);
    void onPrint();

signals:
    void kontenChanged();

private:
    // Runs the account form in a mode; true when it was accepted and the
    // values are in transit.
    bool runForm(int mode, const char *location);
    kelQOVListViewItem *addRow(const ov_xml_konto &k);
    void addGroupRow(const char *title, const char *typ);
    void fillFromValues(QTreeWidgetItem *row);
    // Sorts once by the column, then leaves the rows where they are.
    void sortOnce(int column, bool ascending);
    void groupRowsInFront();
    bool passesStandardFilter(const QTreeWidgetItem *row) const;
    QString currentText(int column) const;
    bool isFinal() const;
    bool module2() const;
    int typDigit(const QString &typ) const;
    QString filterTyp() const;

    kelqOV *main_;
    int fkn_;
    std::string path_;
    int sortToggle_ = 0;
    int preset_;
    kelQOVListView *list_ = nullptr;
    kelQComboBox *filter_ = nullptr;
    kelQCheckBox *standard_ = nullptr;
    kelQLineEdit *search_ = nullptr;
    kelQTextBrowser *props_ = nullptr;
    kelQPushButton *new_ = nullptr;
    kelQPushButton *change_ = nullptr;
    kelQPushButton *delete_ = nullptr;
    kelQPushButton *print_ = nullptr;
    kelQPushButton *close_ = nullptr;
    // What the accepted account form entered, until its row is written.
    std::optional<kelqOVKontoValues> transit_;
    // What the form showed when it opened on the changed account.
    std::optional<kelqOVKontoValues> shown_;
    bool ok_ = false;
};
