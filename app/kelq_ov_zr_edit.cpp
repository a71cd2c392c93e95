// The period-edit form.
#include "app/kelq_ov_zr_edit.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_zr_check.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QVBoxLayout>

kelqOVZREdit::kelqOVZREdit(kelqOV *main, int fkn, int year, int monthFrom, int monthTo)
    : kelQDialog(main, "kelqOVZREdit", true), ov_(main), fkn_(fkn)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Buchungszeitraum ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Buchungszeitraum ändern", this, 200, 20)}));

    von_ = kelq_ovField(this, "von", KELQ_FT_UINT, 2, 24);
    bis_ = kelq_ovField(this, "bis", KELQ_FT_UINT, 2, 24);
    if (monthFrom != 0)
        von_->setFieldValFmt("%02d", monthFrom);
    if (monthTo != 0)
        bis_->setFieldValFmt("%02d", monthTo);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Monat von / bis :", this, 200, 20)}, {von_, bis_}));

    jahr_ = kelq_ovField(this, "jahr", KELQ_FT_TEXT, 4, 55);
    if (year != 0)
        jahr_->setFieldValFmt("%04d", year);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Buchungsjahr:", this, 200, 20)}, {jahr_}));

    ok_button_ = kelq_ovAddCancelOk(this, box);
    connect(ok_button_, &QPushButton::clicked, this, &kelqOVZREdit::checkValues);
    for (kelQLineEdit *f : {von_, bis_, jahr_}) {
        connect(f, &QLineEdit::returnPressed, this, &kelqOVZREdit::onReturnPressed);
        connect(f, &kelQLineEdit::fieldFull, this, &kelqOVZREdit::onReturnPressed);
    }

    adjustSize();
    move(main->centerPos(width(), height()));
    init();
    ok_ = true;
}

void kelqOVZREdit::init() {}

void kelqOVZREdit::checkValues()
{
    const kelqOVZRCheck c = kelq_ovCheckZR(von_->fieldVal().toStdString(), bis_->fieldVal().toStdString(),
                                           jahr_->fieldVal().toStdString(), kelq_ovCurrentYear());
    switch (c.field) {
    case kelqOVZRField::von: kelq_validateErr(von_, "%s", c.message); return;
    case kelqOVZRField::bis: kelq_validateErr(bis_, "%s", c.message); return;
    case kelqOVZRField::jahr: kelq_validateErr(jahr_, "%s", c.message); return;
    case kelqOVZRField::none: break;
    }
    if (c.ask && kelq_askBox(nullptr, "&Nein", "&Ja", 2, "%s", kelq_ovZRQuestion(c.von, c.bis, c.jahr, "ändern").c_str())
                     != KELQ_ASK_B3)
        return;
    accept();
}

void kelqOVZREdit::onReturnPressed()
{
    kelq_ovFocusNext(this, {von_, bis_, jahr_, ok_button_});
}
