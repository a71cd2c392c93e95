// The account form: a new account (mode 1) or the chart dialog's current
// account (mode 2) with type, number, sub-number, description, the PROP
// choices, opening balance, tax rate and VAT data, the property list, the
// cost-centre split and the address. It writes no file: after "Speichern"
// (result 1) the caller reads values() and stores the account.
// Not the split line form (kelq_ov_konten_aufteilung_form.h) or the address
// form (kelq_ov_konten_adresse_form.h), which it opens.
#pragma once

#include "masterdata/kelq_ov_konto_values.h"
#include "ui/kelq_dialog.h"

#include <QPixmap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QTreeWidgetItem;
class QWidget;
class kelQComboBox;
class kelQLineEdit;
class kelQOVListView;
class kelQPushButton;
class kelqOV;
class kelqOVKontenAdresseForm;
class kelqOVKontenDialog;
struct ov_xml_kostenstellen;

class kelqOVKontenForm : public kelQDialog {
    Q_OBJECT
public:
    // owner: the chart dialog whose current row is changed (mode 2) or that
    // stores the new account, or NULL (the journal); then existence is
    // tested on the main window's loaded chart. preset: a five-digit
    // account number for a new account, 0 for none. reserved is kept and
    // not used. parent: the Qt parent when there is no owner (NULL: main).
    // isOk() is false when "steuer.xml" or the period's "kostenstellen.xml"
    // cannot be read; the form is then not usable.
    kelqOVKontenForm(kelqOV *main, kelqOVKontenDialog *owner, int mode, int preset, int reserved,
                     QWidget *parent = nullptr);
    ~kelqOVKontenForm() override;

    bool isOk() const { return ok_; }
    int mode() const { return mode_; }

    // The tax combo's entry of an account without a tax code.
    static constexpr const char *noTaxCode = "(keiner)";

    // What the form holds now; after result 1 the values to store (the
    // property sum is the one the accepting check computed).
    kelqOVKontoValues values() const;
    int propertySum() const { return attrSum_; }
    // Changing an account: the values the form showed when it opened (the
    // property sum of the rows then), for storing only what the user
    // changed. None for a new account.
    const std::optional<kelqOVKontoValues> &shownValues() const { return shown_; }

    // The split list's current line: centre, name, percent; empty when
    // there is none.
    QString currentKst() const;
    QString currentKstDesc() const;
    QString currentProzent() const;
    std::vector<kelqOVAuftRow> splitRows() const;

    // Whether a property row is active (shows the tick).
    static bool isActive(const QTreeWidgetItem *row);
    // The property row of a bit, or NULL.
    QTreeWidgetItem *propertyRow(int bit) const;

    // ---- Widgets, for tests
    kelQComboBox *typeBox() const { return typ_; }
    kelQLineEdit *digitField() const { return digit_; }
    kelQLineEdit *numberField() const { return konto_; }
    kelQLineEdit *subNumberField() const { return nz_; }
    kelQLineEdit *descField() const { return desc_; }
    kelQLineEdit *abField() const { return ab_; }
    kelQComboBox *signBox() const { return sign_; }
    kelQComboBox *taxBox() const { return tax_; }
    kelQLineEdit *ustLineField() const { return ustZeile_; }
    kelQLineEdit *ustIdField() const { return ustId_; }
    kelQComboBox *spalteBox() const { return spalte_; }
    kelQComboBox *bilanzBox() const { return bilanz_; }
    kelQComboBox *auflistenBox() const { return auflisten_; }
    kelQOVListView *propertyList() const { return props_; }
    kelQOVListView *splitList() const { return split_; }
    kelqOVKontenAdresseForm *adresseForm() const { return adresse_; }
    kelQPushButton *adresseButton() const { return adresseButton_; }
    kelQPushButton *standardButton() const { return standard_; }
    kelQPushButton *saveButton() const { return save_; }
    kelQPushButton *splitNewButton() const { return kstNew_; }
    kelQPushButton *splitChangeButton() const { return kstChange_; }
    kelQPushButton *splitDeleteButton() const { return kstDelete_; }
    // The block of the field rows above the lists.
    QScrollArea *fieldArea() const { return fieldArea_; }
    // The widgets Return walks through, in order.
    const std::vector<QWidget *> &focusChain() const { return chain_; }

public slots:
    void init();
    void checkValues();
    void onReturnPressed();
    void onChangeLbx(QTreeWidgetItem *row);
    void onFocusOut();
    void onSelectionChanged(int);
    void newKst();
    void changeKst();
    void deleteKst();
    void openAdresse();
    void onStandard();

private:
    void buildProperties(int attr);
    // The sum of the bits of the active property rows.
    int propertySumNow() const;
    void setActive(QTreeWidgetItem *row, bool on);
    void setTypeFields();
    void enableSplitButtons();
    // The owner's current opening balance: its amount and sign.
    void showOpeningBalance();
    bool module(int number) const;
    bool hasCentres() const;
    bool isFinal() const;
    QString kplan() const;
    // The chart template of the company's chart, or empty for a chart
    // without one.
    QString templatePath() const;
    // Runs the split form in a mode and puts its line into row (new: NULL).
    void runSplitForm(int mode, const char *location);
    // Gives the field block its height: all its rows, or as many as leave
    // the whole form on the screen with a window manager's frame.
    void fitFieldsToScreen();
    // A cash-discount property marked elsewhere in the main window's chart:
    // the full number to report, or -1.
    int otherSkontoKonto(int bit) const;

    kelqOV *main_;
    kelqOVKontenDialog *owner_;
    int mode_;
    int preset_ = 0;
    int reserved_ = 0;
    int attrSum_ = 0;
    bool ustByHand_ = false;
    bool ok_ = false;

    kelQComboBox *typ_ = nullptr;
    kelQLineEdit *digit_ = nullptr;
    kelQLineEdit *konto_ = nullptr;
    kelQLineEdit *nz_ = nullptr;
    kelQLineEdit *desc_ = nullptr;
    kelQComboBox *spalte_ = nullptr;
    kelQComboBox *bilanz_ = nullptr;
    kelQComboBox *auflisten_ = nullptr;
    kelQLineEdit *ab_ = nullptr;
    kelQComboBox *sign_ = nullptr;
    kelQComboBox *tax_ = nullptr;
    kelQLineEdit *ustZeile_ = nullptr;
    kelQLineEdit *ustId_ = nullptr;
    kelQOVListView *props_ = nullptr;
    kelQOVListView *split_ = nullptr;
    kelQPushButton *adresseButton_ = nullptr;
    kelQPushButton *standard_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    kelQPushButton *save_ = nullptr;
    kelQPushButton *kstNew_ = nullptr;
    kelQPushButton *kstChange_ = nullptr;
    kelQPushButton *kstDelete_ = nullptr;
    QScrollArea *fieldArea_ = nullptr;
    std::vector<QWidget *> chain_;
    std::unique_ptr<ov_xml_kostenstellen> centres_;
    std::optional<kelqOVKontoValues> shown_;
    kelqOVKontenAdresseForm *adresse_ = nullptr;
};
