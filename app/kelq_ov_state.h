// The main window's working state without the window: the user record, the
// keyring and the current company's entry, the current company and period
// with their loaded records (period state, company, settings, tax rates,
// cost centres, standard texts and their usage list, accounts), the loaders
// that fill them, the queries about companies, periods and bookings, and the
// start-up steps that need no widget. Uses QtCore types only.
// Not the window, its menus or its dialogs: what a loader must show goes
// through the replaceable callbacks of kelqOVStateUi.
#pragma once

#include "app/kelq_ov_dirs.h"
#include "base/kel_datadir.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_buchungen_facts.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_std_text.h"
#include "datafiles/ov_steuer.h"
#include "datafiles/ov_user.h"
#include "masterdata/kelq_ov_konten.h"

#include <QString>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct kel_crypt_stream;
struct kel_el_estack;

// The built-in default password: a user file under it opens without a
// prompt.
inline constexpr const char KELQ_OV_DEFAULT_PASSWORD[] = "xj";

// What the state must show; the main window sets these, tests record them.
// Unset callbacks show nothing.
struct kelqOVStateUi {
    // The error dialog: the text ("Ooops! Interner Fehler bei:\n" and a
    // location) over the application's stack, which is empty afterwards.
    std::function<void(const char *text)> errorDialog;
    // A one-button error box.
    std::function<void(const std::string &text)> errorBox;
    // The window caption changed.
    std::function<void(const QString &caption)> setCaption;
};

// The command-line values the state works with.
struct kelqOVStateArgs {
    std::string ovHome;  // program directory
    std::string datHome; // data directory
    int checkMode = 0;   // -p
    int ewModus = 0;     // -m
    int ewFkn = 0;       // -F
    int ewVon = 0, ewBis = 0, ewJahr = 0; // -z; a last month equal to the first is taken as 0
    // Where the facts of bookings files are kept between runs
    // (datafiles/ov_buchungen_facts.h); empty: only for this run.
    std::string factsStore;
};

class kelqOVState : public kelqOVKontenSource {
public:
    // st is the application's error stack (borrowed, outlives the state).
    kelqOVState(kelqOVStateArgs args, kel_el_estack *st);
    ~kelqOVState() override;
    kelqOVState(const kelqOVState &) = delete;
    kelqOVState &operator=(const kelqOVState &) = delete;

    kelqOVStateUi &ui() { return ui_; }
    kel_el_estack *errorStack() const { return st_; }

    // ---- Command line and paths
    const std::string &ovHome() const { return args_.ovHome; }
    const std::string &datHome() const { return args_.datHome; }
    bool checkMode() const { return args_.checkMode != 0; }
    bool ewModus() const { return args_.ewModus != 0; }
    int ewFkn() const { return args_.ewFkn; }
    int ewVon() const { return args_.ewVon; }
    int ewBis() const { return args_.ewBis; }
    int ewJahr() const { return args_.ewJahr; }
    std::string userPath() const { return kel_dd_path(args_.datHome, KEL_DD_USER, KEL_DD_USER_FILE); }
    std::string keyringPath() const { return kel_dd_path(args_.datHome, KEL_DD_USER, KEL_DD_KEYRING); }

    // The clock the state reads (key generation). Replaceable for tests;
    // NULL restores the system clock.
    void setClock(std::function<std::time_t()> clock);
    std::time_t now() const;

    // ---- Password and user record
    const std::string &password() const { return password_; }
    void setPassword(std::string pw) { password_ = std::move(pw); }
    // Set once a read of the user file found that the password does not
    // open it; never cleared.
    bool wrongPassword() const { return wrongPassword_ != 0; }
    ov_xml_user *user() const { return user_.get(); }
    // Reads the user file with the password into the user record (replacing
    // it; none after a failure). 0 read; 2 the password does not open the
    // file (nothing left on the stack); 1 any other failure, judged by the
    // entries the read pushed (older entries do not count), which stay.
    int readUser(const std::string &password);
    // Drops the user record.
    void dropUser() { user_.reset(); }
    // Writes the user record with the program password. 0, or 1 after
    // pushing the writer's messages.
    int writeUser(const kel_atomic_before_rename &before = nullptr);

