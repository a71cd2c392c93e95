// The account address form: rows, the Return walk, the completeness rules
// of "Schliessen" and of the window's close button, and "Löschen".
#include "masterdata/kelq_ov_konten_adresse_form.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "xml/kel_xml2_cel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

struct FieldDef {
    const char *label; // NULL: in the row before
    int width;
    int maxLen;
    int word = -1; // bank identifiers: one word in groups of this many (kelQLineEdit::setOneWord)
};
// In the order of kelqOVKontenAdresseForm::Field. BIC and IBAN are typed as
// they are printed, in groups; their blanks are no part of them.
constexpr FieldDef fieldDefs[] = {
    {"Name:", 300, 50},   {" ", 300, 50},       {"Strasse:", 300, 50}, {"PLZ/Ort:", 60, 5},
    {nullptr, 235, 50},   {"Telefon:", 300, 50}, {"Fax:", 300, 50},     {"E-Mail:", 300, 50},
    {"BIC:", 300, 11, 0}, {"IBAN:", 300, 22, 4},
};

QString text(const kel_xml2_str &s)
{
    // An absent value gives a null text, so the field shows empty.
    return s ? QString::fromStdString(*s) : QString();
}

} // namespace

kelqOVKontenAdresseForm::kelqOVKontenAdresseForm(kelqOV *main, kelqOVKontenForm *owner)
    : kelQDialog(owner, "kelqOVKontenAdresseForm", true), main_(main), owner_(owner)
{
    // The window caption is built from two fixed parts.
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Adresse");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    anrede_ = new kelQComboBox(false, this, "anrede");
    // fill finds a stored ANREDE among exactly these three entries.
    for (const char *t : {"Firma", "Herr", "Frau"})
        anrede_->addItem(QString::fromUtf8(t));
    kelq_size(anrede_, 100, 25);
    // Makes Return in the combo box emit returnPressed, so the Return walk starts here.
    anrede_->setReturnSignal(true);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(kelq_ovFixedLabel("Anrede:", this, 100, 20));
    first->addWidget(anrede_);
    first->addStretch();
    box->addLayout(first);

    QHBoxLayout *row = nullptr;
    for (int i = 0; i < FieldCount; ++i) {
        const FieldDef &d = fieldDefs[i];
        // A labelled entry first closes the previous row with a stretch and starts a new one; an
        // unlabelled entry (Ort) joins the row before it, beside PLZ.
        if (d.label) {
            if (row) {
                row->addStretch();
                box->addLayout(row);
            }
            row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(kelq_ovFixedLabel(d.label, this, 100, 20));
        }
        kelQLineEdit *f = kelq_ovField(this, nullptr, KELQ_FT_TEXT, d.maxLen, d.width);
        // Only BIC (0) and IBAN (4) have word set, so only they become one word typed in groups.
        if (d.word >= 0)
            f->setOneWord(d.word);
        // fields_ is indexed by Field, so fieldDefs must stay in the enum's order.
        fields_[i] = f;
        row->addWidget(f);
        // A full field advances focus just as Return does.
        connect(f, &kelQLineEdit::returnPressed, this, &kelqOVKontenAdresseForm::onReturnPressed);
        connect(f, &kelQLineEdit::fieldFull, this, &kelqOVKontenAdresseForm::onReturnPressed);
        // Leaving any field re-evaluates whether "Löschen" is enabled.
        connect(f, &kelQLineEdit::focusOut, this, &kelqOVKontenAdresseForm::onFocusOut);
    }
    row->addStretch();
    // The last row is not closed inside the loop, so it is added here.
    box->addLayout(row);

    delete_ = kelq_ovFixedButton("Löschen", this, 80, 25);
    // "Löschen" stays disabled until fill runs or a field leaves focus with text somewhere.
    delete_->setEnabled(false);
    close_ = kelq_ovFixedButton("Schliessen", this, 80, 25);
    box->addWidget(kelq_ovSunkenLine(this));
    kelq_ovAddButtonRow(box, {delete_, close_});

    connect(anrede_, &kelQComboBox::returnPressed, this, &kelqOVKontenAdresseForm::onReturnPressed);
    connect(anrede_, &kelQComboBox::fieldFull, this, &kelqOVKontenAdresseForm::onReturnPressed);
    connect(delete_, &QPushButton::clicked, this, &kelqOVKontenAdresseForm::deleteForm);
    connect(close_, &QPushButton::clicked, this, &kelqOVKontenAdresseForm::checkValues);

    const QSize hint = box->sizeHint();
    // The form is centred on the main window by its layout's size hint.
    move(main->centerPos(hint.width(), hint.height()));
    init();
    // Set only after the whole form, init included, has been built.
    ok_ = true;
}

