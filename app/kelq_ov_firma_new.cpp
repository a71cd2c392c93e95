// The main window's company slots: a new company with its key and first
// period, and the rewrite of the company record after an edit. A new company
// is built like a new period, aside and renamed into place, and a failure
// gives the window and the keyring their previous state back.
// Not the company form (kelq_ov_firma) nor its checks.

#include "app/kelq_ov.h"

#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_dir_rename.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_keyring.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_check.h"
#include "base/kel_atomic_file.h"
#include "base/kel_cp.h"
#include "base/kel_crypt_stream.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "base/kel_time.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

#define NEWFIRMA_LOC KEL_LOC_FN("kelqOV::onNewFirma")
#define EDITFIRMA_LOC KEL_LOC_FN("kelqOV::onEditFirma")

std::string text(const kelQLineEdit *f)
{
    return f->fieldVal().toStdString();
}

std::string text(const kelQComboBox *b)
{
    return b->currentText().toStdString();
}

// The chart template of a Kontenplan choice, a file of "<data>/etc".
const char *chartTemplate(const std::string &kplan)
{
    return ov_konten_templateOf(kplan);
}

// The company record as the accepted form holds it; every field is set, an
// empty one to an empty text.
std::unique_ptr<ov_xml_firma> firmaFromForm(const kelqOVFirma &form, const std::string &fknText)
{
    auto rec = ov_xml_firma_new();
    rec->FIRMA = f_xml_firma_new();
    f_xml_firma &r = *rec->FIRMA;
    r.FKN = fknText;
    r.KPLAN = text(form.kplanBox());
    r.GJ = text(form.gjBox());
    r.VZ_KUNDE = text(form.vzKundeBox());
    r.VZ_LIEFERANT = text(form.vzLieferantBox());
    r.ADR = kel_xml2_cel_adr_new();
    r.ADR->NAME = text(form.nameField());
    r.ADR->NAME2 = text(form.name2Field());
    r.ADR->STR = text(form.strField());
    r.ADR->PLZ = text(form.plzField());
    r.ADR->ORT = text(form.ortField());
    r.ADR->TEL = text(form.telField());
    r.ADR->FAX = text(form.faxField());
    r.ADR->EMAIL = text(form.emailField());
    r.FA_NR = text(form.faNrField());
    r.FA_STNR = text(form.stnrField());
    r.KEL_VST = text(form.vstField());
    return rec;
}

// Everything a new company changes in the working state, kept until the
// company is complete; undo() puts it back. The files are the run record's
// (kelqOVChangeRun::undo), taken back before this.
class FirmaUndo {
public:
    explicit FirmaUndo(kelqOVState &s, int fkn, int von, int bis, int jahr)
        : s_(s), fkn_(fkn), von_(von), bis_(bis), jahr_(jahr), entry_(s.keyEntry()), hadFirma_(s.firma() != nullptr)
    {
        if (s.user()) {
            lastFkn_ = s.user()->LAST_FKN;
            lastZr_ = s.user()->LAST_ZR;
        }
    }

    // The records replaced, and whether they were.
    std::unique_ptr<ov_xml_info> info;
    std::unique_ptr<ov_xml_firma> firma;
    bool infoReplaced = false, firmaReplaced = false;
    std::unique_ptr<ov_xml_keyring> keyring; // set once the new keyring is written
    bool loaded = false;                     // accounts or standard texts reloaded

