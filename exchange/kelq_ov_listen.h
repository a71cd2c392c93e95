// The lists browser "Listen und Dokumente": the archive of evaluation lists
// as four lists that narrow each other from left to right (companies,
// periods, imports, documents), two filters, and the actions on documents:
// open, export (joined), delete, import a list pack from a file, download
// the packs waiting at the data centre. Modal, made and deleted by its
// caller. Not the filing of packs (ov_archive_file.h) nor the reading of
// the archive's entries (ov_listen_archive.h).
#pragma once

#include "exchange/kelq_ov_shell.h"
#include "ui/kelq_dialog.h"

#include <QMetaObject>

#include <string>

class QCloseEvent;
class QProgressBar;
class QTreeWidgetItem;
class kelQLabel;
class kelQCheckBox;
class kelQOVListView;
class kelQPushButton;
class kelqOV;

class kelqOVListen : public kelQDialog {
    Q_OBJECT
public:
    // Preselection: company number (0 none), period text as shown (NULL or
    // empty none), import sequence number (0 or less none).
    kelqOVListen(kelqOV *mainWindow, int fkn, const char *periodText, int seq);
    ~kelqOVListen() override;

    bool isOk() const { return ok_; }

    kelQOVListView *firmaList() const { return firma_; }
    kelQOVListView *zrList() const { return zr_; }
    kelQOVListView *seqList() const { return seq_; }
    kelQOVListView *docList() const { return docs_; }
    kelQCheckBox *lastBox() const { return last_; }
    kelQCheckBox *currFknBox() const { return currFkn_; }
    kelQPushButton *openButton() const { return open_; }
    kelQPushButton *exportButton() const { return export_; }
    kelQPushButton *deleteButton() const { return delete_; }
    kelQPushButton *importButton() const { return import_; }
    kelQPushButton *downloadButton() const { return download_; }
    kelQPushButton *closeButton() const { return close_; }
    // True from "Liste Herunterladen" until that check cycle reported;
    // meanwhile the button is off and the working sign shows.
    bool downloadPending() const { return static_cast<bool>(docsChecked_); }
    // The sign that the check runs: a moving bar and its line.
    QProgressBar *checkingBar() const { return checkingBar_; }
    kelQLabel *checkingLabel() const { return checkingLabel_; }

public slots:
    void init();

private slots:
    void complete();
    void onFKNChanged(QTreeWidgetItem *row);
    void onZRChanged(QTreeWidgetItem *row);
    void onSeqChanged(QTreeWidgetItem *row);
    void filesClicked(QTreeWidgetItem *row);
    void openDoc(QTreeWidgetItem *row);
    void openDoc();
    void deleteDocs();
    void exportDocs();
    void importFiles();
    void downloadFiles();
    void onDocsChecked(bool found);
    void onCurrFKNClicked();
    void onLastClicked();
    void onSelectAll();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Makes the rows current and selected, each the first match: the
    // company of number fkn, the period shown as zrText, the import of
    // number seq (each skipped when none).
    void selectPack(int fkn, const std::string &zrText, int seq);
    // Ends the connection to the window's document check and its quiet
    // flag, whoever ends first: the report, a new download, the browser.
    void releaseDocCheck();
    // Shows or hides the working sign, and turns "Liste Herunterladen" off
    // or on.
    void showChecking(bool on);
    // Makes row (NULL: none) the list's current and selected row and fills
    // the lists to its right for it, once.
    void setCurrent(kelQOVListView *list, QTreeWidgetItem *row);
    void applyLastFilter();
    // The buttons that need checked rows.
    void enableCheckedButtons(bool on);
    std::string currentFirma() const;
    std::string importDir() const;

    kelqOV *ov_;
    int preFkn_;
    std::string preZr_;
    int preSeq_;
    kelQOVListView *firma_ = nullptr;
    kelQOVListView *zr_ = nullptr;
    kelQOVListView *seq_ = nullptr;
    kelQOVListView *docs_ = nullptr;
    kelQCheckBox *last_ = nullptr;
    kelQCheckBox *currFkn_ = nullptr;
    kelQPushButton *open_ = nullptr;
    kelQPushButton *export_ = nullptr;
    kelQPushButton *delete_ = nullptr;
    kelQPushButton *import_ = nullptr;
    kelQPushButton *download_ = nullptr;
    kelQPushButton *close_ = nullptr;
    QProgressBar *checkingBar_ = nullptr;
    kelQLabel *checkingLabel_ = nullptr;
    QMetaObject::Connection docsChecked_;
    bool filling_ = false;
    bool ok_ = false;
};

// Shows a document: with a viewer program (not empty) that program started
// with the path as its only argument, no shell between; else the desktop's
// program for the file, and failed is told when the desktop has none
// (kelq_ovShellOpen). 0, or an errno value when nothing was started.
int kelq_ovShowDocument(const char *viewer, const std::string &path, kelqOVOpenFailedFn failed = {});

// The neighbour table's listen: makes the browser with the preselection,
// runs it and deletes it. 0, or 1 when it could not be made.
int kelq_ovListen(kelqOV &ov, int fkn, const char *periodText, int seq);
