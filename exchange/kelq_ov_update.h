// The online update dialog "Aktualisierung": fetches the update directory's
// index, compares it with the installed files, shows what is new, downloads,
// checks and installs the data files and the updater itself, and leaves the
// program's own files to the external updater. Silent (hidden until it has
// found something or failed) or interactive. The installation is a sequence
// driven by the transfers' signals, never a nested event loop. Not the
// start of the updater nor the decision when to check (kelq_ov_update_start.h).
#pragma once

#include "base/kel_err.h"
#include "ui/kelq_dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCloseEvent;
class QKeyEvent;
class QFrame;
class QProgressBar;
class kelQCheckBox;
class kelQLabel;
class kelQPushButton;
class kelQTextEdit;
class kelqDizoFileTransfer;
class ovUpdateInstall;
struct ov_xml_update;

class kelqOVUpdate : public kelQDialog {
    Q_OBJECT
public:
    enum : int {
        StatusStart = 1,
        StatusDownloadIndex = 2,
        StatusResult = 3,
        StatusUpdatesFound = 4,
        StatusUpdating = 5,
        StatusUpdaterNeeded = 6,
    };
    enum : int { UpdFtRunning = 1, UpdFtOk = 2, UpdFtError = 3, UpdFtCanceled = 4 };

    explicit kelqOVUpdate(bool documents, QWidget *parent = nullptr);
    ~kelqOVUpdate() override;

    bool isOk() const { return ok_; }
    bool needsUpdater() const { return needsUpdater_; }
    // What the last installation put in place, each as the user reads it
    // (its display name, else its file name), in order.
    const std::vector<std::string> &installedNames() const { return installed_; }
    int status() const { return status_; }
    bool silent() const { return silent_; }
    // A check or an installation is under way.
    bool busy() const { return status_ == StatusStart || status_ == StatusDownloadIndex || status_ == StatusUpdating; }
    // Turns a silent run interactive without starting it again.
    void setSilent(bool on) { silent_ = on; }

    void setParams(bool silent, const char *url, int timeoutMs, const char *proxyHost, int proxyPort,
                   const char *proxyUser, const char *proxyPassword, const char *programHome, const char *dataHome);
    // A certificate file the server's certificate must chain to, besides the
    // system's; none by default.
    void setCaFile(std::optional<std::string> caFile) { caFile_ = std::move(caFile); }
    // 0 the check has started; 1 without a URL ("%s: upd_url not set").
    int start();

    // Removes the leftovers of earlier updates below dir (held to the
    // program directory's rules), resp. both homes (documents mode: the data
    // directory first). 0, or 1 after pushing.
    static int cleanup(bool documents, const char *dir, kel_el_estack *st);
    static int cleanupHomes(bool documents, const char *programHome, const char *dataHome, kel_el_estack *st);

    kel_el_estack *errorStack() const { return st_; }
    const ov_xml_update *index() const { return index_.get(); }
    kelQTextEdit *textView() const { return text_; }
    kelQLabel *resultLabel() const { return result_; }
    kelQLabel *iconLabel() const { return icon_; }
    kelQPushButton *detailsButton() const { return details_; }
    kelQCheckBox *docsBox() const { return docsBox_; }
    QProgressBar *overallBar() const { return bar_; }
    QProgressBar *fileBar() const { return fileBar_; }
    kelQLabel *indexLabel() const { return indexLabel_; }
    kelQLabel *fileLabel() const { return fileLabel_; }
    kelQLabel *fileStatusLabel() const { return fileStatus_; }
    QFrame *separator() const { return line_; }
    kelQPushButton *cancelButton() const { return cancel_; }
    kelQPushButton *completeButton() const { return complete_; }

signals:
    void updatesFound();
    void error();
    void I_downloadIndexComplete();

public slots:
    void on_complete();
    void on_cancel();

private slots:
    void on_ft_status_changed(const QString &text);
    void on_ft_complete(bool error);
    void on_download_index_complete();
    void on_pb_result();
    void on_ft_read_transfer_progress(int done, int total);

protected:
    void closeEvent(QCloseEvent *e) override;
    // Escape is "Abbrechen" while a request runs, else the window's close.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void startDownloadIndex();
    void startUpdate();
    // Works through the marked entries from item_ on, up to the next
    // download (which calls back) or the end.
    void installNext();
    // The downloaded entry item_: unpack, check, put into place.
    void installDownloaded();
    void finishUpdate();
    // An installation that failed or was cancelled is told by the dialog:
    // what it installed stays, and its records are settled now, so that the
    // next start does not tell it again as one that broke off.
    void settleFailedInstall();
    void showResult(bool error, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
    // The result of the user's own "Abbrechen": the information sign, no
    // error() for a silent caller.
    void showCancelled(const char *text);
    void updateLayout();
    void resetState();
    void dropTransfer();
    kelqDizoFileTransfer *newTransfer(const std::string &url, const std::string &target);

    bool ok_ = false;
    bool documentsMode_ = true;
    bool silent_ = false;
    bool needsUpdater_ = false;
    bool documents_ = false;
    bool updater_ = false; // this installation leaves files to the updater
    std::string url_, programHome_, dataHome_;
    std::optional<std::string> proxyHost_, proxyUser_, proxyPassword_, caFile_;
    std::string fnameTmpIndex_;
    int proxyPort_ = 0;
    int timeoutMs_ = 30000;
    kel_el_estack *st_ = nullptr;
    std::unique_ptr<ov_xml_update> index_;
    int status_ = 0; // no check yet
    int ftStatus_ = UpdFtOk;
    std::string ftCause_; // why the running file download failed, for its sentence
    kelqDizoFileTransfer *ftIndex2_ = nullptr;
    kelqDizoFileTransfer *ft_ = nullptr; // the running file download
    size_t item_ = 0;                    // the entry being installed
    std::vector<std::string> installed_; // what this installation put in place, as the user reads it
    std::unique_ptr<ovUpdateInstall> install_; // the recorded names of this installation

    kelQTextEdit *text_ = nullptr;
    kelQLabel *result_ = nullptr;
    kelQPushButton *details_ = nullptr;
    QProgressBar *bar_ = nullptr;
    kelQLabel *icon_ = nullptr;
    kelQLabel *indexLabel_ = nullptr;
    QProgressBar *fileBar_ = nullptr;
    kelQLabel *fileLabel_ = nullptr;
    kelQLabel *fileStatus_ = nullptr;
    kelQCheckBox *docsBox_ = nullptr;
    QFrame *line_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    kelQPushButton *complete_ = nullptr;
};