    void undo()
    {
        kel_el_estack *st = s_.errorStack();
        s_.setZR(fkn_, von_, bis_, jahr_);
        if (infoReplaced)
            s_.swapInfo(std::move(info));
        if (firmaReplaced)
            s_.swapFirma(std::move(firma));
        if (keyring)
            s_.swapKeyring(std::move(keyring), entry_);
        else
            s_.setKeyEntry(entry_);
        if (s_.user()) {
            s_.user()->LAST_FKN = lastFkn_;
            s_.user()->LAST_ZR = lastZr_;
        }
        if (!hadFirma_) {
            s_.clearCompany();
        } else if (loaded) {
            if (s_.reloadKonten())
                kel_err_push(st, -1, "%s: konten::loadKonten() fails", NEWFIRMA_LOC);
            if (s_.loadStdText())
                kel_err_push(st, -1, "%s: loadStdText() fails", NEWFIRMA_LOC);
            s_.mergeStdTextUsage(s_.fkn() != 0);
        }
    }

private:
    kelqOVState &s_;
    int fkn_, von_, bis_, jahr_;
    ov_xml_key_firma *entry_;
    bool hadFirma_;
    kel_xml2_str lastFkn_, lastZr_;
};

// A new random company key as 32 hexadecimal digits; empty after a pushed
// message.
std::string newCompanyKey(kelqOVState &s)
{
    kel_el_estack *st = s.errorStack();
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, st));
    if (!cs) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", NEWFIRMA_LOC);
        return std::string();
    }
    unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE];
    if (s.genCryptKey(cs.get(), key)) {
        kel_err_push(st, -1, "%s: genCryptKey() fails", NEWFIRMA_LOC);
        return std::string();
    }
    std::string hex = kel_crypt_stream_key2ascii(key);
    OPENSSL_cleanse(key, sizeof key);
    return hex;
}

