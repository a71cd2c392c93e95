// The tax-office chooser (search the list of tax offices and pick one) and the
// read-only details of one office, both opened by the company form.
// Not the reading of "famt.xml" nor what the company form does with the
// chosen number.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

class kelQLineEdit;
class kelQListView;
class kelQPushButton;
struct ov_xml_famt;
struct ov_xml_finanzamt;

class kelqOVFamt : public kelQDialog {
    Q_OBJECT
public:
    // form: the company form, the parent; the chooser stands 30 pixels right
    // of and below it. famt: the form's tax-office list, borrowed for the
    // chooser's life; NULL (no list could be read) offers no office. After an
    // accepted run the caller reads column 1 (the number) of the list's
    // current row; the list may have no current row.
    kelqOVFamt(QWidget *form, const ov_xml_famt *famt);
    bool isOk() const { return ok_; }

    kelQListView *list() const { return list_; }
    kelQLineEdit *searchField() const { return search_; }
    kelQPushButton *takeButton() const { return take_; }

public slots:
    // One row per office (name, number), sorted by name; the first row is
    // current and the search field has the focus.
    void init();
    // Shows the rows whose name or number contains text (any letter case);
    // the first one shown becomes current.
    void onSuchen(const QString &text);
    // Accepts while a shown row is current.
    void onSelected();

private:
    void updateTakeButton();

    const ov_xml_famt *famt_;
    kelQListView *list_ = nullptr;
    kelQLineEdit *search_ = nullptr;
    kelQPushButton *take_ = nullptr;
    bool ok_ = false;
};

class kelqOVFamtInfo : public kelQDialog {
    Q_OBJECT
public:
    // form: the company form, the parent; the details stand 30 pixels right
    // of and below it. office: copied into read-only fields (object names
    // NR, NAME, STR, PLZ, ORT, TEL, FAX, EMAIL, KONTO, BLZ, IBAN, BIC, BANK);
    // a missing address or bank leaves its fields empty.
    kelqOVFamtInfo(QWidget *form, const ov_xml_finanzamt &office);
    bool isOk() const { return ok_; }

private:
    bool ok_ = false;
};
