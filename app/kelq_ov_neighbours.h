// The one road from the main window to the master data, the journal, the
// evaluation exchange and import/export/backup: a table of functions that
// those parts register at program start. Until a part registers, its
// interim default stands in: it succeeds and does nothing, except filing an
// evaluation package and writing the EW-Modus package, which fail.
// Not the parts themselves, and no state of theirs.
#pragma once

#include <functional>
#include <optional>
#include <string>

class kelqOV;
class kelQDialog;
class QWidget;
class kelqOVTransfer;
struct kelqOVTransferArgs;
struct kel_el_estack;

// filesSave: the pack cannot be filed for what it holds (told, nothing filed).
inline constexpr int KELQ_OV_PACK_REFUSED = -3;

struct kelqOVNeighbours {
    // Evaluation runs, transfer and update.
    // Removes files left over from a program update: 0, else non-zero after a
    // pushed message.
    std::function<int(kelqOV &)> ovUpdateCleanup;
    // Starts the check for evaluation documents waiting at the data centre.
    std::function<void(kelqOV &)> docCheck;
    // Download of the documents found; showBrowser: the lists browser opens
    // on the last pack filed.
    std::function<void(kelqOV &, bool showBrowser)> docDownload;
    // The document check's request has ended.
    std::function<void(kelqOV &, bool error)> docCheckComplete;
    // Starts the update check (automatic: at program start).
    std::function<void(kelqOV &, bool automatic)> ovUpdate;
    std::function<void(kelqOV &)> on_ov_update;
    std::function<void(kelqOV &)> on_ov_update_found_updates;
    std::function<void(kelqOV &)> on_ov_update_error;
    // Unpacks a received evaluation package (path) into the archive of the
    // data directory with the company key (hexadecimal). -2: the file cannot
    // be decrypted; KELQ_OV_PACK_REFUSED: the pack itself cannot be filed,
    // the user has been told why and nothing was filed; another negative
    // value after a pushed message; else 0 or more, the value the list
    // browser receives.
    std::function<int(kelqOV &, const std::string &pack, const std::string &datHome, const std::string &key)>
        filesSave;
    // Creates the evaluation-list browser (company number, period label or
    // NULL, value of filesSave), runs it modally and deletes it. 0, or 1 when
    // it could not be created (the caller reports "new kelqOVListen() fails").
    std::function<int(kelqOV &, int fkn, const char *zrLabel, int seq)> listen;
    // Writes the booking count file of the current period: 0, else non-zero
    // after a pushed message.
    std::function<int(kelqOV &)> writeFakt;
    // Builds and writes the encrypted period package to the output file: 0,
    // else non-zero after a pushed message.
    std::function<int(kelqOV &, const std::string &outFile, const std::string &sender, const char *message,
                      const std::string &deliveryType)>
        onRunOut;
    std::function<void(kelqOV &)> onRun;
    std::function<void(kelqOV &)> onRerun;

    // Import, export and backup.
    // EW-Modus: imports the data-centre export packages of the -F company:
    // 0, else non-zero after a pushed message.
    std::function<int(kelqOV &)> loadExports;
    // Imports a data-centre package (NULL: the user chooses one): 0, else
    // non-zero after a pushed message.
    std::function<int(kelqOV &, const char *path)> onDatenImportI;
    std::function<void(kelqOV &)> onImpDelete;
    std::function<void(kelqOV &)> onExportDatev;

    // Forms. Each factory returns the form built with the main window as
    // parent, or NULL after its construction failed (the form is then
    // deleted). The opener connects the change signal by its name
    // (kontenChanged(), kostenstellenChanged(), steuerChanged(): the form
    // declares it), runs the form and deletes it. An empty factory means the
    // part is not there yet: the opener then does nothing.
    std::function<kelQDialog *(kelqOV &, int fkn, int von, int bis, int jahr, int konto)> newKontenDialog;
    std::function<kelQDialog *(kelqOV &, int fkn)> newKostenstellen;
    std::function<kelQDialog *(kelqOV &)> newSteuer;
    std::function<kelQDialog *(kelqOV &, int fkn, int von, int bis, int jahr)> newStdTextDialog;
    // The modeless journal window (check mode: non-zero), a top-level window
    // (Qt::Window) with the main window as parent; it emits closed() when it
    // has been closed, and the main window deletes it then.
    std::function<kelQDialog *(kelqOV &, int fkn, int von, int bis, int jahr, int mode)> newBuchungen;
    // The journal account chosen in a journal window, none when not set.
    std::function<std::optional<std::string>(kelQDialog &journal)> journalAccount;
    std::function<kelQDialog *(kelqOV &)> newImportAssistent;
    std::function<kelQDialog *(kelqOV &)> newBackup;
    std::function<kelQDialog *(kelqOV &)> newRestore;

    // ---- transfer object of the evaluation exchange (settings: connection test) ----
    // A new transfer object without parent for one request, not started;
    // st receives what its construction pushes and must live as long as the
    // object. The caller checks isOk() and deletes it (after ft_complete
    // once started). Empty: no transfer available.
    std::function<kelqOVTransfer *(kel_el_estack *st, const kelqOVTransferArgs &args)> newFileTransfer;
    // ---- end of the transfer block ----
};

// The interim defaults: every function set, every factory empty.
kelqOVNeighbours kelq_ovInterimNeighbours();

// The table the main window uses; starts as the interim defaults. Parts
// replace their entries at program start; tests replace the whole table.
kelqOVNeighbours &kelq_ovNeighbours();
// Replaces the table and returns the one it replaces.
kelqOVNeighbours kelq_ovSetNeighbours(kelqOVNeighbours table);