    // ---- Key chain
    ov_xml_keyring *keyring() const { return keyring_.get(); }
    // The current company's keyring entry, or NULL.
    ov_xml_key_firma *keyEntry() const { return keyEntry_; }
    // DATA_KEY of the current entry; NULL when there is none (plain files).
    const char *dataKey() const;
    // Start-up step: EW-Modus builds the one-item keyring of the -F company
    // without a key and makes it current; otherwise reads keyring.xml with
    // the user record's KEYRING_KEY. 0, or 1 after pushing
    // "%s: ov_xml_keyring_read() fails".
    int openKeyring();
    // Start-up step: keeps one entry per company number (numeric value);
    // the others go to the side file first, then the keyring is rewritten
    // and read again. 0 nothing to do or done; 1 the rewrite (or the side
    // file) failed, the repaired list stays in memory; 2 the re-read failed.
    // Messages pushed: "%s: kelq_ov_keyringRetire() fails",
    // "%s: ov_xml_keyring_write() fails", "%s: ov_xml_keyring_read() fails".
    int repairKeyring();

    // ---- Start-up steps without widgets
    // The data directory, "spool", "etc" and "etc/user" must be directories
    // (checked before anything is created); a default user is created when
    // neither user file exists; "mail" is created when missing; a data
    // directory that cannot be written is only read (readOnly()). 0, or 1
    // after pushing "%s: %s existiert nicht", "%s: %s ist nicht Verzeichnis",
    // "%s: createDefaultUser() fails" or "%s: %s; %s" (mkdir).
    // A cause the user can act on (no permission to enter a folder, a
    // directory that cannot be written) is not pushed: it is left as a
    // plain German text in plainProblem().
    int checkIntegrity();
    // Writes an empty keyring under a fresh random key and the user file
    // (NAME "xj", KEYRING_KEY) under the default password, both 0600. 0, or
    // 1 after pushing a message; the files this call wrote are removed
    // again then, so that the next start tries anew.
    int createDefaultUser();
    // 16 random key bytes (RAND_bytes) into key; the current time is mixed
    // into the stream's pool. cs needs KEL_CRYPT_STREAM_FL_KEYGEN. 0, or 1
    // after pushing "%s: %s" (time()) or "%s: kel_crypt_stream_keygen() fails".
    int genCryptKey(kel_crypt_stream *cs, unsigned char key[16]);
    // Empties "tmp": a directory is removed with everything in it (links
    // inside are removed as links, never followed), a link or file of that
    // name is removed itself; the entries this pushes are taken back. Then
    // "tmp" is created. 0, or 1 after pushing "%s: %s; %s" (mkdir); a
    // directory that cannot be written leaves plainProblem() instead. A
    // start without the data directory's lock keeps "tmp" as it is.
    int cleanTmp();
    // The plain text of the last start-up problem the user can act on;
    // empty without one.
    const std::string &plainProblem() const { return plainProblem_; }
    // The start goes on without the data directory's lock (nobody can write
    // the directory): it removes nothing there.
    void setWithoutDataLock(bool without) { withoutDataLock_ = without; }
    bool withoutDataLock() const { return withoutDataLock_; }
    // Set by checkIntegrity(): the data directory (or a folder of it the
    // program writes) cannot be written, or the start holds no lock on it.
    // The program is then open for reading only: the start creates, removes
    // and rewrites nothing there, and every command that would write is
    // refused with readOnlyText().
    bool readOnly() const { return !readOnlyText_.empty(); }
    const std::string &readOnlyText() const { return readOnlyText_; }
    // What the start found it cannot write, while readOnly().
    const std::optional<kelqOVUnwritable> &readOnlyCause() const { return readOnlyCause_; }
    // The first folder of the open company that is there and cannot be
    // written: the company's folder, the period's, the company's archive.
    // None without a company.
    std::optional<kelqOVUnwritable> unwritableCompanyFolder() const;
    // The same for the EW-Modus company before it is loaded: its folder,
    // each of its periods and its archive.
    std::optional<kelqOVUnwritable> unwritableEwFolder() const;
    // The accounts object, created on the first call and kept.
    kelqOVKonten *createKonten();
    kelqOVKonten *konten() const { return konten_.get(); }

