// The customer-number form.
#include "app/kelq_ov_fkn_edit.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_zr_check.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QVBoxLayout>

// The form is modal; ok_ is set only after the whole setup has run.
kelqOVFKNEdit::kelqOVFKNEdit(kelqOV *main, int fkn) : kelQDialog(main, "kelqOVFKNEdit", true), ov_(main), fkn_(fkn)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "FKN ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);

    old_ = kelq_ovField(this, "fkn_alt", KELQ_FT_UINT, 6, 55);
    old_->setReadOnly(true);
    old_->setFocusPolicy(Qt::NoFocus);
    // Number 0 leaves the old field empty; any other shows six digits with leading zeros, e.g. 42
    // as 000042.
    if (fkn != 0)
        old_->setFieldValFmt("%06d", fkn);
    new_ = kelq_ovField(this, "fkn_neu", KELQ_FT_UINT, 6, 55);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("FKN alt / neu :", this, 200, 20)}, {old_, new_}));
    // Enter and a full field both move the focus on, from the new number to the OK button.
    connect(new_, &QLineEdit::returnPressed, this, &kelqOVFKNEdit::onReturnPressed);
    connect(new_, &kelQLineEdit::fieldFull, this, &kelqOVFKNEdit::onReturnPressed);

    ok_button_ = kelq_ovAddCancelOk(this, box);
    connect(ok_button_, &QPushButton::clicked, this, &kelqOVFKNEdit::checkValues);

    adjustSize();
    move(main->centerPos(width(), height()));
    init();
    ok_ = true;
}

void kelqOVFKNEdit::init() {}

void kelqOVFKNEdit::checkValues()
{
    const std::string text = new_->fieldVal().toStdString();
    if (text.empty()) {
        kelq_validateErr(new_, "Das Feld darf nicht leer sein");
        return;
    }
    // The new number is compared as kelq_ovReadInt reads it, so the own number is refused as well.
    if (ov_->firmaExists(kelq_ovReadInt(text))) {
        kelq_validateErr(new_, "FKN ist bereits vorhanden");
        return;
    }
    accept();
}

void kelqOVFKNEdit::onReturnPressed()
{
    kelq_ovFocusNext(this, {new_, ok_button_});
}
