// The main window's new-period slot: proposes the next period, builds it
// aside and moves it into place, so that a failure never leaves a half-built
// period behind. Not the period dialog itself (kelq_ov_zr).

#include "app/kelq_ov.h"

#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_dir_rename.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr.h"
#include "app/kelq_ov_zr_change.h"
#include "app/kelq_ov_zr_check.h"
#include "app/kelq_ov_zr_suggest.h"
#include "base/kel_cp.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "base/kel_time.h"
#include "datafiles/ov_konten.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <string>

namespace {

#define NEWZR_LOC KEL_LOC_FN("kelqOV::onNewZR")

// The journal settings of the period at dir; none when its bookings cannot
// be read (a new company's first period has no bookings file yet).
std::unique_ptr<ov_xml_buchungen> readOldBuchungen(const std::string &dir, const char *key)
{
    kel_el_estack *scratch = kel_err_new();
    auto b = ov_xml_buchungen_read(dir + "/" + KEL_DD_BUCHUNGEN, key, scratch);
    kel_err_free(scratch);
    return b;
}

// Whether a period beginning with month von begins the business year GJ
// ("mm-mm", the first month first).
bool beginsBusinessYear(const f_xml_firma &firma, int von)
{
    return firma.GJ && kel_atoll(firma.GJ->substr(0, 2).c_str()) == von;
}

std::string captionOf(const kelqOVState &s)
{
    const f_xml_firma *f = s.firma();
    const std::string name = f && f->ADR && f->ADR->NAME ? *f->ADR->NAME : std::string();
    return kelq_ov_createdCaption(s.fkn(), name, s.zrVon(), s.zrBis(), s.zrJahr());
}

// Builds the period (von, bis, jahr) of the current company from the
// current period and makes it current. The period is built aside and put
// in place under the change's run record, so that a failure here, or a
// kill (settled at the next start), leaves nothing of it behind. false
// after pushing the failing step's message, with the window's numbers,
// period state, user record and accounts the previous ones again and
// *whole false when something could not be taken back now (the record then
// stays for the next start).
bool createZR(kelqOVState &s, int von, int bis, int jahr, bool *whole)
{
    kel_el_estack *st = s.errorStack();
    const bool ew = s.ewModus();
    const char *key = s.dataKey();
    const std::string oldDir = s.zrDir();
    const int fkn = s.fkn();
    const int prevVon = s.zrVon(), prevBis = s.zrBis(), prevJahr = s.zrJahr();

    std::unique_ptr<ov_xml_buchungen> oldBuchungen = readOldBuchungen(oldDir, key);
    s.setZR(fkn, von, bis, jahr);
    const std::string now = kel_time_now_str("%d.%m.%Y %H:%M:%S");
    const std::string zrKey = kelq_ov_periodName(jahr, von, bis);

    auto info = kelq_ov_newPeriodInfo(fkn, von, bis, jahr, now);
    const ov_xml_info *newInfo = info.get();
    std::unique_ptr<ov_xml_info> prevInfo = s.swapInfo(std::move(info));

    const kel_xml2_str prevLastZr = s.user() ? s.user()->LAST_ZR : kel_xml2_str();
    bool kontenReloaded = false;
    kelqOVChangeRun run(s.datHome(), {KELQ_OV_CHANGE_NEW_ZR, kel_format("%06d", fkn), zrKey});
    auto fail = [&] {
        *whole = run.undo(st);
        s.setZR(fkn, prevVon, prevBis, prevJahr);
        s.swapInfo(std::move(prevInfo));
        if (s.user())
            s.user()->LAST_ZR = prevLastZr;
        if (kontenReloaded && s.reloadKonten())
            kel_err_push(st, -1, "%s: konten::loadKonten() fails", NEWZR_LOC);
        return false;
    };

    const std::string firmaDir = kelq_ov_firmaDir(s.datHome(), fkn);
    if (run.begin(st) || run.buildAside(firmaDir + "/" + kel_run_record_staging_name(zrKey), firmaDir + "/" + zrKey, st)) {
        kel_err_push(st, -1, "%s: zrCreate() fails", NEWZR_LOC);
        return fail();
    }
    const std::string dir = run.staging();
    if (ov_xml_info_write(newInfo, dir + "/" + KEL_DD_INFO, key, st)) {
        kel_err_push(st, -1, "%s: ov_xml_info_write() fails", NEWZR_LOC);
        return fail();
    }
    for (const char *file : {KEL_DD_FIRMA, KEL_DD_KONTEN}) {
        if (kel_cp((oldDir + "/" + file).c_str(), (dir + "/" + file).c_str(), st)) {
            kel_err_push(st, -1, "%s: kel_cp() fails", NEWZR_LOC);
            return fail();
        }
    }
    const bool dropAB = s.firma() && beginsBusinessYear(*s.firma(), von);
    if (dropAB) {
        auto konten = ov_xml_konten_read(dir + "/" + KEL_DD_KONTEN, key, st);
        if (!konten) {
            kel_err_push(st, -1, "%s: ov_xml_konten_read() fails", NEWZR_LOC);
            return fail();
        }
        for (auto &k : konten->KONTEN_LIST)
            k->AB.reset();
        if (ov_xml_konten_write(konten.get(), dir + "/" + KEL_DD_KONTEN, key, st)) {
            kel_err_push(st, -1, "%s: ov_xml_konten_write() fails", NEWZR_LOC);
            return fail();
        }
    }
    for (const char *file : {KEL_DD_KOSTENSTELLEN, KEL_DD_TEXT}) {
        const std::string from = oldDir + "/" + file;
        if (kelq_ov_isFile(from) && kel_cp(from.c_str(), (dir + "/" + file).c_str(), st)) {
            kel_err_push(st, -1, "%s: kel_cp() fails", NEWZR_LOC);
            return fail();
        }
    }
    auto buchungen = ov_xml_buchungen_new();
    buchungen->SOLL_TOTAL = "0.00";
    buchungen->HABEN_TOTAL = "0.00";
    if (oldBuchungen)
        buchungen->EINSTELLUNGEN_LIST = std::move(oldBuchungen->EINSTELLUNGEN_LIST);
    if (ov_xml_buchungen_write(buchungen.get(), dir + "/" + KEL_DD_BUCHUNGEN, key, st)) {
        kel_err_push(st, -1, "%s: ov_xml_buchungen_write() fails", NEWZR_LOC);
        return fail();
    }
    // The period stands once it is in place: from then on a start keeps it.
    if (run.putInPlace(st)) {
        kel_err_push(st, -1, "%s: zrCreate() fails", NEWZR_LOC);
        return fail();
    }

    // Only a complete period may the user file name.
    if (s.user()) {
        s.user()->LAST_ZR = zrKey;
        if (!ew && run.record().rewrite(
                       s.userPath(), [&](const kel_atomic_before_rename &ready) { return s.writeUser(ready); }, st)) {
            kel_err_push(st, -1, "%s: ov_xml_user_write() fails", NEWZR_LOC);
            return fail();
        }
    }
    if (dropAB) {
        kontenReloaded = true;
        if (s.reloadKonten()) {
            kel_err_push(st, -1, "%s: konten::loadKonten() fails", NEWZR_LOC);
            return fail();
        }
    }
    // Done: a record that cannot be removed is settled by the next start,
    // which finds the period in place.
    run.finishTold(st);
    return true;
}

} // namespace

