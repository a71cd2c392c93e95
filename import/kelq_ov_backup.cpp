// The backup form.
#include "import/kelq_ov_backup.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_form_rows.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_time.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_user.h"
#include "import/kelq_ov_import_form.h"
#include "import/ov_backup.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QSignalBlocker>

#include <sys/stat.h>

// The location that init puts before its messages on the error stack and hands to the error
// display.
#define INIT_LOC KEL_LOC_FN("kelqOVBackup::init")

// A null from or to is passed on as an empty path, so ov_backup_cpDir alone decides what an empty
// path means; its reasons go onto the application's error stack.
int kelqOVBackup::cpDir(const char *from, const char *to)
{
    return ov_backup_cpDir(from ? from : "", to ? to : "", kelqApp->errorStack());
}

// Builds the form, wires its signals and fills it through init; ready_ is set only after init, so
// the textChanged that init's setText raises reaches setPBOkState while it still returns at once.
kelqOVBackup::kelqOVBackup(kelqOV *main) : kelQDialog(main, "kelqOVBackup", true), ov_(main)
{
    QBoxLayout *box = kelq_ovImpForm(this, "Datensicherung");

    all_ = new kelQCheckBox("Daten aller Firmen sichern", this, "alle");
    kelq_size(all_, 425, 20);
    // "All" starts ticked, so the company list starts disabled to match, and onAllClicked switches
    // the two together.
    all_->setChecked(true);
    box->addWidget(all_);
    list_ = kelq_ovImpCompanyList(this, "firmen", "Daten der ausgewählten Firmen sichern:");
    list_->setEnabled(false);
    box->addWidget(list_);

    box->addWidget(new kelQLabel("Sichern in Datei:", this));
    file_ = kelq_ovImpField(this, "dateiname", 4, 400);
    choose_ = kelq_ovImpDotsButton(this);
    box->addLayout(kelq_ovRow({file_, choose_}));

    crypt_ = new kelQCheckBox("Datensicherung verschlüsseln", this, "verschluesseln");
    kelq_size(crypt_, 425, 20);
    box->addWidget(crypt_);
    auto *pw = new QGridLayout;
    password_ = kelq_ovImpPassword(this, "kennwort", 150);
    repeat_ = kelq_ovImpPassword(this, "kennwort2", 150);
    pw->addWidget(new kelQLabel("Kennwort:", this), 0, 0);
    pw->addWidget(new kelQLabel("Kennwort-Wiederholung:", this), 0, 1);
    pw->addWidget(password_, 1, 0);
    pw->addWidget(repeat_, 1, 1);
    pw->setColumnStretch(2, 1);
    box->addLayout(pw);
    // The password fields stay disabled until the encryption box is ticked (onPasswordClicked).
    password_->setEnabled(false);
    repeat_->setEnabled(false);

    cancel_ = kelq_ovImpButton("Abbrechen", this, "abbrechen", 80, 25);
    start_ = kelq_ovImpButton("Datensicherung starten", this, "starten", 150, 25);
    kelq_ovAddFoot(this, box, {cancel_, start_});

    connect(all_, &QAbstractButton::clicked, this, &kelqOVBackup::onAllClicked);
    // Ticking or unticking a row raises itemChanged, so the start button is judged again; the
    // column is not used.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int) { lbx_clicked(row); });
    connect(file_, &QLineEdit::textChanged, this, &kelqOVBackup::onFnameTextChanged);
    connect(choose_, &QPushButton::clicked, this, &kelqOVBackup::openFile);
    connect(crypt_, &QAbstractButton::clicked, this, &kelqOVBackup::onPasswordClicked);
    connect(password_, &QLineEdit::textChanged, this, &kelqOVBackup::onPasswordTextChanged);
    connect(repeat_, &QLineEdit::textChanged, this, &kelqOVBackup::onPasswordTextChanged);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(start_, &QPushButton::clicked, this, &kelqOVBackup::backup);

    init();
    ready_ = true;
    kelq_ovImpPlace(this, main);
    ok_ = true;
}

kelqOVBackup::~kelqOVBackup()
{
    kelq_ovImpQuiet(this);
}

