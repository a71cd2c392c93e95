// The new-period dialog.
#include "app/kelq_ov_zr.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_zr_check.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QVBoxLayout>

kelqOVZR::kelqOVZR(kelqOV *main, int fkn, int year, int monthFrom, int monthTo)
    : kelQDialog(main, "kelqOVZR", true), ov_(main), fkn_(fkn)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Buchungszeitraum");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Buchungszeitraum anlegen", this, 200, 20)}));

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
    connect(ok_button_, &QPushButton::clicked, this, &kelqOVZR::checkValues);
    for (kelQLineEdit *f : {von_, bis_, jahr_}) {
        connect(f, &QLineEdit::returnPressed, this, &kelqOVZR::onReturnPressed);
        connect(f, &kelQLineEdit::fieldFull, this, &kelqOVZR::onReturnPressed);
    }

    adjustSize();
    move(main->centerPos(width(), height()));
    init();
    ok_ = true;
}

void kelqOVZR::init() {}

void kelqOVZR::checkValues()
{
    const kelqOVZRCheck c = kelq_ovCheckZR(von_->fieldVal().toStdString(), bis_->fieldVal().toStdString(),
                                           jahr_->fieldVal().toStdString(), kelq_ovCurrentYear());
    switch (c.field) {
    case kelqOVZRField::von: kelq_validateErr(von_, "%s", c.message); return;
    case kelqOVZRField::bis: kelq_validateErr(bis_, "%s", c.message); return;
    case kelqOVZRField::jahr: kelq_validateErr(jahr_, "%s", c.message); return;
    case kelqOVZRField::none: break;
    }
    const int bis = c.bis == c.von ? 0 : c.bis;
    if (ov_->zrExists(fkn_, kelq_ov_periodName(c.jahr, c.von, bis).c_str())) {
        if (bis != 0)
            kelq_errorBox("Zeitraum %02d-%02d/%04d ist schon vorhanden!", c.von, bis, c.jahr);
        else
            kelq_errorBox("Zeitraum %02d/%04d ist schon vorhanden!", c.von, c.jahr);
        return;
    }
    if (c.ask) {
        const std::string q = kelq_ovZRQuestion(c.von, c.bis, c.jahr, "anlegen");
        if (kelq_askBox(nullptr, "&Nein", "&Ja", 2, "%s", q.c_str()) != KELQ_ASK_B3)
            return;
    }
    accept();
}

void kelqOVZR::onReturnPressed()
{
    // The year field stands twice: Return there keeps the focus on it.
    kelq_ovFocusNext(this, {von_, bis_, jahr_, jahr_});
}