void kelqOV::onNewZR()
{
    kelqOVState &s = *state_;
    if (!s.firma())
        return;
    int von = args_.ewVon, bis = args_.ewBis, jahr = args_.ewJahr;
    kelqOVZR *form = nullptr;
    if (!s.ewModus()) {
        const kelqOVZRSuggestion p = kelq_ovSuggestZR(s.zrVon(), s.zrBis(), s.zrJahr());
        form = new kelqOVZR(this, s.fkn(), p.jahr, p.von, p.bis);
        if (!form->isOk()) {
            delete form;
            kelq_errPush("%s: new kelqOVZR() fails", NEWZR_LOC);
            kelq_failed(NEWZR_LOC);
            return;
        }
    }

    // A period that cannot be built leaves nothing behind and opens the
    // form again with what was typed, until it is built or given up.
    for (;;) {
        if (form) {
            if (form->exec() != QDialog::Accepted)
                break;
            von = kelq_ovReadInt(form->vonField()->fieldVal().toStdString());
            bis = kelq_ovReadInt(form->bisField()->fieldVal().toStdString());
            jahr = kelq_ovReadInt(form->jahrField()->fieldVal().toStdString());
        }
        kelqApp->setWaitCursor(true);
        bool whole = true;
        const bool built = createZR(s, von, bis, jahr, &whole);
        kelqApp->setWaitCursor(false);
        if (built) {
            setWindowTitle(QString::fromStdString(captionOf(s)));
            updateMenus();
            break;
        }
        const std::string zrKey = kelq_ov_periodName(jahr, von, bis);
        kelq_ovTellNotChanged(kel_format("Der Buchungszeitraum %s der Firma %d wurde nicht angelegt",
                                         kelq_ovZRLabel(zrKey).c_str(), s.fkn()),
                              "es wurde nichts geändert", whole);
        if (!form)
            break;
    }
    if (form) {
        form->close();
        delete form;
    }
}