void kelqOVBackup::init()
{
    const std::string datHome = ov_->datHome();
    kel_el_estack *st = kelqApp->errorStack();
    // Without the keyring no company can be offered, so init stops and leaves the list empty.
    std::unique_ptr<ov_xml_keyring> ring = ov_xml_keyring_read(kel_dd_path(datHome, KEL_DD_USER, KEL_DD_KEYRING), kelq_ovImpKeyringKey(ov_), st);
    if (!ring) {
        kelq_errPush("%s: ov_xml_keyring_read() fails", INIT_LOC);
        kelq_ovImpShowErrors(INIT_LOC);
        return;
    }
    // Only companies whose files the keyring can open are offered.
    for (const std::string &name : kelq_ov_firmaDirs(datHome)) {
        // The directory name is read as the company number, so "0012" gives 12 and the row text
        // "0012 " followed by the keyring's NAME, or nothing after the blank when it has none.
        const int fkn = static_cast<int>(std::stol(name));
        if (const ov_xml_key_firma *item = ov_xml_keyring_find(ring.get(), fkn))
            kelq_ovImpCompanyRow(list_, QString::fromStdString(name + " " + item->NAME.value_or("")), fkn, true);
    }
    // "All" is ticked at this point, so the list stays disabled until it is unticked.
    list_->setEnabled(false);
    kelq_ovImpFitRows(list_);

    const std::string backupDir = kel_dd_path(datHome, KEL_DD_BACKUPS);
    struct stat sb;
    // Only a missing directory is created, readable by its owner alone (0700); if it cannot be
    // made, the form closes, since its proposed file name lies inside that directory.
    if (stat(backupDir.c_str(), &sb) != 0 && mkdir(backupDir.c_str(), 0700) != 0) {
        kelq_errPush("%s: %s; %s", INIT_LOC, backupDir.c_str(), kel_errno_text("mkdir()").c_str());
        kelq_ovImpShowErrors(INIT_LOC);
        reject();
        return;
    }
    // The name holds day, month, two-digit year, hour and minute, so two backups started within
    // the same minute propose the same file.
    const std::string name = backupDir + "/backup-" + kel_time_now_str("%d%m%y-%H%M") + ".ov2";
    file_->setText(QDir::toNativeSeparators(QString::fromStdString(name)));
}

void kelqOVBackup::lbx_clicked(QTreeWidgetItem *)
{
    setPBOkState();
}

void kelqOVBackup::openFile()
{
    // The dialog opens at the current field value; an empty result means the user cancelled, and
    // the field keeps its text.
    const QString chosen = kelq_getSaveFileName(this, file_->fieldVal(), QString());
    if (!chosen.isEmpty())
        file_->setText(chosen);
}

void kelqOVBackup::onAllClicked()
{
    const bool all = all_->isChecked();
    list_->setEnabled(!all);
    {
        // One state change for the whole list, not one per row.
        const QSignalBlocker quiet(list_);
        for (QTreeWidgetItem *row : kelq_ovImpRows(list_))
            kelq_ovImpSetTicked(row, all);
    }
    list_->viewport()->update();
    // Judged once after the whole list changed, because the blocked list sent no itemChanged for
    // the rows.
    setPBOkState();
}

void kelqOVBackup::onPasswordClicked()
{
    const bool on = crypt_->isChecked();
    password_->setEnabled(on);
    repeat_->setEnabled(on);
    if (on) {
        password_->setFocus();
    } else {
        // Cleared so that ticking the box again starts with both fields empty and the start button
        // stays off until they match.
        password_->clear();
        repeat_->clear();
    }
    setPBOkState();
}

void kelqOVBackup::onFnameTextChanged(const QString &)
{
    setPBOkState();
}

void kelqOVBackup::onPasswordTextChanged(const QString &)
{
    setPBOkState();
}

void kelqOVBackup::setPBOkState()
{
    if (!ready_)
        return;
    // The start button is on only with companies chosen, an existing directory for the file, and,
    // when encrypting, a non-empty password equal to its repetition; for example, "/data/x/b.ov2"
    // needs "/data/x" to exist.
    const bool chosen = all_->isChecked() || !kelq_ovImpTickedFkns(list_).empty();
    const QString name = file_->fieldVal();
    const bool target = !name.isEmpty() && QFileInfo(name).dir().exists();
    const QString pw = password_->fieldVal();
    const bool keyed = !crypt_->isChecked() || (!pw.isEmpty() && pw == repeat_->fieldVal());
    start_->setEnabled(chosen && target && keyed);
}

void kelqOVBackup::backup()
{
    const kel_time_t now = kel_time();
    kelqApp->setWaitCursor(true);
    // The name as tested by setPBOkState: a relative one is taken against
    // the working directory, which the backup never changes.
    const QString name = file_->fieldVal();
    const std::string archive = QFileInfo(name).absoluteFilePath().toStdString();
    const std::string password =
        crypt_->isChecked() ? password_->fieldVal().toStdString() : std::string(OV_BACKUP_DEFAULT_PASSWORD);
    // Tested before writing, so the failure message can tell whether an older file of that name is
    // still there.
    const bool existed = kelq_ov_isFile(archive);
    // A nonzero result is a failure. The companies are the ticked rows, also under "all", because
    // onAllClicked ticks every row when it is checked.
    if (ov_backup_write(ov_->datHome(), kelq_ovImpKeyringKey(ov_), kelq_ovImpTickedFkns(list_), archive,
                        ov_backup_key(password), now, kelqApp->errorStack())) {
        kelqApp->setWaitCursor(false);
        // The archive is replaced only once complete: an older one stays.
        kelq_ovTellFailed(KEL_LOC_FN("kelqOVBackup::backup"), "Die Datensicherung wurde nicht erstellt",
                          existed ? "Ihre Daten und die vorhandene Datei " + archive + " sind unverändert"
                                  : std::string("Ihre Daten sind unverändert"));
        return;
    }
    kelqApp->setWaitCursor(false);
    // The message shows the name as the user typed it, not the absolute path that was written.
    kelq_infoBox("Die Datensicherung wurde erfolgreich durchgeführt.<br><br>Die Daten wurden in der Datei %s "
                 "gespeichert.",
                 name.toUtf8().constData());
    accept();
}
