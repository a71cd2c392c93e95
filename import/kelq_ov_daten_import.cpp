// The main window's import of data-centre period packs and the EW-Modus
// start's waiting packs.
#include "import/kelq_ov_daten_import.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_state.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_string.h"
#include "import/kelq_ov_import_dialog.h"
#include "import/ov_pack_import.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QDialog>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <tuple>

namespace {

#define IMPORT_LOC KEL_LOC_FN("kelqOV::onDatenImport")
#define EXPORTS_LOC KEL_LOC_FN("kelqOV::loadExports")

struct FormCloser {
    void operator()(kelqOVImportDialog *d) const
    {
        d->close();
        delete d;
    }
};

// What the import takes in: the pack, its company and period, the key that
// reads it and the name a new company's keyring item gets.
struct Request {
    std::string file;
    std::string key;
    std::string name;
    std::string digest; // of the bytes the form showed; empty in the EW-Modus
    int fkn = 0, von = 0, bis = 0, jahr = 0;
};

// The bytes of a file, nullopt when it cannot be read.
std::optional<std::string> bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The earlier period: the last 8-digit period directory of the company by
// name other than the new one; empty for the company's first period.
std::string earlierPeriod(const std::string &datHome, int fkn, const std::string &name)
{
    std::vector<std::string> dirs = kelq_ov_zrDirs(datHome, fkn);
    dirs.erase(std::remove(dirs.begin(), dirs.end(), name), dirs.end());
    return dirs.empty() ? std::string() : kelq_ov_firmaDir(datHome, fkn) + "/" + dirs.back();
}

// Builds the period of req and makes it current; true on success. On
// failure everything done is taken back before it returns false (see the
// header); the build's own directories go with it at the caller's end.
bool takeIn(kelqOV &ov, const Request &req, bool ew)
{
    kelqOVState &s = ov.state();
    kel_el_estack *st = s.errorStack();

    // The file is read once; what is built is made of these bytes, and only
    // of the bytes the form showed.
    const ov_pack_file file = ov_pack_file_read(req.file);
    if (!file.read) {
        kel_err_push(st, -1, "%s: %s; %s", IMPORT_LOC, req.file.c_str(), kel_errno_text("fopen()").c_str());
        kel_err_push(st, -1, "%s: ov_xml_pack_read() fails", IMPORT_LOC);
        return false;
    }
    const bool shownBytes = ew || file.digest == req.digest;
    std::unique_ptr<ov_xml_pack> pack =
        ov_xml_pack_read_bytes(file.bytes, file.path.c_str(), req.key.empty() ? nullptr : req.key.c_str(), st);
    if (!pack && shownBytes) {
        kel_err_push(st, -1, "%s: ov_xml_pack_read() fails", IMPORT_LOC);
        return false;
    }
    std::optional<ov_pack_period> checked = pack ? ov_pack_check(*pack) : std::nullopt;
    if (!checked && shownBytes) {
        kel_err_push(st, -1, "%s: %s", IMPORT_LOC, OV_PACK_NOT_IMPORT);
        return false;
    }
    // The form showed a company and period read from this file; a file
    // that holds other bytes by now is not filed under them, and the
    // message says what it holds, as far as the key reads it.
    if (!shownBytes) {
        if (checked && std::tuple(checked->fkn, checked->von, checked->bis, checked->jahr) !=
                           std::tuple(req.fkn, req.von, req.bis, req.jahr))
            kel_err_push(st, -1,
                         "%s: %s enthält FKN %06d / Zeitraum %02d-%02d/%04d, nicht FKN %06d / Zeitraum %02d-%02d/%04d",
                         IMPORT_LOC, req.file.c_str(), checked->fkn, checked->von, checked->bis, checked->jahr,
                         req.fkn, req.von, req.bis, req.jahr);
        else
            kel_err_push(st, -1, "%s: Die Datei %s wurde geändert, seit sie angezeigt wurde; nichts wurde importiert",
                         IMPORT_LOC, req.file.c_str());
        return false;
    }
    Request r = req;
    if (ew) {
        r.von = checked->von;
        r.bis = checked->bis;
        r.jahr = checked->jahr;
    }

    // The company key: the keyring's (a company of the keyring keeps its
    // key), or the typed one for a new company, whose item is written only
    // once the period stands.
    kelqOVImportTarget t;
    t.datHome = s.datHome();
    t.fkn = r.fkn;
    t.von = r.von;
    t.bis = r.bis;
    t.jahr = r.jahr;
    if (ew) {
        t.companyKey = s.dataKey() ? s.dataKey() : "";
    } else {
        if (!s.keyring() || !s.user() || !s.user()->KEYRING_KEY) {
            kel_err_push(st, -1, "%s: Kein Schlüsselbund geladen", IMPORT_LOC);
            return false;
        }
        t.ring = s.keyring();
        t.ringPath = s.keyringPath();
        t.ringKey = s.user()->KEYRING_KEY->c_str();
        if (const ov_xml_key_firma *item = ov_xml_keyring_find(s.keyring(), r.fkn)) {
            t.companyKey = item->DATA_KEY.value_or("");
        } else {
            t.newItem = ov_xml_key_firma_new();
            t.newItem->FKN = kel_format("%06d", r.fkn);
            t.newItem->NAME = r.name;
            t.newItem->DATA_KEY = r.key;
            t.companyKey = r.key;
        }
    }

    kelqOVZRBuild build(s.datHome(), r.fkn, r.von, r.bis, r.jahr);
    const int written = kelq_ovImportPeriodFiles(*pack, t, build, st);
    // What an earlier, killed import left and could not be proved its own
    // is said first: it may be what stands in this import's way.
    if (!t.left.empty()) {
        const QString text = QString::fromStdString(kel_owned_report_text(t.left))
                                 .toHtmlEscaped()
                                 .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        kelq_warningBox("%s", text.toUtf8().constData());
    }
    if (written)
        return false;
    const std::string zrName = kelq_ov_periodName(r.jahr, r.von, r.bis);

    // From here on each step has its undo, run newest first.
    std::vector<std::function<void()>> undo;
    auto fail = [&] {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        return false;
    };
    if (t.itemWritten) {
        ov_xml_keyring *ring = t.ring;
        undo.push_back([ring] { ring->FIRMA_LIST.pop_back(); });
        undo.push_back([st, ringPath = t.ringPath, before = t.ringBefore] {
            const int rc = before ? kel_write_file_atomic(ringPath, *before, st, 0600) : std::remove(ringPath.c_str());
            if (rc)
                kel_err_push(st, -1, "%s: %s; keyring not restored", IMPORT_LOC, ringPath.c_str());
        });
    }

    // The company and period open before, to come back to.
    const bool hadFirma = s.firma() != nullptr;
    const int prevFkn = s.fkn(), prevVon = s.zrVon(), prevBis = s.zrBis(), prevJahr = s.zrJahr();
    const std::string prevDir = s.zrDir();
    const kel_xml2_str prevLastFkn = s.user() ? s.user()->LAST_FKN : kel_xml2_str();
    const kel_xml2_str prevLastZr = s.user() ? s.user()->LAST_ZR : kel_xml2_str();
    auto prevInfo = std::make_shared<std::unique_ptr<ov_xml_info>>(s.swapInfo(nullptr));
    undo.push_back([&s, prevInfo] { s.swapInfo(std::move(*prevInfo)); });

    if (s.loadFirma((build.target() + "/" + KEL_DD_FIRMA).c_str(), kel_format("%06d", r.fkn).c_str(), zrName.c_str())) {
        kel_err_push(st, -1, "%s: loadFirma() fails", IMPORT_LOC);
        return fail(); // loadFirma has put the previous company back itself
    }
    undo.push_back([&] {
        if (hadFirma) {
            if (s.loadFirma((prevDir + "/" + KEL_DD_FIRMA).c_str(), kel_format("%06d", prevFkn).c_str(),
                            kelq_ov_periodName(prevJahr, prevVon, prevBis).c_str())) {
                kel_err_push(st, -1, "%s: loadFirma() fails", IMPORT_LOC);
                s.clearCompany(); // never left on the item taken back below
            }
            return;
        }
        s.clearCompany();
        if (s.user()) {
            s.user()->LAST_FKN = prevLastFkn;
            s.user()->LAST_ZR = prevLastZr;
            if (!ew && s.writeUser())
                kel_err_push(st, -1, "%s: ov_xml_user_write() fails", IMPORT_LOC);
        }
    });
    if (s.loadInfo()) {
        kel_err_push(st, -1, "%s: loadInfo() fails", IMPORT_LOC);
        return fail();
    }
    ov.updateMenus();
    build.keep();
    return true;
}

} // namespace

