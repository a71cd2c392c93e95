// The dialog of the data-centre pack import: the user picks a pack, the
// dialog finds its key (the keyring, the import keys of "keyring_imp.xml",
// or a key typed once and then remembered there), shows the company and
// period it holds and refuses a period that exists.
// Not the import itself: kelq_ov_daten_import.h builds the period from the
// fields once the dialog was accepted.
#pragma once

#include "ui/kelq_dialog.h"

#include <optional>
#include <string>

class kelQLineEdit;
class kelQPushButton;
class kelqOV;
struct ov_pack_file;
struct ov_pack_period;
struct ov_xml_keyring;

class kelqOVImportDialog : public kelQDialog {
    Q_OBJECT
public:
    // main: the main window, the form's parent; path: a pack named on the
    // command line (NULL or empty: none), opened at once.
    kelqOVImportDialog(kelqOV *main, const char *path);
    ~kelqOVImportDialog() override;
    bool isOk() const { return ok_; }

    kelQLineEdit *fileField() const { return file_; }
    kelQLineEdit *keyField() const { return key_; }
    kelQLineEdit *fknField() const { return fkn_; }
    kelQLineEdit *zrField() const { return zr_; }
    kelQLineEdit *nameField() const { return name_; }
    kelQPushButton *chooseButton() const { return choose_; }
    kelQPushButton *importButton() const { return import_; }

    // "<datHome>/etc/user/keyring_imp.xml".
    static std::string importKeyringPath(const std::string &datHome);

    // The digest of the pack's bytes that the fields show (ov_pack_file);
    // empty while they show none. The import takes the file only while it
    // still has these bytes.
    std::string shownDigest() const { return shown_ ? shown_->digest : std::string(); }

public slots:
    void init();
    void checkValues();
    void openFile();
    void testFile();
    void testFile(const QString &text);
    void onReturnPressed();

private:
    // Shows the file and what it holds, as far as a key reads it.
    void openPath(const std::string &file);
    // The file named, read with the key typed, after the fields showed it
    // with that key (a re-read, by whichever handler): other bytes than
    // shown are never taken as shown without a word. The fields show what
    // the file holds now, as far as a key the dialog knows reads it, and
    // the next "Importieren" says so instead of importing.
    void fileChanged(const ov_pack_file &now);
    // Shows company, period and name of a pack that was read.
    void showPack(const ov_pack_period &p, bool zeroBis);
    void clearPack();
    // Tries the keys of the ring in order on the file; true when the pack
    // was read (the key is then in the key field) or refused (message
    // shown).
    bool tryKeys(const ov_pack_file &file, const ov_xml_keyring *ring);
    // Shows a pack read from file with key as the pack the form offers.
    void takeShown(const ov_pack_file &file, const std::string &key, const ov_pack_period &p, bool zeroBis);
    // Stores the typed key for the shown company in keyring_imp.xml.
    void storeKey(const std::string &key);
    // A path typed into "Dateiname" and confirmed: read as "..." reads a
    // file, then with the typed key.
    void readTypedPath();

    // What the fields show, as read from which file with which key: the
    // pack that "Importieren" takes, once read again and found the same.
    struct Shown {
        std::string file;
        std::string key;
        std::string digest; // of the bytes the fields were read from
        int fkn = 0, von = 0, bis = 0, jahr = 0;
        bool zeroBis = false;
    };
    std::optional<Shown> shown_;
    // What a re-read found changed, said by the next "Importieren" before
    // anything is imported.
    std::optional<std::string> changed_;

    kelqOV *ov_;
    std::string path_;
    kelQLineEdit *file_ = nullptr;
    kelQLineEdit *key_ = nullptr;
    kelQLineEdit *fkn_ = nullptr;
    kelQLineEdit *zr_ = nullptr;
    kelQLineEdit *name_ = nullptr;
    kelQPushButton *choose_ = nullptr;
    kelQPushButton *import_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    bool ok_ = false;
};
