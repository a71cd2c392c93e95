// The dialog of the data-centre pack import.
#include "import/kelq_ov_import_dialog.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_form_rows.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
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
#include <tuple>

namespace {

#define OPEN_LOC KEL_LOC_FN("kelqOVImportDialog::openFile")
#define TEST_LOC KEL_LOC_FN("kelqOVImportDialog::testFile")

std::string text(const kelQLineEdit *f)
{
    return f->fieldVal().toStdString();
}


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
    grid->addWidget(choose_, 0, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    cancel_ = kelq_ovImpButton("Abbrechen", this, "abbrechen", 80, 25);
    import_ = kelq_ovImpButton("Importieren", this, "importieren", 80, 25);
    import_->setEnabled(false);
    kelq_ovAddFoot(this, box, {cancel_, import_});

    if (kelqKbdNavigateSeq *seq = newKbdNavigateSeq("focus")) {
        seq->add(file_, 0);
        seq->add(key_, 1);
        seq->add(import_, 2);
    }

    // A path typed by hand names another file than the one shown: the
    // fields say nothing until that file has been read.
    connect(file_, &QLineEdit::textEdited, this, [this] { clearPack(); });
    connect(file_, &QLineEdit::returnPressed, this, [this] {
        readTypedPath();
        onReturnPressed();
    });
    connect(file_, &kelQLineEdit::fieldFull, this, &kelqOVImportDialog::onReturnPressed);
    connect(file_, &kelQLineEdit::focusOut, this, [this] {
        if (!shown_ && text(key_).size() == 32)
            testFile();
    });
    connect(key_, &QLineEdit::returnPressed, this, qOverload<>(&kelqOVImportDialog::testFile));
    connect(key_, &kelQLineEdit::fieldFull, this, qOverload<>(&kelqOVImportDialog::testFile));
    connect(key_, &kelQLineEdit::focusOut, this, qOverload<>(&kelqOVImportDialog::testFile));
    connect(key_, &QLineEdit::textChanged, this, qOverload<const QString &>(&kelqOVImportDialog::testFile));
    connect(choose_, &QPushButton::clicked, this, &kelqOVImportDialog::openFile);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(import_, &QPushButton::clicked, this, &kelqOVImportDialog::checkValues);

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
    file_->setText(QString::fromStdString(file));
    // Whatever another file showed is no longer what the fields name.
    clearPack();

    ov_pack_period p;
    switch (ov_pack_form_of(file)) {
    case ov_pack_form::none:
        kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
        return;
    case ov_pack_form::plain:
        if (ov_pack_try_read(file, nullptr, &p) == ov_pack_try::taken) {
            showPack(p, true);
            shown_ = Shown{file, std::string(), p.fkn, p.von, p.bis, p.jahr, true};
            import_->setEnabled(true);
        } else {
            kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
        }
        return;
    case ov_pack_form::keyed:
        break;
    }
    if (tryKeys(file, ov_->keyring()))
        return;
    const std::string impPath = importKeyringPath(ov_->datHome());
    if (!kelq_ov_isFile(impPath))
        return;
    kel_el_estack *st = kelqApp->errorStack();
    std::unique_ptr<ov_xml_keyring> imp = ov_xml_keyring_read(impPath, kelq_ovImpKeyringKey(ov_), st);
    if (!imp) {
        kelq_errPush("%s: ov_xml_keyring_read() fails", OPEN_LOC);
        kelq_ovImpShowErrors(OPEN_LOC);
        return;
    }
    tryKeys(file, imp.get());
}

bool kelqOVImportDialog::tryKeys(const std::string &file, const ov_xml_keyring *ring)
{
    if (!ring)
        return false;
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
            showPack(p, true);
            shown_ = Shown{file, *item->DATA_KEY, p.fkn, p.von, p.bis, p.jahr, true};
            import_->setEnabled(true);
            return true;
        }
        }
    }
    return false;
}

void kelqOVImportDialog::testFile(const QString &)
{
    testFile();
}

