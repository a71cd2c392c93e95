// The address of an account: salutation, name, street, postcode and town,
// telephone, fax, e-mail, BIC and IBAN. The account form makes it once,
// fills it, runs it as often as the user asks and reads it when it stores
// the account. A run ends only with an empty or a complete address.
// Not the account form (kelq_ov_konten_form.h); it has no file of its own.
#pragma once

#include "masterdata/kelq_ov_konto_values.h"
#include "ui/kelq_dialog.h"

#include <array>

class QCloseEvent;
class QWidget;
class kelQComboBox;
class kelQLineEdit;
class kelQPushButton;
class kelqOV;
class kelqOVKontenForm;
struct kel_xml2_cel_adr;

class kelqOVKontenAdresseForm : public kelQDialog {
    Q_OBJECT
public:
    // The ten fields, in the order of the form.
    enum Field { Name, Name2, Str, Plz, Ort, Tel, Fax, Email, Bic, Iban, FieldCount };

    // owner is the Qt parent; the form is centred on main.
    kelqOVKontenAdresseForm(kelqOV *main, kelqOVKontenForm *owner);
    ~kelqOVKontenAdresseForm() override;
    bool isOk() const { return ok_; }

    kelQComboBox *anrede() const { return anrede_; }
    kelQLineEdit *field(Field f) const { return fields_[f]; }
    kelQPushButton *deleteButton() const { return delete_; }
    kelQPushButton *closeButton() const { return close_; }

    // The salutation's text and the fields' texts.
    kelqOVAdresseValues values() const;
    // Shows a stored address (NULL: none) with BIC and IBAN and enables
    // "Löschen".
    void fill(const kel_xml2_cel_adr *adr, const QString &bic, const QString &iban);

public slots:
    void init();
    void deleteForm();
    void checkValues();
    void onReturnPressed();
    void onFocusOut();

protected:
    // The window's close button: an empty address is accepted, an
    // incomplete one reported and kept open, a complete one closes
    // (result 0).
    void closeEvent(QCloseEvent *e) override;

private:
    bool allEmpty() const;
    // The field of the first rule the address breaks, or NULL.
    kelQLineEdit *firstFailing() const;

    kelqOV *main_;
    kelqOVKontenForm *owner_;
    kelQComboBox *anrede_ = nullptr;
    std::array<kelQLineEdit *, FieldCount> fields_{};
    kelQPushButton *delete_ = nullptr;
    kelQPushButton *close_ = nullptr;
    bool ok_ = false;
};