    // ---- Current company and period
    void setZR(int fkn, int von, int bis, int jahr);
    int fkn() const { return fkn_; }
    int zrVon() const { return zrVon_; }
    int zrBis() const { return zrBis_; }
    int zrJahr() const { return zrJahr_; }
    // "<datHome>/spool/%06d/%04d%02d%02d", the last month 00 when it equals
    // the first.
    std::string zrDir() const;
    QString zrPath() const { return QString::fromStdString(zrDir()); }
    // The company record (FIRMA of firma.xml), NULL: no company open.
    f_xml_firma *firma() const { return firma_ ? firma_->FIRMA.get() : nullptr; }
    ov_xml_info *info() const { return info_.get(); }
    ov_xml_config *config() const { return config_.get(); }
    // The settings record, an empty one made when none is loaded (the
    // settings and module forms store into it before writing config.xml).
    ov_xml_config *ensureConfig()
    {
        if (!config_)
            config_ = ov_xml_config_new();
        return config_.get();
    }
    // A copy of the settings record (an empty one when none is loaded), for
    // a form to change and write before it replaces the record.
    std::unique_ptr<ov_xml_config> configCopy() const;
    // Replaces the settings record by one written to config.xml.
    void setConfig(std::unique_ptr<ov_xml_config> config) { config_ = std::move(config); }
    ov_xml_steuer *steuer() const { return steuer_.get(); }
    ov_xml_kostenstellen *kostenstellen() const { return kostenstellen_.get(); }
    ov_xml_std_text *stdText() const { return stdText_.get(); }
    ov_xml_tv *stdTextUsage() const { return tv_.get(); }
    // Closes the company: no company record, period state, keyring entry or
    // accounts; company and period 0; the caption says only the program.
    void clearCompany();

    // ---- Records replaced while a company or period is created: each swap
    // returns what it replaces, so that a failed step can put it back.
    std::unique_ptr<ov_xml_info> swapInfo(std::unique_ptr<ov_xml_info> info);
    std::unique_ptr<ov_xml_firma> swapFirma(std::unique_ptr<ov_xml_firma> firma);
    // entry: owned by ring (or NULL), becomes the current keyring entry. The
    // returned keyring owns the entry that was current before.
    std::unique_ptr<ov_xml_keyring> swapKeyring(std::unique_ptr<ov_xml_keyring> ring, ov_xml_key_firma *entry);
    void setKeyEntry(ov_xml_key_firma *entry) { keyEntry_ = entry; }
    // ---- end of the swaps

    // ---- Loaders: 0, or 1 after pushing the message named
    // All three NULL: chooses company and period itself (EW-Modus: the -F
    // company; else LAST_FKN/LAST_ZR of the user record, the newest period
    // with a firma.xml, the last company that has one and a key; a company
    // last open without a key is left for the next, takeChoiceNote() says
    // why). Otherwise loads the
    // given firma.xml for that company text and period name; a NULL period
    // shows "Es ist kein Zeitraum für die Firma angelegt" and gives 0. Loads
    // the keyring entry, the company record and the accounts and, outside
    // the EW-Modus, records LAST_FKN/LAST_ZR in the user file. A failure
    // leaves the company open before current (or, when that cannot be
    // reloaded, none). Messages: "%s: Kein OV Schlüssel für FKN %s gefunden",
    // "%s: ov_xml_firma_read() fails", "%s: konten::loadKonten() fails",
    // "%s: ov_xml_user_write() fails". Nothing found: 0 and no company.
    int loadFirma(const char *file, const char *fkn, const char *zr);
    // What the last choice of loadFirma without arguments has to say of
    // the company last open (LAST_FKN) that it did not open: gone, or
    // without a key. Empty afterwards.
    std::string takeChoiceNote() { return std::exchange(choiceNote_, std::string()); }
    // The last such choice found the company last open without a key and
    // no other to open: the start offers no new company in its place.
    bool choiceUnreadable() const { return choiceUnreadable_; }
    // info.xml of the current period ("%s: ov_xml_info_read() fails"); sets
    // the caption.
    int loadInfo();
    // etc/config.xml when it exists ("%s: ov_xml_config_read() fails"). An
    // old default transfer address is replaced by the current one and the
    // file written back; a failed write shows the error dialog and still
    // gives 0.
    int loadConfig();
    // etc/steuer.xml when it exists ("%s: ov_xml_steuer_read() fails").
    int loadSteuer();
    // kostenstellen.xml of the period when it exists
    // ("%s: ov_xml_kostenstellen_read() fails").
    int loadKostenstellen();
    // text.xml of the period when it exists ("%s: ov_xml_std_text_read() fails").
    int loadStdText();
    // Rebuilds the usage list: empty unless build and standard texts are
    // loaded; else one item per (JID, trimmed text ignoring case), CNT 999
    // lowered by one for each repetition, never below 1. Trims the loaded
    // texts in place.
    void mergeStdTextUsage(bool build);
    // The accounts reload; 0, or 1 (the accounts object pushed its message).
    int reloadKonten();