void kelqOVImportDialog::testFile()
{
    clearPack();
    const std::string key = text(key_);
    if (key.size() < 32)
        return;
    const std::string file = text(file_);
    ov_pack_period p;
    switch (ov_pack_try_read(file, key.c_str(), &p)) {
    case ov_pack_try::wrongKey:
        return;
    case ov_pack_try::refused:
        if (kelq_ov_isFile(file))
            kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
        return;
    case ov_pack_try::taken:
        break;
    }
    showPack(p, false);
    shown_ = Shown{file, key, p.fkn, p.von, p.bis, p.jahr, false};
    import_->setEnabled(true);
    storeKey(key);
}

void kelqOVImportDialog::readTypedPath()
{
    const std::string file = text(file_);
    if (shown_ || file.empty())
        return;
    // The typed key stays for a file no keyring knows.
    const std::string typed = text(key_);
    openPath(file);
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
    ov_xml_key_firma *item = ov_xml_keyring_find(ring.get(), static_cast<int>(kel_atoll(text(fkn_))));
    if (!item) {
        auto added = ov_xml_key_firma_new();
        added->FKN = text(fkn_);
        added->NAME = text(name_);
        item = added.get();
        ring->FIRMA_LIST.push_back(std::move(added));
    } else if (item->DATA_KEY == key) {
        return; // known already: the file stays as it is
    }
    item->DATA_KEY = key;
    if (ov_xml_keyring_write(ring.get(), path, kelq_ovImpKeyringKey(ov_), st)) {
        kelq_errPush("%s: ov_xml_keyring_write() fails", TEST_LOC);
        kelq_ovImpShowErrors(TEST_LOC);
    }
}

void kelqOVImportDialog::showPack(const ov_pack_period &p, bool zeroBis)
{
    fkn_->setText(QString::fromStdString(p.fknText));
    zr_->setText(QString::fromStdString(ov_pack_periodText(p, zeroBis)));
    name_->setText(QString::fromStdString(p.name));
}

void kelqOVImportDialog::clearPack()
{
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
    if (text(file_).empty()) {
        kelq_validateErr(file_, "Das Feld darf nicht leer sein");
        return;
    }
    if (text(key_).empty()) {
        kelq_validateErr(key_, "Das Feld darf nicht leer sein");
        return;
    }
    // The file is read again: what is imported is what the form shows,
    // even when the path or the file changed since it was shown.
    ov_pack_period now;
    const bool same = shown_ && shown_->file == text(file_) &&
                      ov_pack_try_read(shown_->file, shown_->key.empty() ? nullptr : shown_->key.c_str(), &now) ==
                          ov_pack_try::taken &&
                      std::tuple(now.fkn, now.von, now.bis, now.jahr) ==
                          std::tuple(shown_->fkn, shown_->von, shown_->bis, shown_->jahr);
    if (!same) {
        const std::string file = text(file_);
        clearPack();
        if (ov_pack_try_read(file, text(key_).c_str(), &now) == ov_pack_try::taken) {
            showPack(now, false);
            shown_ = Shown{file, text(key_), now.fkn, now.von, now.bis, now.jahr, false};
            import_->setEnabled(true);
            kelq_validateErr(file_, "Die Datei enthält FKN %s / Zeitraum %s. Bitte prüfen und erneut importieren.",
                             text(fkn_).c_str(), text(zr_).c_str());
        } else {
            kelq_validateErr(file_, "%s", OV_PACK_NOT_IMPORT);
        }
        return;
    }
    const int fkn = static_cast<int>(kel_atoll(text(fkn_)));
    // A period on disk is never replaced, whether the keyring names its
    // company or not (a keyring can be lost while the periods stay).
    if (kelq_ov_isDir(kelq_ov_firmaDir(ov_->datHome(), fkn))) {
        const ov_pack_zr zr = ov_pack_parsePeriodText(text(zr_));
        if (kelq_ov_isDir(kelq_ov_zrDir(ov_->datHome(), fkn, zr.jahr, zr.von, zr.bis))) {
            kelq_validateErr(file_, "Zeitraum %s ist schon vorhanden für FKN %s!", text(zr_).c_str(),
                             text(fkn_).c_str());
            return;
        }
    }
    accept();
}
