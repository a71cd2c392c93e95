// The password prompt and the password change.
#include "app/kelq_ov_password.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_state.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QVBoxLayout>

namespace {

// Passwords are typed as text of at most 15 characters, shown as
// placeholders; the field takes only what ISO-8859-1 can hold.
kelQLineEdit *passwordField(QWidget *parent, const char *name, int width)
{
    auto *f = new kelQLineEdit(parent, name, 4);
    f->setMaxLen(15, false);
    f->setEchoMode(QLineEdit::Password);
    f->setReturnSignal(true);
    kelq_size(f, width, 20);
    return f;
}

std::string passwordText(const kelQLineEdit *f)
{
    return f->fieldVal().toStdString();
}

// Caption and the form's box.
QVBoxLayout *startForm(kelQDialog *d, const char *title)
{
    d->setCaptionFmt("%s - %s", "k.e.l. Ovanta", title);
    auto *box = new QVBoxLayout(d);
    box->setContentsMargins(15, 15, 15, 15);
    return box;
}

// Size and place of a finished form: centred on the main window.
void placeForm(kelQDialog *d, const kelqOV *ov)
{
    // The size is fixed from the finished layout before centring, so the position is worked out
    // from the real width and height and not from the widget's initial size.
    d->adjustSize();
    d->move(ov->centerPos(d->width(), d->height()));
}

} // namespace

// ---------------------------------------------------------------------------

kelqOVPassword::kelqOVPassword(kelqOV *ov) : kelQDialog(ov, "kelqOVPassword", true), ov_(ov)
{
    QVBoxLayout *box = startForm(this, "Kennwort");
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Bitte geben Sie Ihr Ovanta Kennwort ein.", this, 300, 30)}));
    field_ = passwordField(this, "kennwort", 150);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Kennwort: ", this, 100, 20)}, {field_}));
    // Return in the field and the OK button run the same check.
    connect(field_, &QLineEdit::returnPressed, this, &kelqOVPassword::kennwortAccepted);
    kelQPushButton *ok = kelq_ovAddCancelOk(this, box);
    connect(ok, &QPushButton::clicked, this, &kelqOVPassword::kennwortAccepted);

    placeForm(this, ov);
    init();
    // Set only at the end of the constructor, so a caller's isOk() reports whether construction
    // completed.
    ok_ = true;
}

void kelqOVPassword::init()
{
    field_->setFocus();
}

void kelqOVPassword::kennwortAccepted()
{
    std::string pw = passwordText(field_);
    // An empty field tries the default password, so pressing Return with nothing typed tests
    // whether protection is off.
    password_ = pw.empty() ? std::string(KELQ_OV_DEFAULT_PASSWORD) : pw;
    // On a wrong password only a message appears: the form stays open with the field as typed, and
    // password_ still holds the rejected attempt.
    if (ov_->passwordOk(password_.c_str()))
        accept();
    else
        kelq_errorBox("Falsches Kennwort");
}

// ---------------------------------------------------------------------------

kelqOVChangePswd::kelqOVChangePswd(kelqOV *ov)
    : kelQDialog(ov, "kelqOVChangePswd", true), current_(ov->password())
{
    QVBoxLayout *box = startForm(this, "Kennwort ändern");
    old_ = passwordField(this, "alt", 200);
    new_ = passwordField(this, "neu", 200);
    confirm_ = passwordField(this, "bestaetigung", 200);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Altes Kennwort:", this, 150, 20)}, {old_}));
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Neues Kennwort:", this, 150, 20)}, {new_}));
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Kennwortbestätigung:", this, 150, 20)}, {confirm_}));
    // Return does not accept the form; each field only moves the focus on.
    for (kelQLineEdit *f : {old_, new_, confirm_})
        connect(f, &QLineEdit::returnPressed, this, &kelqOVChangePswd::onReturnPressed);
    okButton_ = kelq_ovAddCancelOk(this, box);
    connect(okButton_, &QPushButton::clicked, this, &kelqOVChangePswd::kennwort_accepted);

    placeForm(this, ov);
    init();
    ok_ = true;
}

void kelqOVChangePswd::init()
{
    old_->setFocus();
}

void kelqOVChangePswd::onReturnPressed()
{
    // Focus outside the three fields leaves the focus where it is.
    QWidget *f = focusWidget();
    if (f == old_)
        new_->setFocus();
    else if (f == new_)
        confirm_->setFocus();
    else if (f == confirm_)
        okButton_->setFocus();
}

void kelqOVChangePswd::kennwort_accepted()
{
    const std::string oldPw = passwordText(old_), newPw = passwordText(new_), confirm = passwordText(confirm_);
    // current_ is read once, when the form opens, so every check compares with the password in
    // force at that moment.
    const bool protectionOff = current_ == KELQ_OV_DEFAULT_PASSWORD;
    // Example: with current_ equal to the default, an empty old field passes; with current_ "abc",
    // an empty old field fails, and so does any text other than "abc".
    if (oldPw != current_ && !(oldPw.empty() && protectionOff)) {
        kelq_validateErr(old_, "Altes Kennwort ist falsch");
        return;
    }
    if (newPw != confirm) {
        kelq_validateErr(confirm_, "Neues Kennwort und Kennwortbestätigung sind nicht identisch");
        return;
    }
    // Asked only when protection is on now; if it is already off, empty new fields keep the
    // default without a question.
    if (!protectionOff && newPw.empty() && confirm.empty()) {
        const int answer = kelq_askBox("Nein", "Deaktivieren", nullptr, 1,
                                       "Wollen Sie den Kennwortschutz wirklich deaktivieren?");
        // Only the second button, "Deaktivieren", goes on; any other answer sends the user back to
        // the new field.
        if (answer != KELQ_ASK_B2) {
            new_->setFocus();
            kelq_validateErr(new_, "Geben Sie bitte das Kennwort ein");
            return;
        }
    }
    // An empty new password is stored as the default, which is what switches protection off.
    newPassword_ = newPw.empty() ? std::string(KELQ_OV_DEFAULT_PASSWORD) : newPw;
    accept();
}