int kelq_ovDatenImportI(kelqOV &ov, const char *path)
{
    kelqOVState &s = ov.state();
    const bool ew = s.ewModus();
    Request req;
    std::unique_ptr<kelqOVImportDialog, FormCloser> form;
    if (!ew) {
        const std::optional<std::string> &cmdFile = ov.commandLineFile();
        auto *d = new kelqOVImportDialog(&ov, cmdFile ? cmdFile->c_str() : nullptr);
        if (!d->isOk()) {
            delete d;
            kelq_errPush("%s: new kelqOVImportDialog() fails", IMPORT_LOC);
            return 1;
        }
        form.reset(d);
        if (d->exec() != QDialog::Accepted)
            return 0;
        const ov_pack_zr zr = ov_pack_parsePeriodText(d->zrField()->fieldVal().toStdString());
        req.file = d->fileField()->fieldVal().toStdString();
        req.key = d->keyField()->fieldVal().toStdString();
        req.name = d->nameField()->fieldVal().toStdString();
        req.digest = d->shownDigest();
        req.fkn = static_cast<int>(kel_atoll(d->fknField()->fieldVal().toStdString()));
        req.von = zr.von;
        req.bis = zr.bis;
        req.jahr = zr.jahr;
        // The menu lets the import by whatever company is open: the pack's
        // own company is asked about here, as the company's commands are.
        if (std::optional<kelqOVUnwritable> u = kelq_ov_unwritableOf({kelq_ov_firmaDir(s.datHome(), req.fkn)})) {
            const std::string text = kelq_ov_companyReadOnlyText(req.fkn, *u);
            kelq_warningBox("%s", QString::fromStdString(text).toHtmlEscaped().toUtf8().constData());
            return 0;
        }
    } else {
        // Without a pack the EW-Modus has nothing to take in.
        if (!path || !*path)
            return 0;
        req.file = path;
        req.key = s.dataKey() ? s.dataKey() : "";
        req.fkn = s.ewFkn();
    }

    kelqApp->setWaitCursor(true);
    const bool done = takeIn(ov, req, ew);
    kelqApp->setWaitCursor(false);
    return done ? 0 : 1;
}