kelqOVKontenAdresseForm::~kelqOVKontenAdresseForm()
{
    // Taking the widgets apart moves the focus and the current row: the
    // signals that causes must not reach slots of a form that is going.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void kelqOVKontenAdresseForm::init() {}

kelqOVAdresseValues kelqOVKontenAdresseForm::values() const
{
    // Values come from fieldVal, the fields' own value form.
    auto t = [this](Field f) { return fields_[f]->fieldVal().toStdString(); };
    kelqOVAdresseValues v;
    v.anrede = anrede_->currentText().toStdString();
    v.name = t(Name);
    v.name2 = t(Name2);
    v.str = t(Str);
    v.plz = t(Plz);
    v.ort = t(Ort);
    v.tel = t(Tel);
    v.fax = t(Fax);
    v.email = t(Email);
    v.bic = t(Bic);
    v.iban = t(Iban);
    return v;
}

void kelqOVKontenAdresseForm::fill(const kel_xml2_cel_adr *adr, const QString &bic, const QString &iban)
{
    if (!adr)
        return;
    const int i = anrede_->findText(text(adr->ANREDE));
    // A stored ANREDE that is none of the three entries leaves the current choice, "Firma" on a
    // new form.
    if (i >= 0)
        anrede_->setCurrentIndex(i);
    // Only the eight address fields come from adr; BIC and IBAN are passed separately.
    const std::pair<Field, const kel_xml2_str *> stored[] = {
        {Name, &adr->NAME}, {Name2, &adr->NAME2}, {Str, &adr->STR}, {Plz, &adr->PLZ},
        {Ort, &adr->ORT},   {Tel, &adr->TEL},     {Fax, &adr->FAX}, {Email, &adr->EMAIL},
    };
    for (const auto &[f, value] : stored)
        fields_[f]->setText(text(*value));
    fields_[Bic]->setText(bic);
    fields_[Iban]->setText(iban);
    // Enabled even when every filled value is empty, since an address record was given.
    delete_->setEnabled(true);
}

bool kelqOVKontenAdresseForm::allEmpty() const
{
    // Only the line edits count; the salutation always has a value and is ignored.
    for (const kelQLineEdit *f : fields_)
        if (!f->fieldVal().isEmpty())
            return false;
    return true;
}

kelQLineEdit *kelqOVKontenAdresseForm::firstFailing() const
{
    auto empty = [this](Field f) { return fields_[f]->fieldVal().isEmpty(); };
    // Name, Strasse, PLZ and Ort are required, and the first empty one in this order is the one
    // reported.
    for (Field f : {Name, Str, Plz, Ort})
        if (empty(f))
            return fields_[f];
    // BIC and IBAN go together: a BIC without an IBAN points at the IBAN field, and an IBAN
    // without a BIC at the BIC field.
    if (!empty(Bic) && empty(Iban))
        return fields_[Iban];
    if (empty(Bic) && !empty(Iban))
        return fields_[Bic];
    return nullptr;
}

void kelqOVKontenAdresseForm::onReturnPressed()
{
    const auto &f = fields_;
    // Return walks the fields in screen order and ends on "Schliessen".
    kelq_ovFocusNext(this, {anrede_, f[Name], f[Name2], f[Str], f[Plz], f[Ort], f[Tel], f[Fax], f[Email], f[Bic],
                            f[Iban], close_});
}

void kelqOVKontenAdresseForm::onFocusOut()
{
    delete_->setEnabled(!allEmpty());
}

void kelqOVKontenAdresseForm::deleteForm()
{
    // Only the answer KELQ_ASK_B3 goes on; any other answer leaves the form unchanged.
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 2, "Adresse löschen?") != KELQ_ASK_B3)
        return;
    // The salutation goes back to "Firma" and every field is cleared before accepting, so the
    // owner reads an empty address.
    anrede_->setCurrentIndex(0);
    for (kelQLineEdit *f : fields_)
        f->clear();
    accept();
}

void kelqOVKontenAdresseForm::checkValues()
{
    // An entirely empty form closes accepted, meaning no address.
    if (allEmpty()) {
        accept();
        return;
    }
    if (kelQLineEdit *f = firstFailing()) {
        // The form stays open, pointing at the first failing field.
        kelq_validateErr(f, "Das Feld darf nicht leer sein");
        return;
    }
    accept();
}

void kelqOVKontenAdresseForm::closeEvent(QCloseEvent *e)
{
    // The close button follows the same rules as "Schliessen"; an empty form is accepted before
    // the base handler runs.
    if (allEmpty()) {
        accept();
    } else if (kelQLineEdit *f = firstFailing()) {
        kelq_validateErr(f, "Das Feld darf nicht leer sein");
        // Ignoring the event keeps the window open until the fault is corrected.
        e->ignore();
        return;
    }
    kelQDialog::closeEvent(e);
}
