// The company form's OK button: the field checks in their order, and for a
// new company the existing-number questions and the first period, which
// becomes the main window's current one. Not the checks that need no window
// (kelq_ov_firma_check) nor the storing of the company (the company slots).
#include "app/kelq_ov_firma.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_firma_check.h"
#include "app/kelq_ov_zr.h"
#include "app/kelq_ov_zr_check.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QFileInfo>

namespace {

// The message for the number, the name and the Kontenplan when one of them is left empty.
constexpr const char *emptyField = "Das Feld darf nicht leer sein";

} // namespace

// The checks run in this order and stop at the first fault: kelq_validateErr marks that field and
// the form stays open. Only when every check passes does accept() close it. For a new company the
// existing-number questions and the first period come before the Vorsteuer check, so a period made
// current there stays current when the Vorsteuer is then refused.
void kelqOVFirma::checkValues()
{
    if (fkn_->fieldVal().isEmpty()) {
        kelq_validateErr(fkn_, "%s", emptyField);
        return;
    }
    if (name_->fieldVal().isEmpty()) {
        kelq_validateErr(name_, "%s", emptyField);
        return;
    }
    // The e-mail address is required only outside the EW-Modus.
    if (!ov_->ewMode()) {
        if (email_->fieldVal().isEmpty()) {
            kelq_validateErr(email_, "Für Rücksendung der Auswertung benötigen wir eine gültige E-Mail-Adresse!");
            return;
        }
        if (!kelq_ovEmailValid(email_->fieldVal())) {
            kelq_validateErr(email_, "E-Mail-Adresse ist ungültig");
            return;
        }
    }
    // The fault names its field: famtNr marks the tax office number field, and any other value
    // marks the tax number field.
    if (const auto fault = kelq_ovCheckSteuer(stnr_->fieldVal().toStdString(), faNr_->fieldVal().toStdString(),
                                              faName_->fieldVal().toStdString(), famt_.get())) {
        kelq_validateErr(fault->field == kelqOVFirmaField::famtNr ? faNr_ : stnr_, "%s", fault->message.c_str());
        return;
    }
    if (kplan_->currentText().isEmpty()) {
        kelq_validateErr(kplan_, "%s", emptyField);
        return;
    }
    if (mode_ == NewFirma && !settleNewFirma())
        return;
    if (!kelq_ovVorsteuerValid(vst_->fieldVal().toStdString())) {
        kelq_validateErr(vst_, "Ungültige Eingabe!");
        return;
    }
    accept();
}

// Returns true once the number is free, or its directory is gone after the user chose to replace
// it, and a first period has been made current. Returns false when the user goes back or cancels,
// or when the period form is not accepted or cannot be built.
bool kelqOVFirma::settleNewFirma()
{
    const std::string fknText = fkn_->fieldVal().toStdString();
    const int fkn = kelq_ovReadInt(fknText);
    if (ov_->firmaExists(fkn)) {
        // Only the second button, Ersetzen, goes on; anything else returns false.
        if (kelq_askBox("Zurück", "Ersetzen", nullptr, 1,
                        "FKN %s ist bereits vorhanden. Möchten Sie die bereits existierende Firma ersetzen? "
                        "Achtung! Die existierenden Dateien werden nicht mehr verfügbar sein!",
                        fknText.c_str()) != KELQ_ASK_B2)
            return false;
        // The form never deletes a company: the user removes its directory
        // and says so.
        const QString dir = QString::fromStdString(kel_dd_company(ov_->datHome(), fkn));
        // The question comes back while the directory stands: Fertig looks again and Abbrechen
        // gives up.
        while (QFileInfo(dir).isDir()) {
            if (kelq_askBox("Abbrechen", "Fertig", nullptr, 1,
                            "FKN %s ist bereits vorhanden und wird ersetzt. Um die Firma zu ersetzen und einen neuen "
                            "Buchungszeitraum zu erstellen, löschen Sie bitte das ganze Verzeichnis:\n\nspool/%06d",
                            fknText.c_str(), fkn) == KELQ_ASK_B1)
                return false;
        }
    }
    // In the EW-Modus the period is the one the main window holds for that mode, and the typed
    // number is not passed on.
    if (ov_->ewMode()) {
        setZRKeepingPrevious(ov_->ewFkn(), ov_->ewVon(), ov_->ewBis(), ov_->ewJahr());
        return true;
    }
    return askFirstPeriod(fkn);
}

// Saves the main window's period only on the first call since the last restore. Repeated OK
// presses therefore keep the period from before the form, which restorePreviousZR puts back.
void kelqOVFirma::setZRKeepingPrevious(int fkn, int von, int bis, int jahr)
{
    if (!zrSet_) {
        savedZR_ = {ov_->fkn(), ov_->zrVon(), ov_->zrBis(), ov_->zrJahr()};
        zrSet_ = true;
    }
    ov_->setZR(fkn, von, bis, jahr);
}

void kelqOVFirma::restorePreviousZR()
{
    if (!zrSet_)
        return;
    ov_->setZR(savedZR_.fkn, savedZR_.von, savedZR_.bis, savedZR_.jahr);
    zrSet_ = false;
}

// Opens the period form for this number with von, bis and jahr at 0. When it returns 1, its three
// values become current and the typed bis is kept in enteredBis_.
bool kelqOVFirma::askFirstPeriod(int fkn)
{
    auto *zr = new kelqOVZR(ov_, fkn, 0, 0, 0);
    if (!zr->isOk()) {
        delete zr;
        kelq_errPush("%s: new kelqOVZR() fails", KEL_LOC_FN("kelqOVFirma::checkValues"));
        // The failure box is shown only when an application object exists.
        if (kelqApp)
            kelq_failed(KEL_LOC_FN("kelqOVFirma::checkValues"));
        reject();
        return false;
    }
    const bool accepted = zr->exec() == 1;
    if (accepted) {
        auto val = [](const kelQLineEdit *f) { return kelq_ovReadInt(f->fieldVal().toStdString()); };
        enteredBis_ = val(zr->bisField());
        setZRKeepingPrevious(fkn, val(zr->vonField()), enteredBis_, val(zr->jahrField()));
    }
    zr->close();
    delete zr;
    return accepted;
}