    // "<fkn %06d> / <name> <mm>-<mm>.<yyyy> <marker>" (one-month period
    // "<mm>.<yyyy>"); the marker is " ** Prüfung ** " in check mode.
    std::string captionText() const;

    // ---- Queries
    // Not in the EW-Modus: a keyring entry or a company directory of fkn.
    bool firmaExists(int fkn) const;
    // "<spool>/%06d/<zr>" is a directory.
    bool zrExists(int fkn, const std::string &zr) const;
    // False only when the current period of fkn exists and is neither final
    // nor imported; an unreadable current period state shows the error
    // dialog and answers false.
    bool isReadyForNewZR(int fkn) const;
    // A period of fkn with the current year and first month, whose last
    // month is the current one or 00, came from an import; an unreadable
    // period state shows the error dialog and answers false.
    bool isImported(int fkn) const;
    // The current company has no bookings in any period and fewer than two
    // periods. An unreadable bookings file counts as bookings.
    bool isFirmaUnused() const;
    // The current period's bookings: at least one, one with IMP, the number
    // with PRF absent or "0". A missing or unreadable file holds none (the
    // read's messages are taken back). Answered from the facts noted when
    // the file was last read or written, so that a large period is not read
    // again for the menus.
    bool hasBuchungen() const;
    bool hasImportedBuchungen() const;
    int countUncheckedBuchungen() const;
    // The one read of the current period's bookings behind the queries above
    // and the count file of the EW-Modus: NULL when the file does not exist
    // (*unreadable false) or cannot be read (*unreadable true). The read's
    // messages stay on the stack when keep is set, else they are taken back;
    // older entries stay either way.
    std::unique_ptr<ov_xml_buchungen> readPeriodBuchungen(bool keep, bool *unreadable = nullptr) const;

    // ---- kelqOVKontenSource
    std::string kontenPeriodDir() const override { return zrDir(); }
    const char *kontenDataKey() const override { return dataKey(); }
    const f_xml_firma *kontenFirma() const override { return firma(); }
    kel_el_estack *kontenErrorStack() const override { return st_; }

private:
    std::string plainProblem_;
    bool withoutDataLock_ = false;
    std::string readOnlyText_;
    std::optional<kelqOVUnwritable> readOnlyCause_;
    struct Chosen {
        std::string fkn, zr, file;
        // Why the company last open was not chosen; said only when another
        // opens instead, or (noteAlone) whatever opens.
        std::string note;
        bool noteAlone = false;
    };
    std::string choiceNote_;
    bool choiceUnreadable_ = false;
    Chosen chooseFirma() const;
    std::string newestFirmaFile(int fkn, std::string *zr) const;
    std::unique_ptr<ov_xml_buchungen> readBuchungen(const std::string &path, bool keep = false,
                                                   bool *unreadable = nullptr) const;
    // The facts of the current period's bookings; none for a missing or
    // unreadable file. Keeps the store up to date.
    std::optional<ov_buchungen_facts> periodFacts() const;
    std::unique_ptr<ov_xml_info> readInfoShown(const std::string &path, const char *fn, bool *failed) const;
    void showError(const char *location) const;
    // Reads an optional file into slot: none when it does not exist; a
    // failed read pushes "%s: <reader>() fails" and gives 1.
    template <class R, class Read>
    int loadOptional(std::unique_ptr<R> &slot, const std::string &path, Read read, const char *fn,
                     const char *reader);

    kelqOVStateArgs args_;
    kel_el_estack *st_;
    kelqOVStateUi ui_;
    std::function<std::time_t()> clock_;

    std::string password_ = KELQ_OV_DEFAULT_PASSWORD;
    int wrongPassword_ = 0;
    std::unique_ptr<ov_xml_user> user_;
    std::unique_ptr<ov_xml_keyring> keyring_;
    ov_xml_key_firma *keyEntry_ = nullptr;

    int fkn_ = 0, zrVon_ = 0, zrBis_ = 0, zrJahr_ = 0;
    std::unique_ptr<ov_xml_firma> firma_;
    std::unique_ptr<ov_xml_info> info_;
    std::unique_ptr<ov_xml_config> config_;
    std::unique_ptr<ov_xml_steuer> steuer_;
    std::unique_ptr<ov_xml_kostenstellen> kostenstellen_;
    std::unique_ptr<ov_xml_std_text> stdText_;
    std::unique_ptr<ov_xml_tv> tv_;
    std::unique_ptr<kelqOVKonten> konten_;
};
