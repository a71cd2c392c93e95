// The shared rows and check of the period forms.
#include "app/kelq_ov_zr_fields.h"

#include "app/kelq_ov_form_rows.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QBoxLayout>

kelqOVZRFields kelq_ovAddZRFields(QWidget *form, QBoxLayout *box, const char *title, int year, int monthFrom,
                                  int monthTo)
{
    kelqOVZRFields f;
    // The title row comes first, then the months row, then the year row, all added to box in this
    // order.
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel(title, form, 200, 20)}));
    f.von = kelq_ovField(form, "von", KELQ_FT_UINT, 2, 24);
    f.bis = kelq_ovField(form, "bis", KELQ_FT_UINT, 2, 24);
    // A month is shown with two digits, e.g. 3 as "03"; 0 leaves the field empty.
    if (monthFrom != 0)
        f.von->setFieldValFmt("%02d", monthFrom);
    if (monthTo != 0)
        f.bis->setFieldValFmt("%02d", monthTo);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Monat von / bis :", form, 200, 20)}, {f.von, f.bis}));
    // The year is a text field of length 4, so a non-digit can be typed; kelq_ovReadInt then reads
    // it as atoi would.
    f.jahr = kelq_ovField(form, "jahr", KELQ_FT_TEXT, 4, 55);
    if (year != 0)
        f.jahr->setFieldValFmt("%04d", year);
    box->addLayout(kelq_ovRow({kelq_ovFixedLabel("Buchungsjahr:", form, 200, 20)}, {f.jahr}));
    return f;
}

kelqOVZRCheck kelq_ovCheckZRFields(const kelqOVZRFields &f)
{
    // The field texts are checked against the year of the current local time.
    const kelqOVZRCheck c = kelq_ovCheckZR(f.von->fieldVal().toStdString(), f.bis->fieldVal().toStdString(),
                                           f.jahr->fieldVal().toStdString(), kelq_ovCurrentYear());
    // At most one field gets the error, the one the first failing rule names.
    switch (c.field) {
    case kelqOVZRField::von: kelq_validateErr(f.von, "%s", c.message); break;
    case kelqOVZRField::bis: kelq_validateErr(f.bis, "%s", c.message); break;
    case kelqOVZRField::jahr: kelq_validateErr(f.jahr, "%s", c.message); break;
    case kelqOVZRField::none: break;
    }
    return c;
}

bool kelq_ovConfirmZR(const kelqOVZRCheck &c, const char *verb)
{
    // A check that needs no question passes without a box.
    if (!c.ask)
        return true;
    const std::string q = kelq_ovZRQuestion(c.von, c.bis, c.jahr, verb);
    // "&Nein" and "&Ja" are the two buttons; only the answer KELQ_ASK_B3 counts as yes, and any
    // other answer gives false.
    return kelq_askBox(nullptr, "&Nein", "&Ja", 2, "%s", q.c_str()) == KELQ_ASK_B3;
}