// Creates the company of the accepted form with its first period, the one
// its check made current. The company's folder (or, where its number's
// folder is there, the period in it) is built aside and put in place, and
// the keyring naming the company is written last, all under the change's
// run record: a failure here takes back every file by the record, and so
// does the next start after a kill before the keyring was written. false
// after pushing the failing step's message, the files as before (*whole
// false when something could not be taken back now: the record stays for
// the next start); the window's state goes back through undo.
bool createFirma(kelqOVState &s, const kelqOVFirma &form, FirmaUndo &undo, bool *whole)
{
    kel_el_estack *st = s.errorStack();
    const bool ew = s.ewModus();
    const int fkn = kelq_ovReadInt(text(form.fknField()));
    const int von = s.zrVon(), bis = s.zrBis(), jahr = s.zrJahr();
    const std::string fknText = kel_format("%06d", fkn);
    const std::string zrKey = kelq_ov_periodName(jahr, von, bis);
    const std::string now = kel_time_now_str("%d.%m.%Y %H:%M:%S");
    kelqOVChangeRun run(s.datHome(), {KELQ_OV_CHANGE_NEW_FIRMA, fknText, zrKey});
    auto fail = [&] {
        *whole = run.undo(st);
        return false;
    };

    // Both templates first: a missing one must not leave anything behind.
    const std::string chart = kel_dd_path(s.datHome(), KEL_DD_ETC, chartTemplate(text(form.kplanBox())));
    const std::string kst = kel_dd_path(s.datHome(), KEL_DD_ETC, KEL_DD_KST_TEMPLATE);
    for (const std::string &t : {chart, kst}) {
        struct stat sb;
        if (::stat(t.c_str(), &sb) != 0) {
            kel_err_push(st, -1, "%s: %s; %s", NEWFIRMA_LOC, t.c_str(), kel_errno_text("stat()").c_str());
            kel_err_push(st, -1, "%s: kel_cp() fails", NEWFIRMA_LOC);
            return false;
        }
    }

    // The state file keeps the last month as typed, as a new period's does.
    auto info = kelq_ov_newPeriodInfo(fkn, von, bis == 0 && form.enteredZRBis() == von ? von : bis, jahr, now);
    const ov_xml_info *newInfo = info.get();
    undo.info = s.swapInfo(std::move(info));
    undo.infoReplaced = true;

    // A number whose folder is still there (the EW-Modus keeps no keyring)
    // gets only the period; otherwise the whole folder is new.
    const std::string firmaDir = kelq_ov_firmaDir(s.datHome(), fkn);
    struct stat sb;
    const bool newFolder = ::lstat(firmaDir.c_str(), &sb) != 0 && errno == ENOENT;
    const std::string staging = newFolder ? kel_dd_path(s.datHome(), KEL_DD_SPOOL, kel_run_record_staging_name(fknText))
                                          : firmaDir + "/" + kel_run_record_staging_name(zrKey);
    const std::string ringPath = s.keyringPath();
    kel_run_record &record = run.record();
    if (run.begin(st) || (!ew && record.commitFile(ringPath, st)) ||
        run.buildAside(staging, newFolder ? firmaDir : firmaDir + "/" + zrKey, st) ||
        (newFolder && kel_mkdir_synced(staging + "/" + zrKey, 0700, st))) {
        kel_err_push(st, -1, "%s: zrCreate() fails", NEWFIRMA_LOC);
        return fail();
    }
    const std::string dir = newFolder ? staging + "/" + zrKey : staging;

    std::string key; // none in the EW-Modus: plain files
    std::unique_ptr<ov_xml_keyring> ring;
    ov_xml_key_firma *current = nullptr;
    std::vector<const ov_xml_key_firma *> retired;
    if (!ew) {
        key = newCompanyKey(s);
        if (key.empty())
            return fail();
        // One entry per company number: entries of this number, padded or
        // not, make way, but their keys go to the side file first.
        ring = ov_xml_keyring_new();
        static const kel_xml2_list<ov_xml_key_firma> none;
        for (const auto &e : s.keyring() ? s.keyring()->FIRMA_LIST : none) {
            if (e->FKN && kel_atoll(e->FKN->c_str()) == fkn) {
                retired.push_back(e.get());
                continue;
            }
            ring->FIRMA_LIST.push_back(std::make_unique<ov_xml_key_firma>(*e));
        }
        auto entry = ov_xml_key_firma_new();
        entry->FKN = fknText;
        entry->DATA_KEY = key;
        entry->NAME = text(form.nameField());
        current = entry.get();
        ring->FIRMA_LIST.push_back(std::move(entry));
    }
    const char *fileKey = ew ? nullptr : key.c_str();

    auto rec = firmaFromForm(form, fknText);
    const ov_xml_firma *newFirma = rec.get();
    undo.firma = s.swapFirma(std::move(rec));
    undo.firmaReplaced = true;
    if (ov_xml_firma_write(newFirma, dir + "/" + KEL_DD_FIRMA, fileKey, st)) {
        kel_err_push(st, -1, "%s: ov_xml_firma_write() fails", NEWFIRMA_LOC);
        return fail();
    }
    if (ov_xml_info_write(newInfo, dir + "/" + KEL_DD_INFO, fileKey, st)) {
        kel_err_push(st, -1, "%s: new ov_xml_info_write() fails", NEWFIRMA_LOC);
        return fail();
    }
    if (kel_cp(chart.c_str(), (dir + "/" + KEL_DD_KONTEN).c_str(), st) ||
        kel_cp(kst.c_str(), (dir + "/" + KEL_DD_KOSTENSTELLEN).c_str(), st)) {
        kel_err_push(st, -1, "%s: kel_cp() fails", NEWFIRMA_LOC);
        return fail();
    }
    if (run.putInPlace(st)) {
        kel_err_push(st, -1, "%s: zrCreate() fails", NEWFIRMA_LOC);
        return fail();
    }

    if (!ew) {
        const char *ringKey = s.user() && s.user()->KEYRING_KEY ? s.user()->KEYRING_KEY->c_str() : nullptr;
        const std::string retiredPath = kelq_ov_keyringRetiredPath(s.datHome());
        if (!retired.empty() && record.rewrite(
                                    retiredPath,
                                    [&](const kel_atomic_before_rename &ready) {
                                        return kelq_ov_keyringRetire(s.datHome(), ringKey, retired, st, ready);
                                    },
                                    st)) {
            kel_err_push(st, -1, "%s: kelq_ov_keyringRetire() fails", NEWFIRMA_LOC);
            return fail();
        }
        // The keyring naming the company makes it: written last, when all
        // its files stand.
        if (record.rewrite(
                ringPath,
                [&](const kel_atomic_before_rename &ready) {
                    return ov_xml_keyring_write(ring.get(), ringPath, ringKey, st, ready);
                },
                st)) {
            kel_err_push(st, -1, "%s: ov_xml_keyring_write() fails", NEWFIRMA_LOC);
            return fail();
        }
        undo.keyring = s.swapKeyring(std::move(ring), current);
    } else {
        s.setKeyEntry(ov_xml_keyring_find(s.keyring(), fkn));
    }

    // The company is complete: only now may the user file name it.
    if (!ew && s.user()) {
        s.user()->LAST_FKN = fknText;
        s.user()->LAST_ZR = zrKey;
        if (record.rewrite(
                s.userPath(), [&](const kel_atomic_before_rename &ready) { return s.writeUser(ready); }, st)) {
            kel_err_push(st, -1, "%s: ov_xml_user_write() fails", NEWFIRMA_LOC);
            return fail();
        }
    }
    undo.loaded = true;
    if (s.reloadKonten()) {
        kel_err_push(st, -1, "%s: konten::loadKonten() fails", NEWFIRMA_LOC);
        return fail();
    }
    if (s.loadStdText()) {
        kel_err_push(st, -1, "%s: loadStdText() fails", NEWFIRMA_LOC);
        return fail();
    }
    s.mergeStdTextUsage(fkn != 0);
    // Done: a record that cannot be removed is settled by the next start,
    // which finds the company complete.
    run.finishTold(st);
    return true;
}

