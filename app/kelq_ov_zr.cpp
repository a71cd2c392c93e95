// The new-period dialog.
#include "app/kelq_ov_zr.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_zr_fields.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QVBoxLayout>

// The proposal fills the fields first; the dialog closes with accept() only from checkValues, so
// the caller reads the fields back only after every rule and the existence test passed.
kelqOVZR::kelqOVZR(kelqOV *main, int fkn, int year, int monthFrom, int monthTo)
    : kelQDialog(main, "kelqOVZR", true), ov_(main), fkn_(fkn)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Buchungszeitraum");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);
    const kelqOVZRFields f = kelq_ovAddZRFields(this, box, "Buchungszeitraum anlegen", year, monthFrom, monthTo);
    von_ = f.von;
    bis_ = f.bis;
    jahr_ = f.jahr;

    ok_button_ = kelq_ovAddCancelOk(this, box);
    // Clicking OK runs the checks; the dialog closes only when checkValues calls accept().
    connect(ok_button_, &QPushButton::clicked, this, &kelqOVZR::checkValues);
    for (kelQLineEdit *field : {von_, bis_, jahr_}) {
        connect(field, &QLineEdit::returnPressed, this, &kelqOVZR::onReturnPressed);
        // fieldFull moves on as Return does, so typing the second digit of a month jumps to the
        // next field.
        connect(field, &kelQLineEdit::fieldFull, this, &kelqOVZR::onReturnPressed);
    }

    adjustSize();
    move(main->centerPos(width(), height()));
    init();
    // ok_ turns true only after the layout, the centring and init() have run.
    ok_ = true;
}

void kelqOVZR::init() {}

void kelqOVZR::checkValues()
{
    const kelqOVZRCheck c = kelq_ovCheckZRFields({von_, bis_, jahr_});
    if (c.field != kelqOVZRField::none)
        return;
    // A last month equal to the first counts as a one-month period, e.g. von 3, bis 3 gives bis 0,
    // so the name looked up and the message are those of 03/yyyy.
    const int bis = c.bis == c.von ? 0 : c.bis;
    // The existence test comes before the unusual-period question, so the user is never asked
    // about a period that is refused anyway.
    if (ov_->zrExists(fkn_, kelq_ov_periodName(c.jahr, c.von, bis).c_str())) {
        if (bis != 0)
            kelq_errorBox("Zeitraum %02d-%02d/%04d ist schon vorhanden!", c.von, bis, c.jahr);
        else
            kelq_errorBox("Zeitraum %02d/%04d ist schon vorhanden!", c.von, c.jahr);
        return;
    }
    if (kelq_ovConfirmZR(c, "anlegen"))
        accept();
}

void kelqOVZR::onReturnPressed()
{
    // The year field stands twice: Return there keeps the focus on it.
    kelq_ovFocusNext(this, {von_, bis_, jahr_, jahr_});
}
