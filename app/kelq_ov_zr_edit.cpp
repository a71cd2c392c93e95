// The period-edit form.
#include "app/kelq_ov_zr_edit.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_zr_fields.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QVBoxLayout>

// Builds the same rows as the new-period dialog but does no existence test; fkn_ and ov_ are only
// stored.
kelqOVZREdit::kelqOVZREdit(kelqOV *main, int fkn, int year, int monthFrom, int monthTo)
    : kelQDialog(main, "kelqOVZREdit", true), ov_(main), fkn_(fkn)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Buchungszeitraum ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    // The shown values are the current period; 0 leaves a field empty.
    const kelqOVZRFields f = kelq_ovAddZRFields(this, box, "Buchungszeitraum ändern", year, monthFrom, monthTo);
    von_ = f.von;
    bis_ = f.bis;
    jahr_ = f.jahr;

    ok_button_ = kelq_ovAddCancelOk(this, box);
    // Clicking OK only runs the checks; accept() follows in checkValues.
    connect(ok_button_, &QPushButton::clicked, this, &kelqOVZREdit::checkValues);
    for (kelQLineEdit *field : {von_, bis_, jahr_}) {
        connect(field, &QLineEdit::returnPressed, this, &kelqOVZREdit::onReturnPressed);
        connect(field, &kelQLineEdit::fieldFull, this, &kelqOVZREdit::onReturnPressed);
    }

    adjustSize();
    move(main->centerPos(width(), height()));
    init();
    ok_ = true;
}

void kelqOVZREdit::init() {}

void kelqOVZREdit::checkValues()
{
    const kelqOVZRCheck c = kelq_ovCheckZRFields({von_, bis_, jahr_});
    // Field errors are already reported by kelq_ovCheckZRFields; the question uses the verb
    // "ändern".
    if (c.field == kelqOVZRField::none && kelq_ovConfirmZR(c, "ändern"))
        accept();
}

void kelqOVZREdit::onReturnPressed()
{
    // Unlike the new-period dialog, Return on the year field moves the focus to the OK button.
    kelq_ovFocusNext(this, {von_, bis_, jahr_, ok_button_});
}
