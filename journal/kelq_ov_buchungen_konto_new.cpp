// A missing account created from the journal's entry line: the question,
// the account form preset with the typed number, and the chart written
// with the new account before the main window reloads it, so that memory
// never holds an account the file lacks.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "journal/ov_journal_rows.h"
#include "masterdata/kelq_ov_konten.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "masterdata/kelq_ov_konto_values.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_lined.h"

#include <memory>

namespace {

// The chart holds an account of this type and four-digit number; the
// sub-number plays no part.
bool accountExists(const kelqOVKonten *konten, const std::string &type, int number)
{
    const ov_xml_konten *chart = konten ? konten->konten() : nullptr;
    if (!chart)
        return false;
    for (const auto &k : chart->KONTEN_LIST)
        if (k->TYPE && *k->TYPE == type && k->KONTO && std::atoi(k->KONTO->c_str()) == number)
            return true;
    return false;
}

} // namespace

int kelqOVBuchungen::buchungKontoNew(kelQOVLineEdit *typeField, kelQOVLineEdit *numberField)
{
    // 1. The journal shown: the chooser loses "Korrekturen" once its last
    // " DIV." booking is corrected, while the journal stays open.
    if (journal_ == QLatin1String(OVJ_KORREKTUREN))
        return 0;
    // 2, 3.
    const int digit = typeField->fieldVal().toInt();
    const int number = numberField->fieldVal().toInt();
    const int full = digit * 10000 + number % 10000;
    const f_xml_firma *firma = mainWindow_ ? mainWindow_->firma() : nullptr;
    auto firmaDigit = [firma](const kel_xml2_str f_xml_firma::*field) {
        return firma && (firma->*field) ? std::atoi((firma->*field)->c_str()) : -1;
    };
    std::string type = "Sachkonto";
    if (digit == firmaDigit(&f_xml_firma::VZ_KUNDE))
        type = "Kunde";
    else if (digit == firmaDigit(&f_xml_firma::VZ_LIEFERANT))
        type = "Lieferant";
    // 4.
    if (accountExists(kontenObj_, type, number))
        return 0;
    // 5.
    const int answer = kelq_askBox("&Ja", "&Nein", nullptr, 2, "Konto nicht vorhanden!\nNeues Konto anlegen?");
    if (answer != KELQ_ASK_B1)
        return 1;
    // 6. A form that cannot be built leaves the account missing, and says so.
    auto form = std::make_unique<kelqOVKontenForm>(mainWindow_, nullptr, 1, full, 0, this);
    if (!form->isOk()) {
        kelq_errPush("%s: new kelqOVKontenForm() fails", KEL_LOC_FN("kelqOVBuchungen::buchungKontoNew"));
        kelq_failed(KEL_LOC_FN("kelqOVBuchungen::buchungKontoNew"));
        return 1;
    }
    // 7. The chart grows on a copy, which is written before the main window
    // reloads it; a failure leaves memory and file as they were.
    if (form->exec() == 1) {
        const kelqOVKontoValues v = form->values();
        auto chart = ov_xml_konten_new();
        if (const ov_xml_konten *loaded = kontenObj_ ? kontenObj_->konten() : nullptr)
            kel_xml2_el_desc_el_copy(chart.get(), loaded, ov_xml_konten_desc, 0);
        auto rec = ov_xml_konto_new();
        kelq_ovStoreKonto(*rec, v);
        rec->KONTO_NZ = kel_format("%02d", v.kontoNZ);
        chart->KONTEN_LIST.push_back(std::move(rec));
        const ov_xml_key_firma *entry = mainWindow_ ? mainWindow_->keyEntry() : nullptr;
        if (!entry || !entry->DATA_KEY) {
            kelq_errPush("%s: no key of company %06d", KEL_LOC_FN("kelqOVBuchungen::buchungKontoNew"), fkn_);
            kelq_failed(KEL_LOC_FN("kelqOVBuchungen::buchungKontoNew"));
            return 1;
        }
        const std::string path = kel_dd_period(mainWindow_->datHome(), fkn_,
                                                       kel_format("%04d%02d%02d", year_, monthFrom_,
                                                                  monthTo_ == monthFrom_ ? 0 : monthTo_)) +
                                         "/" + KEL_DD_KONTEN;
        if (ov_xml_konten_write(chart.get(), path, entry->DATA_KEY->c_str(), kelqApp->errorStack())) {
            kelq_errPush("%s: ov_xml_konten_write() fails", KEL_LOC_FN("kelqOVBuchungen::buchungKontoNew"));
            kelq_failed(KEL_LOC_FN("kelqOVBuchungen::buchungKontoNew"));
            numberField->setFocus();
            numberField->selectAll();
            kontoNewRefocus_ = true;
            return 1;
        }
        mainWindow_->reloadKonten();
    }
    // 8.
    form.reset();
    // 9.
    if (!accountExists(kontenObj_, type, number)) {
        numberField->setFocus();
        numberField->selectAll();
        kontoNewRefocus_ = true;
        return 1;
    }
    // 10.
    loadJournal();
    return 0;
}