// Writes the company record of the accepted edit form and, when the name
// changed, the keyring entry's name, and reads the period state again for
// the caption. The record in memory changes only with its file. Two files
// change under the change's run record, the keyring last, so that a
// failure, or a kill (settled at the next start), leaves both as they were
// or both changed: false after pushing the failing step's message, the
// window and every file as before (*whole false when something could not
// be taken back now: the record stays for the next start).
bool editFirma(kelqOVState &s, const kelqOVFirma &form, bool *whole)
{
    kel_el_estack *st = s.errorStack();
    const std::string fknText = kel_format("%06d", kelq_ovReadInt(text(form.fknField())));
    const std::string firmaPath = s.zrDir() + "/" + KEL_DD_FIRMA;
    auto rec = firmaFromForm(form, fknText);
    ov_xml_key_firma *entry = s.keyEntry();
    const std::string name = text(form.nameField());
    if (s.ewModus() || !entry || entry->NAME.value_or(std::string()) == name) {
        // One file: its safe write is the whole change.
        if (ov_xml_firma_write(rec.get(), firmaPath, s.dataKey(), st)) {
            kel_err_push(st, -1, "%s: ov_xml_firma_write() fails", EDITFIRMA_LOC);
            return false;
        }
        s.swapFirma(std::move(rec));
        return true;
    }

    const std::string ringPath = s.keyringPath();
    const char *ringKey = s.user() && s.user()->KEYRING_KEY ? s.user()->KEYRING_KEY->c_str() : nullptr;
    kelqOVChangeRun run(s.datHome(), {KELQ_OV_CHANGE_FIRMA, fknText});
    kel_run_record &record = run.record();
    if (run.begin(st) || record.commitFile(ringPath, st) || record.replace(firmaPath, st) ||
        record.replace(ringPath, st) || record.write(st)) {
        kel_err_push(st, -1, "%s: ov_xml_firma_write() fails", EDITFIRMA_LOC);
        *whole = run.undo(st);
        return false;
    }
    if (record.rewrite(
            firmaPath,
            [&](const kel_atomic_before_rename &ready) {
                return ov_xml_firma_write(rec.get(), firmaPath, s.dataKey(), st, ready);
            },
            st)) {
        kel_err_push(st, -1, "%s: ov_xml_firma_write() fails", EDITFIRMA_LOC);
        *whole = run.undo(st);
        return false;
    }
    std::unique_ptr<ov_xml_firma> oldRec = s.swapFirma(std::move(rec));
    const kel_xml2_str oldName = entry->NAME;
    auto fail = [&] {
        entry->NAME = oldName;
        *whole = run.undo(st);
        s.swapFirma(std::move(oldRec));
        return false;
    };
    entry->NAME = name;
    if (record.rewrite(
            ringPath,
            [&](const kel_atomic_before_rename &ready) {
                return ov_xml_keyring_write(s.keyring(), ringPath, ringKey, st, ready);
            },
            st)) {
        kel_err_push(st, -1, "%s: ov_xml_keyring_write() fails", EDITFIRMA_LOC);
        return fail();
    }
    if (s.loadInfo()) {
        kel_err_push(st, -1, "%s: loadInfo() fails", EDITFIRMA_LOC);
        return fail();
    }
    run.finishTold(st);
    return true;
}

} // namespace

