// The company form: gathers a new company's number, address, tax office, tax
// number, chart, fiscal year, account prefixes and input-tax share, or shows
// the current company for editing, with its key and the printed key sheet.
// Not the writing of any file: the main window's company slots read the
// fields of an accepted form and store them.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class kelQComboBox;
class kelQLineEdit;
class kelQPushButton;
class kelqOV;
struct ov_xml_famt;

class kelqOVFirma : public kelQDialog {
    Q_OBJECT
public:
    enum Mode { NewFirma = 1, EditFirma = 2 };

    // main: the main window, whose working state the form reads (and whose
    // current company and period its check of a new company sets); the form
    // is a top-level modal window centred on it. mode: 1 a new company, 2 the
    // current company (fields filled from its record and keyring entry).
    // A tax-office list that cannot be read is reported once as an internal
    // error; the form still opens, without a list. isOk() is true afterwards.
    kelqOVFirma(kelqOV *main, int mode);
    ~kelqOVFirma() override;

    bool isOk() const { return ok_; }
    int mode() const { return mode_; }

    // The fields, for the opener to read (kelQLineEdit::fieldVal, the
    // combo boxes' currentText()) once the form is accepted.
    kelQLineEdit *fknField() const { return fkn_; }
    // The first period's last month as typed in its form (the window holds
    // 0 for one typed equal to the first month); 0 before one was typed.
    int enteredZRBis() const { return enteredBis_; }
    kelQLineEdit *nameField() const { return name_; }
    kelQLineEdit *name2Field() const { return name2_; }
    kelQLineEdit *strField() const { return str_; }
    kelQLineEdit *plzField() const { return plz_; }
    kelQLineEdit *ortField() const { return ort_; }
    kelQLineEdit *telField() const { return tel_; }
    kelQLineEdit *faxField() const { return fax_; }
    kelQLineEdit *emailField() const { return email_; }
    kelQLineEdit *faNrField() const { return faNr_; }
    kelQLineEdit *faNameField() const { return faName_; }
    kelQLineEdit *stnrField() const { return stnr_; }
    kelQLineEdit *vstField() const { return vst_; }
    kelQLineEdit *keyField() const { return key_; }
    kelQComboBox *kplanBox() const { return kplan_; }
    kelQComboBox *gjBox() const { return gj_; }
    kelQComboBox *vzKundeBox() const { return vzKunde_; }
    kelQComboBox *vzLieferantBox() const { return vzLieferant_; }

    // The buttons: FKN help (NULL in edit mode), "...", "Info", "Drucken",
    // "Abbrechen", "OK".
    kelQPushButton *helpButton() const { return help_; }
    kelQPushButton *selectFaButton() const { return selectFa_; }
    kelQPushButton *faInfoButton() const { return faInfo_; }
    kelQPushButton *printButton() const { return print_; }
    kelQPushButton *cancelButton() const { return cancel_; }
    kelQPushButton *okButton() const { return okButton_; }

    // The tax-office list read at construction; NULL when it could not be read.
    const ov_xml_famt *famt() const { return famt_.get(); }

public slots:
    // Prints the access-key sheet (the form's current fields, the Kontenplan
    // box's text, the current keyring entry's DATA_KEY and its MD5) after the
    // print dialog; a cancelled dialog prints nothing.
    void print();

private slots:
    void init();
    // The OK button: checks the fields in order and reports the first fault
    // at its field; for a new company settles an existing number and asks
    // for the first period, which becomes the main window's current one.
    // The numbers that were current before come back when the form is then
    // rejected.
    void checkValues();
    void onReturnPressed();
    void info();
    void onFaNrEntered();
    void onSelectFa();
    void onFaInfo();

private:
    void buildRows();
    void fillFromRecord();
    // Steps of checkValues() for a new company: the existing number and the
    // first period; false leaves the form open (or rejected).
    bool settleNewFirma();
    bool askFirstPeriod(int fkn);
    // setZR that first remembers the numbers current before the form set any.
    void setZRKeepingPrevious(int fkn, int von, int bis, int jahr);
    void restorePreviousZR();

    struct FamtDeleter {
        void operator()(ov_xml_famt *f) const;
    };

    kelqOV *ov_;
    int mode_;
    std::unique_ptr<ov_xml_famt, FamtDeleter> famt_;

    kelQLineEdit *fkn_ = nullptr, *name_ = nullptr, *name2_ = nullptr, *str_ = nullptr, *plz_ = nullptr,
                 *ort_ = nullptr, *tel_ = nullptr, *fax_ = nullptr, *email_ = nullptr, *faNr_ = nullptr,
                 *faName_ = nullptr, *stnr_ = nullptr, *vst_ = nullptr, *key_ = nullptr;
    kelQComboBox *kplan_ = nullptr, *gj_ = nullptr, *vzKunde_ = nullptr, *vzLieferant_ = nullptr;
    kelQPushButton *help_ = nullptr, *selectFa_ = nullptr, *faInfo_ = nullptr, *print_ = nullptr,
                   *cancel_ = nullptr, *okButton_ = nullptr;

    // The numbers current before the check first set the new company's.
    struct SavedZR {
        int fkn, von, bis, jahr;
    };
    bool zrSet_ = false;
    SavedZR savedZR_{};
    int enteredBis_ = 0;
    bool ok_ = false;
};

// Test seam of the access-key sheet's print dialog: asked, instead of the
// dialog, with the printer (screen resolution) and the form; true prints on
// that printer as set up by the hook (e.g. to a PDF file), false stands for a
// cancelled dialog. Returns the hook it replaces; an empty function brings
// the real dialog back.
using kelqOVPrintHook = std::function<bool(QPrinter &printer, QWidget *parent)>;
kelqOVPrintHook kelq_ovSetPrintHook(kelqOVPrintHook hook);
// The print dialog of every printout (access-key sheet, lists): the hook
// when one is set, else the toolkit's dialog with parent. True to print on
// printer as set up; false when cancelled.
bool kelq_ovRunPrintDialog(QPrinter &printer, QWidget *parent);
