// The restore form.
#include "import/kelq_ov_restore.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_form_rows.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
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
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QSignalBlocker>

#include <sys/stat.h>

namespace {

// These location strings tag pushed errors and shown messages. dropTree always uses FNAME_LOC,
// also when fillRows or the destructor calls it.
#define FNAME_LOC KEL_LOC_FN("kelqOVRestore::onFnameChanged")
#define PASSWORD_LOC KEL_LOC_FN("kelqOVRestore::onPasswordTextChanged")
#define RESTORE_LOC KEL_LOC_FN("kelqOVRestore::restore")

} // namespace

// currentPassword_ starts with the default, so the first keyring read in onFnameChanged tries the
// default key. Only onPasswordTextChanged replaces it, and only after fillRows succeeds with the
// typed text.
kelqOVRestore::kelqOVRestore(kelqOV *main)
    : kelQDialog(main, "kelqOVRestore", true), ov_(main), currentPassword_(OV_BACKUP_DEFAULT_PASSWORD)
{
    QBoxLayout *box = kelq_ovImpForm(this, "Datensicherung einlesen");

    box->addWidget(new kelQLabel("Dateiname der Datensicherungsdatei:", this));
    file_ = kelq_ovImpField(this, "dateiname", 4, 400);
    choose_ = kelq_ovImpDotsButton(this);
    box->addLayout(kelq_ovRow({file_, choose_}));
    box->addWidget(new kelQLabel("Kennwort:", this));
    password_ = kelq_ovImpPassword(this, "kennwort", 150);
    box->addLayout(kelq_ovRow({password_}));

    all_ = new kelQCheckBox("Daten aller noch nicht vorhandenen Firmen einlesen", this, "alle");
    kelq_size(all_, 425, 20);
    // all_ and list_ stay disabled until fillRows finds a company that the user's keyring does not
    // hold yet.
    all_->setEnabled(false);
    box->addWidget(all_);
    list_ = kelq_ovImpCompanyList(this, "firmen", "Daten der ausgewählten Firmen einlesen:");
    list_->setEnabled(false);
    box->addWidget(list_);

    cancel_ = kelq_ovImpButton("Abbrechen", this, "abbrechen", 80, 25);
    restore_ = kelq_ovImpButton("Daten einlesen", this, "einlesen", 150, 25);
    // Only setPBOkState enables restore_, and only while at least one row is ticked.
    restore_->setEnabled(false);
    kelq_ovAddFoot(this, box, {cancel_, restore_});

    connect(file_, &QLineEdit::returnPressed, this, &kelqOVRestore::onFnameChanged);
    connect(file_, &kelQLineEdit::focusOut, this, &kelqOVRestore::onFnameChanged);
    // Each keystroke goes through onFnameTextChanged, which clears lastFile_ and tries to unpack
    // at once. So onFnameChanged itself must guard against repeats and against names that are not
    // files.
    connect(file_, &QLineEdit::textChanged, this, &kelqOVRestore::onFnameTextChanged);
    connect(choose_, &QPushButton::clicked, this, &kelqOVRestore::openFile);
    connect(password_, &QLineEdit::textChanged, this, &kelqOVRestore::onPasswordTextChanged);
    connect(all_, &QAbstractButton::clicked, this, &kelqOVRestore::onAllClicked);
    // A row's box ticked by click or Space, or the row activated by Return
    // or a double click.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int) { lbx_clicked(row); });
    // Both signals only re-evaluate the restore button: setPBOkState reads the ticks from the
    // rows, so the row passed is not needed.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *row, int) { lbx_clicked(row); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(restore_, &QPushButton::clicked, this, &kelqOVRestore::restore);

    // init() does nothing, so ok_ is set last and isOk reports that construction ran to its end.
    kelq_ovImpPlace(this, main);
    init();
    ok_ = true;
}

kelqOVRestore::~kelqOVRestore()
{
    kelq_ovImpQuiet(this);
    // The unpacked archive of a restore that did not take (refused,
    // cancelled) goes with the form.
    dropTree(true);
}

void kelqOVRestore::init() {}

void kelqOVRestore::lbx_clicked(QTreeWidgetItem *)
{
    setPBOkState();
}

void kelqOVRestore::openFile()
{
    // An empty result means the dialog was cancelled, and the field is left as it is.
    const QString chosen = kelq_getOpenFileName(this, QString::fromStdString(kel_dd_path(ov_->datHome(), KEL_DD_BACKUPS)),
                                                QStringLiteral("*ov2;;*.*"));
    // setText emits textChanged when the text differs, so a chosen file is unpacked through
    // onFnameTextChanged before setPBOkState below runs.
    if (!chosen.isEmpty())
        file_->setText(chosen);
    setPBOkState();
}