int kelq_ovLoadExports(kelqOV &ov)
{
    kelqOVState &s = ov.state();
    const std::string dir = kelq_ov_firmaDir(s.datHome(), s.ewFkn());
    std::vector<std::string> names;
    if (std::unique_ptr<DIR, int (*)(DIR *)> d{opendir(dir.c_str()), closedir}) {
        while (struct dirent *e = readdir(d.get())) {
            std::string name = e->d_name;
            if (kel_dd_name_matches(KEL_DD_EXPORT_PACK, name) && kelq_ov_isFile(dir + "/" + name))
                names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());

    auto failed = [] {
        kelq_errPush("%s: onDatenImportI() fails", EXPORTS_LOC);
        kelqApp->setWaitCursor(false);
        kelq_failed(EXPORTS_LOC);
        return 1;
    };
    kelqApp->setWaitCursor(true);
    for (const std::string &name : names) {
        // "<6-digit company><separator><8-digit period>.exp"
        if (name.size() != 19)
            continue;
        const std::string fkn = name.substr(0, 6), zr = name.substr(7, 8);
        if (!kel_str_isdigit(fkn) || kel_atoll(fkn) != s.ewFkn() || !kel_str_isdigit(zr))
            continue;
        const std::string zrDir = dir + "/" + zr;
        struct stat sb;
        if (lstat(zrDir.c_str(), &sb) == 0)
            continue;
        if (kelq_ovDatenImportI(ov, (dir + "/" + name).c_str()))
            return failed();
        if (stat((zrDir + "/" + KEL_DD_BUCHUNGEN).c_str(), &sb) != 0 || sb.st_size == 0)
            return failed();
    }
    kelqApp->setWaitCursor(false);
    return 0;
}

int kelq_ovImportPeriodFiles(const ov_xml_pack &pack, kelqOVImportTarget &t, kelqOVZRBuild &build,
                             kel_el_estack *st)
{
    // An import killed before it was done is settled first, by its record.
    if (kel_run_record_recover(t.datHome, KEL_IMPORT_RECORD, st, nullptr, &t.left)) {
        kel_err_push(st, -1, "%s: kel_run_record_recover() fails", IMPORT_LOC);
        return 1;
    }
    // The period built aside, and a new company's folder, are named in the
    // record before they exist, by identity once made, and the tree with
    // all it holds before it takes its place: a run ended at any step
    // leaves nothing that no record names.
    const std::string firmaDir = kelq_ov_firmaDir(t.datHome, t.fkn);
    struct stat sb;
    const bool newFirmaDir = ::lstat(firmaDir.c_str(), &sb) != 0 && errno == ENOENT;
    t.record = std::make_unique<kel_run_record>(t.datHome, KEL_IMPORT_RECORD);
    kel_run_record &record = *t.record;
    const bool keyringLast = t.newItem && t.ring;
    if (record.place(build.dir(), build.target(), st) || (newFirmaDir && record.willMake(firmaDir, st)) ||
        (keyringLast && record.commitFile(t.ringPath, st)) || record.write(st)) {
        kel_err_push(st, -1, "%s: kel_run_record::write() fails", IMPORT_LOC);
        return 1;
    }
    if (build.createFirma(st) || build.createStaging(st)) {
        kel_err_push(st, -1, "%s: zrCreate() fails", IMPORT_LOC);
        return 1;
    }
    if ((build.createdFirmaDir() && record.made(firmaDir, st)) || record.taken(st) || record.write(st)) {
        kel_err_push(st, -1, "%s: kel_run_record::write() fails", IMPORT_LOC);
        return 1;
    }
    const std::string zrName = kelq_ov_periodName(t.jahr, t.von, t.bis);
    ov_pack_target target{build.dir(), earlierPeriod(t.datHome, t.fkn, zrName), kel_dd_path(t.datHome, KEL_DD_ETC),
                          t.companyKey.c_str()};
    if (ov_pack_writePeriod(pack, target, st))
        return 1;
    if (record.seal(st) || record.write(st)) {
        kel_err_push(st, -1, "%s: kel_run_record::write() fails", IMPORT_LOC);
        return 1;
    }
    if (build.commit(st)) {
        kel_err_push(st, -1, "%s: zrCreate() fails", IMPORT_LOC);
        return 1;
    }
    if (!keyringLast)
        return 0;
    t.ringBefore = bytesOf(t.ringPath);
    t.ring->FIRMA_LIST.push_back(std::move(t.newItem));
    if (ov_xml_keyring_write(t.ring, t.ringPath, t.ringKey, st)) {
        t.ring->FIRMA_LIST.pop_back();
        kel_err_push(st, -1, "%s: ov_xml_keyring_write() fails", IMPORT_LOC);
        return 1;
    }
    t.itemWritten = true;
    return 0;
}
