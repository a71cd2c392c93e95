// The counter-booking dialog of the journal: a one-line preview of the
// mirror booking (date, accounts exchanged, sides exchanged, Beleg, Text)
// in which only its tax key (U) and, with cost centres, its cost centre
// (KST) are typed. The journal fills the preview, runs the dialog and reads
// U and KST back; the dialog itself changes nothing.
// Not the making of the counter-booking (kelq_ov_buchungen_gegen.cpp).
#pragma once

#include "ui/kelq_dialog.h"

#include <memory>

class QLabel;
class kelQOVLineEdit;
class kelQPushButton;
class kelqOV;
class kelqOVBuchungen;
class ovJournalLookups;

class kelqOVGegenbuchung : public kelQDialog {
    Q_OBJECT
public:
    // The journal window is the Qt parent; the dialog is modal and centred
    // on the main window. isOk() tells that it was built.
    kelqOVGegenbuchung(kelqOV *mainWindow, kelqOVBuchungen *journal);
    ~kelqOVGegenbuchung() override;

    bool isOk() const { return ok_; }

    kelQOVLineEdit *dayField() const { return day_; }
    kelQOVLineEdit *monthField() const { return month_; }
    kelQOVLineEdit *yearField() const { return year_; }
    kelQOVLineEdit *kontoField() const { return konto_; }
    kelQOVLineEdit *sollField() const { return soll_; }
    kelQOVLineEdit *habenField() const { return haben_; }
    kelQOVLineEdit *gkontoField() const { return gkonto_; }
    kelQOVLineEdit *uField() const { return u_; }
    // NULL without cost centres.
    kelQOVLineEdit *kstField() const { return kst_; }
    QLabel *kstCaption() const { return kstCaption_; }
    kelQOVLineEdit *belegField() const { return beleg_; }
    kelQOVLineEdit *textField() const { return text_; }
    kelQPushButton *cancelButton() const { return cancel_; }
    kelQPushButton *saveButton() const { return save_; }

    // Where what U and KST would take cannot reach the counter-booking (it
    // is stored already, or it takes the booking's own tax key and cost
    // centre): the two show the values it has or will have, cannot be
    // typed into, and the focus waits on "Speichern".
    void showFixedKeys(const QString &u, const QString &kst);
    bool keysFixed() const { return keysFixed_; }

public slots:
    void init();
    // "Speichern": accepts what the counter-booking can take. U and KST go
    // through the journal's check of the entry line's Steuerkennzeichen and
    // KST fields on the counter-booking (ovJournalLine::checkCounterKeys),
    // and a fault is refused with the line's message.
    void checkValues();
    void onReturnPressed();

private:
    kelqOV *main_;
    kelqOVBuchungen *journal_;
    // The tax rates U is checked against: the main window's, as the entry
    // line's are.
    std::unique_ptr<ovJournalLookups> lookups_;
    bool ok_ = false;
    bool keysFixed_ = false;
    kelQOVLineEdit *day_ = nullptr, *month_ = nullptr, *year_ = nullptr;
    kelQOVLineEdit *konto_ = nullptr, *soll_ = nullptr, *haben_ = nullptr, *gkonto_ = nullptr;
    kelQOVLineEdit *u_ = nullptr, *kst_ = nullptr, *beleg_ = nullptr, *text_ = nullptr;
    QLabel *kstCaption_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    kelQPushButton *save_ = nullptr;
};