void kelqOVRestore::onFnameTextChanged(const QString &)
{
    // A name typed again after a change is read again.
    lastFile_.clear();
    // Clearing lastFile_ first lets a name be read again when the text returns to it. For example,
    // deleting the last character and typing it back unpacks the archive anew.
    onFnameChanged();
    setPBOkState();
}

void kelqOVRestore::dropTree(bool quiet)
{
    struct stat sb;
    // lstat keeps a symlink from matching, and the device and inode check skips any other
    // directory now at that path. Only the directory recorded when the form made it is removed.
    if (tmp_.empty() || ::lstat(tmp_.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || sb.st_dev != tmpDev_ ||
        sb.st_ino != tmpIno_)
        return;
    // Quiet uses a private stack that is freed below, so failures vanish. Otherwise they join the
    // application's stack and are shown.
    kel_el_estack *st = quiet ? kel_err_new() : kelqApp->errorStack();
    if (kel_owned_remove_work_tree(tmp_, st) && !quiet) {
        kelq_errPush("%s: %s; kel_owned_remove_work_tree() fails", FNAME_LOC, tmp_.c_str());
        kelq_ovImpShowErrors(FNAME_LOC);
    }
    if (quiet)
        kel_err_free(st);
}

void kelqOVRestore::clearRows()
{
    // Blocking keeps list signals from reaching lbx_clicked while the rows are removed.
    const QSignalBlocker quiet(list_);
    list_->clear();
}

void kelqOVRestore::onFnameChanged()
{
    const std::string name = file_->fieldVal().toStdString();
    // Typing a path unpacks nothing until it names a file, and a file once:
    // a refused one too, or leaving the field (for "Abbrechen") would
    // refuse it again and again.
    if (name == lastFile_ || !kelq_ov_isFile(name))
        return;
    lastFile_ = name;

    kelqApp->setWaitCursor(true);
    // The archive unpacked before goes: only the new one is read in.
    dropTree();
    // ov_backup_mkTmpDir sets the path only on success, so after a failure tmp_ stays empty.
    // dropTree and onPasswordTextChanged then treat the form as having no archive.
    tmp_.clear();
    if (ov_backup_mkTmpDir(ov_->datHome(), kel_time(), &tmp_, FNAME_LOC, kelqApp->errorStack())) {
        kelqApp->setWaitCursor(false);
        kelq_ovImpShowErrors(FNAME_LOC);
        return; // the tree that is there is not ours to remove
    }
    struct stat made;
    // The identity recorded here is what dropTree compares later.
    if (::lstat(tmp_.c_str(), &made) == 0) {
        tmpDev_ = made.st_dev;
        tmpIno_ = made.st_ino;
    }
    kel_zip_extent extent;
    int err = 0;
    // Only entries that backupEntry admits are extracted. extent and err feed the refusal text:
    // tooLarge, for example, names the unpacked and packed sizes.
    const ov_backup_unpacked result = ov_backup_unpack(name, tmp_, &extent, &err);
    if (result != ov_backup_unpacked::ok) {
        kelqApp->setWaitCursor(false);
        kelq_validateErr(file_, "%s", ov_backup_refusal(result, extent, err).c_str());
        // lastFile_ still holds the name, so leaving the field does not unpack the refused file
        // again.
        dropTree();
        return;
    }

    std::unique_ptr<ov_xml_keyring> backup = ov_backup_readKeyring(tmp_, ov_backup_key(currentPassword_));
    // A keyring that does not read with the current key is taken as protected by a password. The
    // rows are emptied but the tree stays, so onPasswordTextChanged can try each typed text
    // against it.
    if (!backup) {
        clearRows();
        list_->setEnabled(false);
        all_->setChecked(false);
        all_->setEnabled(false);
        kelqApp->setWaitCursor(false);
        kelq_validateErr(password_,
                         "Die Datei ist mit einem Kennwort verschlüsselt. Bitte geben Sie das Kennwort ein.");
        return;
    }
    kelqApp->setWaitCursor(false);
    // The result is not needed here: fillRows has already shown any failure.
    fillRows(*backup, FNAME_LOC);
}

bool kelqOVRestore::fillRows(const ov_xml_keyring &backup, const char *location)
{
    kel_el_estack *st = kelqApp->errorStack();
    // The user's keyring is read on each fill, so the "present" marks match the keyring as it is
    // now.
    std::unique_ptr<ov_xml_keyring> user =
        ov_xml_keyring_read(kel_dd_path(ov_->datHome(), KEL_DD_USER, KEL_DD_KEYRING), kelq_ovImpKeyringKey(ov_), st);
    if (!user) {
        kelq_errPush("%s: ov_xml_keyring_read() fails", location);
        kelq_ovImpShowErrors(location);
        dropTree();
        return false;
    }
    // Company numbers name the directories that are copied: an archive
    // whose keyring holds anything else is refused as damaged.
    if (!ov_backup_keyringSound(backup)) {
        // The empty extent is enough here, because the unreadable text shows no sizes.
        kelq_validateErr(file_, "%s", ov_backup_refusal(ov_backup_unpacked::unreadable, {}).c_str());
        dropTree();
        return false;
    }
    // Everything is reset before refilling: all_ becomes enabled and ticked again only when some
    // company is new.
    all_->setChecked(false);
    all_->setEnabled(false);
    clearRows();
    list_->setEnabled(false);
    {
        // Blocking keeps clear() from re-entering onPasswordTextChanged, which would try the empty
        // text as a key.
        const QSignalBlocker quiet(password_);
        password_->clear();
    }
    {
        const QSignalBlocker quiet(list_);
        for (const ov_restore_row &r : ov_restore_rows(backup, *user)) {
            QTreeWidgetItem *row = kelq_ovImpCompanyRow(list_, QString::fromStdString(r.text), r.fkn, !r.present);
            if (r.present) {
                // Rows of companies that are already present cannot be toggled. Each new company
                // enables and ticks all_, while list_ stays locked.
                row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
            } else {
                all_->setEnabled(true);
                all_->setChecked(true);
            }
        }
    }
    kelq_ovImpFitRows(list_);
    // This also covers a backup keyring with no companies at all: with zero rows, all_ stays
    // disabled and the same message is shown.
    if (!all_->isEnabled())
        kelq_validateErr(file_, "Alle Firmen in dieser Sicherungsdatei sind bereits vorhanden!");
    return true;
}

void kelqOVRestore::onPasswordTextChanged(const QString &text)
{
    // A retry happens only while the unpacked tree still holds the items file. After a refused
    // unpack, dropTree has removed it, so typing does nothing.
    if (!tmp_.empty() && kelq_ov_isFile(kel_dd_path(tmp_, KEL_DD_HOME, kel_dd_backup_items().in_backup))) {
        const std::string typed = text.toStdString();
        if (std::unique_ptr<ov_xml_keyring> backup = ov_backup_readKeyring(tmp_, ov_backup_key(typed))) {
            // Keeping the password only after a successful fill means restore() decrypts with the
            // key that produced the list.
            if (fillRows(*backup, PASSWORD_LOC))
                currentPassword_ = typed;
        }
    }
    setPBOkState();
}

void kelqOVRestore::onAllClicked()
{
    // Ticking all_ ticks every row not marked "(vorhanden)" and locks the list. Unticking unlocks
    // the list for single choices and leaves the ticks as they are.
    const auto rows = kelq_ovImpRows(list_);
    if (all_->isChecked()) {
        {
            const QSignalBlocker quiet(list_);
            for (QTreeWidgetItem *row : rows)
                kelq_ovImpSetTicked(row, !row->text(0).endsWith(QStringLiteral("(vorhanden)")));
        }
        // This repaints the ticks that were changed while the list's signals were blocked.
        list_->viewport()->update();
        list_->setEnabled(false);
    } else if (!rows.empty()) {
        list_->setEnabled(true);
    }
    setPBOkState();
}

void kelqOVRestore::setPBOkState()
{
    // It uses the same ticked company numbers that restore() passes to ov_restore_write.
    restore_->setEnabled(!kelq_ovImpTickedFkns(list_).empty());
}

bool kelqOVRestore::explainTreesOnDisk(const std::vector<int> &fkns)
{
    const std::string report = kel_err_format(kelqApp->errorStack(), "\n").value_or("");
    std::string where;
    int folders = 0;
    for (int fkn : fkns) {
        std::vector<std::string> dirs;
        bool refused = false;
        for (const std::string &area : kel_dd_backup_areas()) {
            const std::string dir = kel_dd_path(ov_->datHome(), area, kel_format("%06d", fkn));
            // The refusal is recognised only by text: ov_restore_write pushes "<dir>; already
            // exist" for a tree on disk. Company 42, for example, is matched by a report line
            // ending ".../000042; already exist".
            refused = refused || report.find(dir + "; already exist") != std::string::npos;
            if (kelq_ov_isDir(dir))
                dirs.push_back(dir);
        }
        // Companies not named in any refusal line are skipped. For a refused one, every existing
        // area folder is listed, even folders the report does not mention.
        if (!refused)
            continue;
        // Every folder of the company on disk, so that one move is enough.
        for (const std::string &dir : dirs)
            where += kel_format("Die Daten der Firma %06d liegen bereits im Ordner %s, obwohl die Firma in Ihrer "
                                "Schlüsseldatei nicht eingetragen ist.\n",
                                fkn, dir.c_str());
        // The count picks the wording: one folder gives "den Ordner", more give "diese Ordner".
        folders += static_cast<int>(dirs.size());
    }
    if (where.empty())
        return false;
    const std::string text = where +
                             "Die Datensicherung wurde nicht eingelesen; es wurde nichts verändert.\n" +
                             (folders > 1 ? "Verschieben Sie diese Ordner" : "Verschieben Sie den Ordner") +
                             " an eine andere Stelle außerhalb des Datenverzeichnisses und lesen Sie die "
                             "Datensicherung dann erneut ein.";
    kelqApp->errorDialog("%s", text.c_str());
    return true;
}

void kelqOVRestore::restore()
{
    kelqApp->setWaitCursor(true);
    kel_owned_report left;
    std::vector<std::string> kept;
    const std::vector<int> fkns = kelq_ovImpTickedFkns(list_);
    // rc is 0 on success and 1 when nothing stayed changed (or an undo ran). It is 2 when the
    // restore took but cleanup was left, and 3 when the companies are in but a file carried whole
    // was not written.
    const int rc = ov_restore_write(tmp_, ov_->datHome(), ov_backup_key(currentPassword_), kelq_ovImpKeyringKey(ov_),
                                    fkns, kelqApp->errorStack(), &left, &kept);
    // What an earlier, killed restore left and could not be proved its own
    // is said first: it may be what stands in this restore's way.
    if (!left.empty()) {
        kelqApp->setWaitCursor(false);
        const QString text = QString::fromStdString(kel_owned_report_text(left))
                                 .toHtmlEscaped()
                                 .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        kelq_warningBox("%s", text.toUtf8().constData());
    }
    // The files the backup carried besides the companies: one that is on
    // disk with other bytes stays the user's, and is named.
    std::string keptText;
    for (const std::string &file : kept)
        keptText += kel_format("Die Datei %s aus der Datensicherung wurde nicht eingelesen, weil eine andere Datei "
                               "dieses Namens vorhanden ist; sie ist unverändert.\n",
                               file.c_str());
    // ov_restore_write keeps the larger code, so 3 can also hide an unfinished cleanup. Both 3 and
    // 2 accept the form, because the companies are in.
    if (rc == 3) {
        kelqApp->setWaitCursor(false);
        kelq_tellFailed(RESTORE_LOC, {"Eine Datei, die die Datensicherung außer den Firmen enthält, wurde nicht "
                                      "geschrieben",
                                      "die Firmen der Datensicherung sind eingelesen"});
        accept();
        return;
    }
    if (rc == 2) {
        kelqApp->setWaitCursor(false);
        kelq_tellFailed(RESTORE_LOC, {"Nach dem Einlesen der Datensicherung wurde nicht alles aufgeräumt",
                                      "die Datensicherung ist eingelesen; den Rest entfernt Ovanta beim nächsten Start"});
        accept();
        return;
    }
    // On failure the form stays open with tmp_ and the ticks kept, so the user can try again.
    if (rc) {
        kelqApp->setWaitCursor(false);
        // An undo that could not finish leaves the run's record for the
        // next start, which takes back the rest.
        const bool whole = !kelq_ov_isFile(std::string(ov_->datHome()) + "/" + KEL_RESTORE_RECORD);
        if (!explainTreesOnDisk(fkns))
            kelq_ovTellFailed(RESTORE_LOC, "Die Datensicherung wurde nicht eingelesen", "es wurde nichts verändert",
                              whole);
        return;
    }
    kelqApp->setWaitCursor(false);
    // Files kept because of differing bytes turn the plain success message into a list. It is
    // HTML-escaped, with its newlines turned into breaks.
    if (keptText.empty())
        kelq_infoBox("Die Datensicherung wurde erfolgreich eingelesen.");
    else
        kelq_infoBox("%s", QString::fromStdString("Die Firmen der Datensicherung wurden eingelesen.\n" + keptText)
                               .trimmed()
                               .toHtmlEscaped()
                               .replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                               .toUtf8()
                               .constData());
    // After success, ov_restore_write has removed tmp_, so the destructor's dropTree finds nothing
    // to lstat and returns.
    accept();
}
