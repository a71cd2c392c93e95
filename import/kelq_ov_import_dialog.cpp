// The dialog of the data-centre pack import.
#include "import/kelq_ov_import_dialog.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_form_rows.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_user.h"
#include "import/kelq_ov_import_form.h"
#include "import/ov_pack_import.h"
#include "ui/kelq_application.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_kbd_navigate.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace {

// Locations named in error reports: OPEN_LOC for a failed read of the import keyring while a file
// is opened, TEST_LOC for a failed read or write of it while a typed key is stored.
#define OPEN_LOC KEL_LOC_FN("kelqOVImportDialog::openFile")
#define TEST_LOC KEL_LOC_FN("kelqOVImportDialog::testFile")

// The field's value as a std::string; every comparison with the shown pack and every key-length
// test goes through it.
std::string text(const kelQLineEdit *f)
{
    return f->fieldVal().toStdString();
}


// A field that only displays: read-only and outside the focus chain, filled by showPack and
// emptied by clearPack.
kelQLineEdit *shownField(QWidget *parent, const char *name, int w)
{
    kelQLineEdit *f = kelq_ovImpField(parent, name, 4, w);
    f->setReadOnly(true);
    f->setFocusPolicy(Qt::NoFocus);
    return f;
}

} // namespace

std::string kelqOVImportDialog::importKeyringPath(const std::string &datHome)
{
    return kel_dd_path(datHome, KEL_DD_USER, KEL_DD_KEYRING_IMP);
}