void kelqOV::onNewFirma()
{
    kelqOVState &s = *state_;
    auto *form = new kelqOVFirma(this, kelqOVFirma::NewFirma);
    if (!form->isOk()) {
        delete form;
        kelq_errPush("%s: new kelqOVFirma() fails", NEWFIRMA_LOC);
        kelq_failed(NEWFIRMA_LOC);
        return;
    }
    // A company that cannot be written leaves the window and the files as
    // they were and opens the form again with everything typed, until it is
    // written or given up.
    for (;;) {
        // The form's check makes the new company's numbers current.
        FirmaUndo undo(s, s.fkn(), s.zrVon(), s.zrBis(), s.zrJahr());
        if (form->exec() != QDialog::Accepted)
            break;
        bool whole = true;
        if (createFirma(s, *form, undo, &whole)) {
            const f_xml_firma *f = s.firma();
            const std::string name = f->ADR && f->ADR->NAME ? *f->ADR->NAME : std::string();
            setWindowTitle(QString::fromStdString(
                kelq_ov_createdCaption(s.fkn(), name, s.zrVon(), s.zrBis(), s.zrJahr())));
            updateMenus();
            if (!s.ewModus()) {
                kelq_infoBox("Für die Verschlüsselung Ihrer Daten wurde ein Zugriffscode erstellt. Senden Sie uns "
                             "bitte den Zugriffsschlüssel über unser Portal für Dokumentenversand unter %s. Der "
                             "Druck kann über den Knopf 'Drucken' im Firmenstamm wiederholt werden.",
                             kelq_ovPortalUrl);
                form->print();
            }
            break;
        }
        undo.undo();
        kelq_ovTellNotChanged(kel_format("Die Firma %d wurde nicht angelegt", kelq_ovReadInt(text(form->fknField()))),
                              "es wurde nichts geändert", whole);
    }
    form->close();
    delete form;
}

void kelqOV::onEditFirma()
{
    kelqOVState &s = *state_;
    if (!s.firma())
        return;
    auto *form = new kelqOVFirma(this, kelqOVFirma::EditFirma);
    if (!form->isOk()) {
        delete form;
        kelq_errPush("%s: new kelqOVFirma() fails", EDITFIRMA_LOC);
        kelq_failed(EDITFIRMA_LOC);
        return;
    }
    // A change that cannot be written leaves the window and the files as
    // they were and opens the form again with it, until it is written or
    // given up.
    while (form->exec() == QDialog::Accepted) {
        bool whole = true;
        if (editFirma(s, *form, &whole))
            break;
        kelq_ovTellNotChanged(kel_format("Die Firma %d wurde nicht geändert", s.fkn()),
                              "ihre Daten sind unverändert erhalten", whole);
    }
    form->close();
    delete form;
    if (journal_) {
        journal_->activateWindow();
        journal_->raise();
    }
}