// A null path is taken as empty, so init then opens nothing.
kelqOVImportDialog::kelqOVImportDialog(kelqOV *main, const char *path)
    : kelQDialog(main, "kelqOVImportDialog", true), ov_(main), path_(path ? path : "")
{
    QBoxLayout *box = kelq_ovImpForm(this, "Datenimport");
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    box->addLayout(grid);

    file_ = kelq_ovImpField(this, "dateiname", 4, 300);
    choose_ = kelq_ovImpDotsButton(this);
    key_ = kelq_ovImpField(this, "schluessel", 4, 300);
    // Keys are 32 characters; testFile reads a file only once the field holds that many.
    key_->setMaxLen(32, true);
    fkn_ = shownField(this, "fkn", 80);
    zr_ = shownField(this, "zeitraum", 80);
    name_ = shownField(this, "firmenname", 300);
    // Company number, period, a whole key of 32 digits and the other texts
    // keep room at every font size.
    kelq_ovImpFitText(fkn_, QStringLiteral("000000"));
    kelq_ovImpFitText(zr_, QStringLiteral("00-00/0000"));
    for (kelQLineEdit *f : {file_, key_, name_})
        kelq_ovImpFitText(f, QString(32, QLatin1Char('0')));

    int row = 0;
    // Four label rows in column 0; the company-number row carries both the number and the period
    // in one cell.
    for (auto [label, field] : {std::pair{"Dateiname:", file_}, std::pair{"Schlüssel:", key_},
                                std::pair{"FKN / Zeitraum:", fkn_}, std::pair{"Firmenname:", name_}}) {
        grid->addWidget(new kelQLabel(label, this), row, 0);
        if (field == fkn_) {
            auto *both = new QHBoxLayout;
            both->addWidget(fkn_);
            both->addWidget(zr_);
            both->addStretch();
            grid->addLayout(both, row, 1);
        } else {
            grid->addWidget(field, row, 1);
        }
        ++row;
    }
    // The "..." button sits beside the file name in row 0.
    grid->addWidget(choose_, 0, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    cancel_ = kelq_ovImpButton("Abbrechen", this, "abbrechen", 80, 25);
    import_ = kelq_ovImpButton("Importieren", this, "importieren", 80, 25);
    // Stays off until takeShown has shown a pack that was read.
    import_->setEnabled(false);
    kelq_ovAddFoot(this, box, {cancel_, import_});

    // The keyboard sequence skips the display fields: file, key, Import.
    if (kelqKbdNavigateSeq *seq = newKbdNavigateSeq("focus")) {
        seq->add(file_, 0);
        seq->add(key_, 1);
        seq->add(import_, 2);
    }

    // A path typed by hand names another file than the one shown: the
    // fields say nothing until that file has been read.
    connect(file_, &QLineEdit::textEdited, this, [this] {
        clearPack();
        changed_.reset();
    });
    // Return in the file field first reads a typed path, then moves the focus; fieldFull only
    // moves it.
    connect(file_, &QLineEdit::returnPressed, this, [this] {
        readTypedPath();
        onReturnPressed();
    });
    connect(file_, &kelQLineEdit::fieldFull, this, &kelqOVImportDialog::onReturnPressed);
    // Leaving the file field reads it again only while nothing is shown and the key is already
    // complete.
    connect(file_, &kelQLineEdit::focusOut, this, [this] {
        if (!shown_ && text(key_).size() == 32)
            testFile();
    });
    // Each of these key-field events runs testFile; textChanged fires on every keystroke and on
    // every setText, which is why keys the dialog sets itself are written with signals blocked.
    connect(key_, &QLineEdit::returnPressed, this, qOverload<>(&kelqOVImportDialog::testFile));
    connect(key_, &kelQLineEdit::fieldFull, this, qOverload<>(&kelqOVImportDialog::testFile));
    connect(key_, &kelQLineEdit::focusOut, this, qOverload<>(&kelqOVImportDialog::testFile));
    connect(key_, &QLineEdit::textChanged, this, qOverload<const QString &>(&kelqOVImportDialog::testFile));
    connect(choose_, &QPushButton::clicked, this, &kelqOVImportDialog::openFile);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(import_, &QPushButton::clicked, this, &kelqOVImportDialog::checkValues);

    // Sized and centred before init, so a pack opened from the command line fills a placed form;
    // ok_ is set only after init returned.
    kelq_ovImpPlace(this, main);
    init();
    ok_ = true;
}

kelqOVImportDialog::~kelqOVImportDialog()
{
    kelq_ovImpQuiet(this);
}

void kelqOVImportDialog::init()
{
    // The command-line pack is opened once; "..." asks for a file after that.
    if (!path_.empty()) {
        // The moved-from string is cleared explicitly, so a second init opens nothing.
        const std::string path = std::move(path_);
        path_.clear();
        openPath(path);
    }
}

void kelqOVImportDialog::openFile()
{
    const QString chosen = kelq_getOpenFileName(this, QString(), QStringLiteral("*.ov2"));
    if (!chosen.isEmpty())
        openPath(chosen.toStdString());
}

void kelqOVImportDialog::openPath(const std::string &file)
{
    // The path is shown first, so an error raised below points at a field that names this file.
    file_->setText(QString::fromStdString(file));
    // Whatever another file showed is no longer what the fields name.
    clearPack();
    changed_.reset();

    const ov_pack_file f = ov_pack_file_read(file);
    ov_pack_period p;
    // A file that is no pack is refused, a plain pack is read without a key and shown with zeroBis
    // set, and a keyed pack falls through to the keyrings.
    switch (ov_pack_form_of(f)) {
    case ov_pack_form::none:
        kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
        return;
    case ov_pack_form::plain:
        if (ov_pack_try_read(f, nullptr, &p) == ov_pack_try::taken)
            takeShown(f, std::string(), p, true);
        else
            kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
        return;
    case ov_pack_form::keyed:
        break;
    }
    // The main window's keyring first, then the import keyring; true from tryKeys ends the search
    // whether the pack was read or refused.
    if (tryKeys(f, ov_->keyring()))
        return;
    const std::string impPath = importKeyringPath(ov_->datHome());
    // Without an import keyring the pack stays unshown until a key is typed.
    if (!kelq_ov_isFile(impPath))
        return;
    kel_el_estack *st = kelqApp->errorStack();
    std::unique_ptr<ov_xml_keyring> imp = ov_xml_keyring_read(impPath, kelq_ovImpKeyringKey(ov_), st);
    if (!imp) {
        kelq_errPush("%s: ov_xml_keyring_read() fails", OPEN_LOC);
        kelq_ovImpShowErrors(OPEN_LOC);
        return;
    }
    tryKeys(f, imp.get());
}

void kelqOVImportDialog::takeShown(const ov_pack_file &file, const std::string &key, const ov_pack_period &p,
                                   bool zeroBis)
{
    showPack(p, zeroBis);
    // The digest is kept so that each later re-read can tell whether the file's bytes changed
    // since they were shown.
    shown_ = Shown{file.path, key, file.digest, p.fkn, p.von, p.bis, p.jahr, zeroBis};
    import_->setEnabled(true);
}

bool kelqOVImportDialog::tryKeys(const ov_pack_file &file, const ov_xml_keyring *ring)
{
    if (!ring)
        return false;
    // Entries without a key are skipped; the first key that reads the pack wins, and a refusal
    // ends the search without trying the rest.
    for (const auto &item : ring->FIRMA_LIST) {
        if (!item->DATA_KEY)
            continue;
        ov_pack_period p;
        switch (ov_pack_try_read(file, item->DATA_KEY->c_str(), &p)) {
        case ov_pack_try::wrongKey:
            continue;
        case ov_pack_try::refused:
            kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
            return true;
        case ov_pack_try::taken: {
            // Shown, not typed: no second attempt and nothing stored.
            const QSignalBlocker quiet(key_);
            key_->setText(QString::fromStdString(*item->DATA_KEY));
            takeShown(file, *item->DATA_KEY, p, true);
            return true;
        }
        }
    }
    return false;
}

void kelqOVImportDialog::fileChanged(const ov_pack_file &now)
{
    // The old pack is dropped and Import disabled before anything is decided.
    clearPack();
    const char *changed = "Die Datei wurde geändert, seit sie angezeigt wurde.";
    // The keys the dialog knows, the one that read the file before first:
    // what the file holds is said as far as one of them reads it.
    std::vector<std::string> keys{text(key_)};
    std::unique_ptr<ov_xml_keyring> imp;
    const std::string impPath = importKeyringPath(ov_->datHome());
    if (kelq_ov_isFile(impPath)) {
        // Errors reading the import keyring go to a scratch stack and are not shown; a missing or
        // unreadable ring only means fewer keys to try.
        kel_el_estack scratch;
        imp = ov_xml_keyring_read(impPath, kelq_ovImpKeyringKey(ov_), &scratch);
    }
    for (const ov_xml_keyring *ring : {static_cast<const ov_xml_keyring *>(ov_->keyring()),
                                       static_cast<const ov_xml_keyring *>(imp.get())})
        if (ring)
            for (const auto &item : ring->FIRMA_LIST)
                if (item->DATA_KEY)
                    keys.push_back(*item->DATA_KEY);
    const ov_pack_form form = ov_pack_form_of(now);
    // A plain pack needs no key: the list becomes one empty key, passed as a null pointer below.
    if (form == ov_pack_form::plain)
        keys.assign(1, std::string());
    std::string said;
    if (!now.read) {
        said = kel_format("%s Sie lässt sich nicht mehr lesen.", changed);
    } else if (form == ov_pack_form::none) {
        said = kel_format("%s %s.", changed, OV_PACK_NOT_IMPORT);
    } else {
        said = kel_format("%s Sie enthält jetzt ein Paket, das sich mit keinem bekannten Schlüssel öffnen lässt.",
                          changed);
        // For a keyed pack: a wrong key moves on, a refusal says the file is no pack to import,
        // and the first key that reads it shows the new contents and asks the user to check them.
        for (const std::string &key : keys) {
            ov_pack_period p;
            const ov_pack_try r = ov_pack_try_read(now, key.empty() ? nullptr : key.c_str(), &p);
            if (r == ov_pack_try::wrongKey)
                continue;
            if (r == ov_pack_try::refused) {
                said = kel_format("%s %s.", changed, OV_PACK_NOT_IMPORT);
                break;
            }
            {
                const QSignalBlocker quiet(key_);
                key_->setText(QString::fromStdString(key));
            }
            takeShown(now, key, p, false);
            said = kel_format("%s Sie enthält jetzt FKN %s / Zeitraum %s. Bitte prüfen und erneut importieren.",
                              changed, text(fkn_).c_str(), text(zr_).c_str());
            break;
        }
    }
    // The message waits in changed_; Import is enabled even when nothing is shown, so the next
    // click reports it instead of importing.
    changed_ = said;
    // The click that comes next says it, whatever the fields show now.
    import_->setEnabled(true);
}

void kelqOVImportDialog::testFile(const QString &)
{
    testFile();
}

void kelqOVImportDialog::testFile()
{
    const std::string key = text(key_);
    const std::string file = text(file_);
    // The file read again with the key it was shown with (the key field
    // left, Return, the key full again): the form keeps what it shows
    // unless the file's bytes changed.
    if (shown_ && shown_->file == file && shown_->key == key && key.size() == 32) {
        const ov_pack_file now = ov_pack_file_read(file);
        if (now.digest != shown_->digest || !now.read) {
            fileChanged(now);
            return;
        }
        // Unchanged bytes: the key is remembered; storeKey writes nothing when the ring already
        // holds it.
        storeKey(key);
        return;
    }
    // Anything else invalidates what was shown, including a pending change message.
    clearPack();
    changed_.reset();
    // A partial key reads nothing, so while typing the file is read once, at the 32nd character.
    if (key.size() < 32)
        return;
    const ov_pack_file f = ov_pack_file_read(file);
    ov_pack_period p;
    switch (ov_pack_try_read(f, key.c_str(), &p)) {
    case ov_pack_try::wrongKey:
        return;
    case ov_pack_try::refused:
        // A refusal is reported only when the path names an existing file.
        if (kelq_ov_isFile(file))
            kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
        return;
    case ov_pack_try::taken:
        break;
    }
    // Unlike a pack found through a keyring, a typed key shows the period with zeroBis cleared.
    takeShown(f, key, p, false);
    storeKey(key);
}

void kelqOVImportDialog::readTypedPath()
{
    const std::string file = text(file_);
    // Only a path not yet shown and not empty is opened; a shown one is left to testFile.
    if (shown_ || file.empty())
        return;
    // The typed key stays for a file no keyring knows.
    const std::string typed = text(key_);
    openPath(file);
    // When no keyring key opened a keyed pack, the complete key typed before is put back quietly
    // and tried once through testFile, which also stores it.
    if (!shown_ && typed.size() == 32 && ov_pack_form_of(file) == ov_pack_form::keyed) {
        const QSignalBlocker quiet(key_);
        key_->setText(QString::fromStdString(typed));
        testFile();
    }
}

void kelqOVImportDialog::storeKey(const std::string &key)
{
    kel_el_estack *st = kelqApp->errorStack();
    const std::string path = importKeyringPath(ov_->datHome());
    std::unique_ptr<ov_xml_keyring> ring;
    // A ring that exists but cannot be read aborts the store, so it is never replaced by a fresh
    // ring holding only this key.
    if (kelq_ov_isFile(path)) {
        ring = ov_xml_keyring_read(path, kelq_ovImpKeyringKey(ov_), st);
        if (!ring) {
            kelq_errPush("%s: ov_xml_keyring_read() fails", TEST_LOC);
            kelq_ovImpShowErrors(TEST_LOC);
            return;
        }
    } else {
        ring = ov_xml_keyring_new();
    }
    // The entry is found by the company number shown, parsed from the field text.
    ov_xml_key_firma *item = ov_xml_keyring_find(ring.get(), static_cast<int>(kel_atoll(text(fkn_))));
    if (!item) {
        auto added = ov_xml_key_firma_new();
        // A new entry takes the number and name as displayed.
        added->FKN = text(fkn_);
        added->NAME = text(name_);
        item = added.get();
        ring->FIRMA_LIST.push_back(std::move(added));
    } else if (item->DATA_KEY == key) {
        return; // known already: the file stays as it is
    }
    item->DATA_KEY = key;
    // A nonzero answer from the write counts as failure and is shown.
    if (ov_xml_keyring_write(ring.get(), path, kelq_ovImpKeyringKey(ov_), st)) {
        kelq_errPush("%s: ov_xml_keyring_write() fails", TEST_LOC);
        kelq_ovImpShowErrors(TEST_LOC);
    }
}

void kelqOVImportDialog::showPack(const ov_pack_period &p, bool zeroBis)
{
    fkn_->setText(QString::fromStdString(p.fknText));
    // zeroBis is passed to the library's period text; checkValues parses this same text back.
    zr_->setText(QString::fromStdString(ov_pack_periodText(p, zeroBis)));
    name_->setText(QString::fromStdString(p.name));
}

void kelqOVImportDialog::clearPack()
{
    // The file and key fields are left as typed; only what was read is forgotten.
    fkn_->clear();
    zr_->clear();
    name_->clear();
    import_->setEnabled(false);
    shown_.reset();
}

void kelqOVImportDialog::onReturnPressed()
{
    kelq_ovFocusNext(this, {file_, key_, import_});
}

void kelqOVImportDialog::checkValues()
{
    // Checks run in order and the first failure ends the click: empty file, empty key, a change
    // found by re-reading, then a period already on disk.
    if (text(file_).empty()) {
        kelq_validateErr(file_, "Das Feld darf nicht leer sein");
        return;
    }
    if (text(key_).empty()) {
        kelq_validateErr(key_, "Das Feld darf nicht leer sein");
        return;
    }
    // What a re-read found since the form was last looked at is said first,
    // and nothing is imported on this click.
    if (!changed_) {
        // The file is read again: what is imported is what the form shows,
        // byte for byte, even when the path or the file changed since.
        if (shown_ && shown_->file == text(file_)) {
            // Same path as shown: the bytes are compared; a difference puts its message into
            // changed_, which the block below reports.
            const ov_pack_file now = ov_pack_file_read(shown_->file);
            if (now.digest != shown_->digest || !now.read)
                fileChanged(now);
        } else {
            // Another path than the one shown, or none shown: the file is read with the typed key
            // and shown, and the user must confirm with a second click.
            const std::string file = text(file_);
            clearPack();
            const ov_pack_file f = ov_pack_file_read(file);
            ov_pack_period now;
            if (ov_pack_try_read(f, text(key_).c_str(), &now) == ov_pack_try::taken) {
                takeShown(f, text(key_), now, false);
                kelq_validateErr(file_, "Die Datei enthält FKN %s / Zeitraum %s. Bitte prüfen und erneut importieren.",
                                 text(fkn_).c_str(), text(zr_).c_str());
            } else {
                kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
            }
            return;
        }
    }
    if (changed_) {
        const std::string said = std::move(*changed_);
        changed_.reset();
        // After the message Import stays usable only when fileChanged managed to show a pack.
        import_->setEnabled(shown_.has_value());
        kelq_validateErr(file_, "%s", said.c_str());
        return;
    }
    const int fkn = static_cast<int>(kel_atoll(text(fkn_)));
    // A period on disk is never replaced, whether the keyring names its
    // company or not (a keyring can be lost while the periods stay).
    if (kelq_ov_isDir(kelq_ov_firmaDir(ov_->datHome(), fkn))) {
        // The period is parsed back from the displayed text into its year, von and bis for the
        // directory test.
        const ov_pack_zr zr = ov_pack_parsePeriodText(text(zr_));
        if (kelq_ov_isDir(kelq_ov_zrDir(ov_->datHome(), fkn, zr.jahr, zr.von, zr.bis))) {
            kelq_validateErr(file_, "Zeitraum %s ist schon vorhanden für FKN %s!", text(zr_).c_str(),
                             text(fkn_).c_str());
            return;
        }
    }
    accept();
}
