// The update dialog. The installation runs as a chain: each file's download
// ends in on_ft_complete, which unpacks, checks and installs that file and
// starts the next download, so nothing waits in a nested event loop and a
// close by the frame cannot end the dialog under a running step.
#include "exchange/kelq_ov_update.h"

#include "app/kelq_ov_transfer.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_system.h"
#include "base/kel_zlib.h"
#include "datafiles/ov_update.h"
#include "exchange/kelq_ov_file_transfer.h"
#include "exchange/kelq_ov_transfer_url.h"
#include "exchange/ov_update_check.h"
#include "exchange/ov_update_cleanup.h"
#include "exchange/ov_update_install.h"
#include "exchange/ov_update_rules.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_edit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The result's two signs, drawn here so that no image file is needed.
QPixmap resultIcon(bool error)
{
    // An 80 by 80 transparent square holding a circle of diameter 72, inset by 4 on every side.
    QPixmap pm(80, 80);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Red for an error, green for success.
    p.setBrush(error ? QColor(0xc6, 0x28, 0x28) : QColor(0x2e, 0x7d, 0x32));
    p.drawEllipse(QRectF(4, 4, 72, 72));
    QPen pen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An error gets a cross of two diagonals, a success a tick of two strokes.
    if (error) {
        p.drawLine(QPointF(27, 27), QPointF(53, 53));
        p.drawLine(QPointF(53, 27), QPointF(27, 53));
    } else {
        QPainterPath tick;
        tick.moveTo(22, 41);
        tick.lineTo(35, 54);
        tick.lineTo(58, 28);
        p.drawPath(tick);
    }
    return pm;
}

// How far the separator moves up, in designed units, from its place at 330 (see updateLayout): the
// result at 90, the index download at 270, the found updates at 230, every other state at 330.
int stateOffset(int status)
{
    switch (status) {
    case kelqOVUpdate::StatusDownloadIndex:
        return -60;
    case kelqOVUpdate::StatusResult:
        return -240;
    case kelqOVUpdate::StatusUpdatesFound:
    case kelqOVUpdate::StatusUpdaterNeeded:
        return -100;
    default:
        return 0;
    }
}

// Null becomes absent here, and absent becomes null again in cstr, for the transfer's proxy
// arguments.
std::optional<std::string> opt(const char *s)
{
    return s ? std::optional<std::string>(s) : std::nullopt;
}

const char *cstr(const std::optional<std::string> &s)
{
    return s ? s->c_str() : nullptr;
}

// FNAME as the user reads it: without the ".gz" it travels with.
std::string shownName(const ov_xml_update_file &e)
{
    // An absent FNAME shows as empty; only ".gz" and ".GZ" are taken off, so "prog.bin.gz" shows
    // as "prog.bin".
    std::string f = e.FNAME.value_or("");
    if (f.size() >= 3 && (f.compare(f.size() - 3, 3, ".gz") == 0 || f.compare(f.size() - 3, 3, ".GZ") == 0))
        f.resize(f.size() - 3);
    return f;
}

int sizeKb(const ov_xml_update_file &e)
{
    // Only 1 to 15 decimal digits count; anything else is 0. Fifteen digits stay below the range
    // of long long, so stoll cannot throw here.
    if (!e.SIZE || e.SIZE->empty() || e.SIZE->size() > 15 || e.SIZE->find_first_not_of("0123456789") != e.SIZE->npos)
        return 0;
    // Whole kilobytes, capped at 2^30 so the int holds it: "5000" gives 4.
    return static_cast<int>(std::min<long long>(std::stoll(*e.SIZE) / 1024, 1 << 30));
}

// A status line (a request's URL, a long file name) shortened in its middle
// to the label's width; the whole text stays in the tool tip.
void setLine(QLabel *label, const QString &text)
{
    label->setToolTip(text);
    // The width is the label's current one, so a line set before updateLayout has placed the label
    // is shortened to its old width.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
}

} // namespace

kelqOVUpdate::kelqOVUpdate(bool documents, QWidget *parent)
    : kelQDialog(parent, "kelqOVUpdate", true), documentsMode_(documents)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Aktualisierung");
    // The dialog's own reason stack; when it cannot be made, ok_ ends false below.
    st_ = kel_err_new();

    text_ = new kelQTextEdit(this, "text");
    text_->setReadOnly(true);
    result_ = new kelQLabel(this, "result");
    result_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result_->setWordWrap(true);
    details_ = new kelQPushButton("&Details", this, "details");
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("overall"));
    icon_ = new kelQLabel(this, "icon");
    // The result's sign stands in the middle of its place, whatever its size.
    icon_->setAlignment(Qt::AlignCenter);
    indexLabel_ = new kelQLabel(this, "indexStatus");
    fileBar_ = new QProgressBar(this);
    fileBar_->setObjectName(QStringLiteral("file"));
    fileBar_->setRange(0, 100);
    fileLabel_ = new kelQLabel(this, "fileStep");
    fileStatus_ = new kelQLabel(this, "fileStatus");
    docsBox_ = new kelQCheckBox("&Ovanta Dokumente anzeigen", this, "docs");
    line_ = new QFrame(this);
    line_->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Every button has its letter: the dialog also comes up unasked, under
    // the box guard, and there only a letter with Alt or a click answers.
    // The function keys stay beside the letters, whatever the text says.
    cancel_ = new kelQPushButton("&Abbrechen", this, "cancel");
    complete_ = new kelQPushButton("&Schließen", this, "complete");
    // F12 cancels and F4 completes besides the Alt letters.
    cancel_->setAccelKey(Qt::Key_F12);
    complete_->setAccelKey(Qt::Key_F4);

    connect(complete_, &QPushButton::clicked, this, &kelqOVUpdate::on_complete);
    connect(cancel_, &QPushButton::clicked, this, &kelqOVUpdate::on_cancel);
    connect(details_, &QPushButton::clicked, this, &kelqOVUpdate::on_pb_result);
    // A finished index download is taken on through this signal, which on_ft_complete emits.
    connect(this, &kelqOVUpdate::I_downloadIndexComplete, this, &kelqOVUpdate::on_download_index_complete);

    updateLayout();
    ok_ = st_ != nullptr;
}

kelqOVUpdate::~kelqOVUpdate()
{
    // Deleting a transfer waits until its request has ended.
    delete ftIndex2_;
    // Both transfers may be null here; deleting null does nothing.
    delete ft_;
    kel_err_free(st_);
}

void kelqOVUpdate::setParams(bool silent, const char *url, int timeoutMs, const char *proxyHost, int proxyPort,
                             const char *proxyUser, const char *proxyPassword, const char *programHome,
                             const char *dataHome)
{
    // Null strings become empty and null proxy values absent, so every later use can skip the null
    // test.
    silent_ = silent;
    url_ = url ? url : "";
    timeoutMs_ = timeoutMs;
    proxyHost_ = opt(proxyHost);
    proxyPort_ = proxyPort;
    proxyUser_ = opt(proxyUser);
    proxyPassword_ = opt(proxyPassword);
    programHome_ = programHome ? programHome : "";
    dataHome_ = dataHome ? dataHome : "";
}

int kelqOVUpdate::start()
{
    // Without a URL nothing starts; the reason is pushed and 1 returned, and the state stays as it
    // was.
    if (url_.empty()) {
        kel_err_push(st_, -1, "%s: upd_url not set", KEL_LOC_FN("kelqOVUpdate::start"));
        return 1;
    }
    // Every start clears the reasons, the index and the flags of a run before, so Details shows
    // only this run.
    resetState();
    text_->setHtml(QStringLiteral("Es wird geprüft, ob eine Aktualisierung notwendig ist ..."));
    startDownloadIndex();
    return 0;
}

void kelqOVUpdate::resetState()
{
    kel_err_clear(st_);
    index_.reset();
    needsUpdater_ = false;
    documents_ = false;
    status_ = StatusStart;
    updateLayout();
}

kelqDizoFileTransfer *kelqOVUpdate::newTransfer(const std::string &url, const std::string &target)
{
    // StrictMode refuses a URL with bad escapes; null is returned for any URL a request may not go
    // to, which callers tell apart from a transfer that failed to build (isOk).
    const QUrl u = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!kelq_ovTransferUrlOk(u))
        return nullptr;
    // The transfer pushes its reasons onto the dialog's stack st_, which Details then shows.
    return new kelqDizoFileTransfer(st_, u, target.c_str(), kelqDizoFileTransfer::FtModeGet, timeoutMs_, nullptr,
                                    cstr(proxyHost_), proxyPort_, cstr(proxyUser_), cstr(proxyPassword_),
                                    cstr(caFile_));
}

void kelqOVUpdate::startDownloadIndex()
{
    fnameTmpIndex_ = kel_dd_path(dataHome_, KEL_DD_TMP) + "/.index.xml";
    const std::string url = url_ + "/.index.xml";
    // The URL is checked before the state changes, so a bad one goes straight to the result.
    if (!kelq_ovTransferUrlOk(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode))) {
        fnameTmpIndex_.clear();
        showResult(true, "Ungültige URL: '%s'.", url.c_str());
        return;
    }
    status_ = StatusDownloadIndex;
    updateLayout();
    // Six steps: each status message of the index download moves the bar one step, never beyond 6.
    bar_->setRange(0, 6);
    bar_->setValue(0);
    indexLabel_->clear();
    kelqDizoFileTransfer *t = newTransfer(url, fnameTmpIndex_);
    // A URL refused by newTransfer (null) and a transfer that failed to build are told alike;
    // deleting null does nothing.
    if (!t || !t->isOk()) {
        kel_err_push(st_, -1, "%s: kelqfibuFileTransfer constructor fails",
                     KEL_LOC_FN("kelqOVUpdate::startDownloadIndex"));
        delete t;
        fnameTmpIndex_.clear();
        showResult(true, "Fehler beim Laden der Aktualisierungsdatei.");
        return;
    }
    // Kept before start, so on_ft_complete can recognise its sender.
    ftIndex2_ = t;
    connect(t, &kelqDizoFileTransfer::ft_status_changed, this, &kelqOVUpdate::on_ft_status_changed);
    connect(t, &kelqDizoFileTransfer::ft_complete, this, &kelqOVUpdate::on_ft_complete);
    t->start();
}

void kelqOVUpdate::on_ft_status_changed(const QString &text)
{
    // Once a reason is on the stack, later status messages are no longer shown, leaving the line
    // as it was when things went wrong.
    if (st_->n != 0)
        return;
    if (status_ == StatusDownloadIndex) {
        setLine(indexLabel_, kelq_ovTransferStatusSaid(text));
        bar_->setValue(std::min(bar_->maximum(), bar_->value() + 1));
    } else if (status_ == StatusUpdating) {
        setLine(fileStatus_, kelq_ovTransferStatusSaid(text));
    }
}

void kelqOVUpdate::on_ft_complete(bool error)
{
    // Only the current index transfer's end counts in this state; an end from any other sender
    // falls through to the test below.
    if (status_ == StatusDownloadIndex && sender() == ftIndex2_) {
        if (error) {
            kel_err_push(st_, -1, "%s: %s", KEL_LOC_FN("kelqOVUpdate::on_ft_complete"),
                         ftIndex2_->errorText().value_or("request failed").c_str());
            // The cause is read off the transfer before it goes; deleteLater, since this runs
            // inside that transfer's own signal.
            const int outcome = kelq_ovFailureOutcome(ftIndex2_->brokeOff(), ftIndex2_->notReached());
            ftIndex2_->deleteLater();
            ftIndex2_ = nullptr;
            // A partly written index is removed, so nothing reads it later.
            std::remove(fnameTmpIndex_.c_str());
            fnameTmpIndex_.clear();
            showResult(true, "Fehler beim Download der Aktualisierungsdatei: %s.", kelq_ovCause(outcome).c_str());
            return;
        }
        // A page of the server's failure is no index, whatever it holds.
        const int status = ftIndex2_->httpStatus();
        // Status 0 means none came and passes; anything outside 200 to 299, say 404, is taken as
        // the data centre refusing.
        if (status != 0 && (status < 200 || status > 299)) {
            kel_err_push(st_, -1, "%s: HTTP status %d", KEL_LOC_FN("kelqOVUpdate::on_ft_complete"), status);
            ftIndex2_->deleteLater();
            ftIndex2_ = nullptr;
            std::remove(fnameTmpIndex_.c_str());
            fnameTmpIndex_.clear();
            showResult(true, "Fehler beim Download der Aktualisierungsdatei: %s.",
                       kelq_ovCause(KELQ_OV_TRANSFER_REFUSED).c_str());
            return;
        }
        emit I_downloadIndexComplete();
        return;
    }
    if (status_ == StatusUpdating && ft_ && sender() == ft_) {
        // A cancel recorded by on_cancel stays a cancel, whatever the transfer reports.
        if (ftStatus_ != UpdFtCanceled)
            ftStatus_ = error ? UpdFtError : UpdFtOk;
        // The user's own cancel is no fault to detail.
        if (error && ftStatus_ != UpdFtCanceled) {
            kel_err_push(st_, -1, "%s: %s", KEL_LOC_FN("kelqOVUpdate::on_ft_complete"),
                         ft_->errorText().value_or("request failed").c_str());
            // The cause is kept for installDownloaded, which tells it in the result.
            ftCause_ = kelq_ovCause(kelq_ovFailureOutcome(ft_->brokeOff(), ft_->notReached()));
        }
        // A page of the server's failure is not the file, whatever it holds.
        const int status = ft_->httpStatus();
        // Only a download that otherwise succeeded is turned into an error by its HTTP status;
        // status 0 passes, as for the index.
        if (ftStatus_ == UpdFtOk && status != 0 && (status < 200 || status > 299)) {
            kel_err_push(st_, -1, "%s: HTTP status %d", KEL_LOC_FN("kelqOVUpdate::on_ft_complete"), status);
            ftStatus_ = UpdFtError;
            ftCause_ = kelq_ovCause(KELQ_OV_TRANSFER_REFUSED);
        }
        // The chain goes on in every case: installDownloaded reports an error or a cancel, or
        // installs the file and starts the next.
        installDownloaded();
    }
}

void kelqOVUpdate::on_download_index_complete()
{
    const std::string locText = KEL_LOC_FN("kelqOVUpdate::on_download_index_complete");
    const char *loc = locText.c_str();
    // Reached only in the index download state with a kept file name and transfer; otherwise two
    // reasons are pushed and the dialog stays as it is.
    if (status_ != StatusDownloadIndex || fnameTmpIndex_.empty() || !ftIndex2_) {
        kel_err_push(st_, -1, "%s: unrecoverable Error - abort", loc);
        kel_err_push(st_, -1, "%s: Assertion failed: %s", loc, "status == StatusDownloadIndex");
        return;
    }
    // Called inside the transfer's own completion signal.
    ftIndex2_->deleteLater();
    ftIndex2_ = nullptr;

    // What went wrong: the index the data centre sent, or a file here.
    std::string cause;
    // An index that cannot be read comes back empty.
    index_ = ov_xml_update_read(fnameTmpIndex_, st_);
    if (!index_) {
        kel_err_push(st_, -1, "%s: kel_xml2_parse() fails", loc);
        cause = kelq_ovCause(KELQ_OV_TRANSFER_REFUSED);
    } else if (const int marked = ov_updateMark(*index_, programHome_, dataHome_, st_)) {
        cause = marked == 2 ? std::string("Eine Datei von Ovanta kann nicht gelesen werden")
                            : kelq_ovCause(KELQ_OV_TRANSFER_REFUSED);
    }
    // With any cause the index is dropped, so nothing can later install from it.
    if (!cause.empty()) {
        index_.reset();
        showResult(true, "Fehler beim Prüfen der Aktualisierung: %s.", cause.c_str());
    } else if (!ov_updateHasUpdates(*index_)) {
        showResult(false, "Es liegen keine Aktualisierungen vor. Sie verwenden die aktuelle Version von Ovanta.");
    } else {
        const ovUpdateSummary s = ov_updateSummary(*index_);
        documents_ = s.documents;
        // The summary decides whether this dialog installs the files or a separate updater is
        // needed; both wait for the start button.
        status_ = s.installHere ? StatusUpdatesFound : StatusUpdaterNeeded;
        text_->setHtml(QString::fromStdString(s.html));
        updateLayout();
        // A silent check tells its caller that updates were found, which is left to show the
        // dialog.
        if (silent_)
            emit updatesFound();
    }
    // The temporary index goes on every path past the first test, the failed ones included.
    std::remove(fnameTmpIndex_.c_str());
    fnameTmpIndex_.clear();
}

void kelqOVUpdate::startUpdate()
{
    status_ = StatusUpdating;
    updater_ = ov_updateNeedsUpdater(*index_);
    std::string html = "<qt><p>Die Aktualisierungen werden geladen und installiert.</p>";
    if (updater_)
        html += "<p>Für die Installation einiger Dateien wird später ein spezielles Aktualisierungsprogramm "
                "gestartet.</p>";
    html += "</qt>";
    text_->setHtml(QString::fromStdString(html));
    // The overall bar counts kilobytes of the index's data, at least 1 so the range is never
    // empty, at most 2^30: 3,145,728 bytes give a range of 0 to 3072.
    bar_->setRange(0, std::max<long long>(1, std::min<long long>(ov_updateDataBytes(*index_) / 1024, 1 << 30)));
    bar_->setValue(0);
    indexLabel_->setText(QStringLiteral("Gesamt"));
    fileLabel_->clear();
    fileStatus_->clear();
    fileBar_->setValue(0);
    updateLayout();
    // item_ is the chain's cursor into FILE_LIST, kept across each download.
    item_ = 0;
    // Every name this installation makes is recorded before the first one
    // is made, after what an earlier one left is finished: the next start
    // removes those names and nothing else.
    const std::string locText = KEL_LOC_FN("kelqOVUpdate::startUpdate");
    install_ = std::make_unique<ovUpdateInstall>(programHome_, dataHome_, false);
    // Planning starts only when the cleanup of both homes returned 0; each marked entry installed
    // here with a local path is planned, and the first failure stops it.
    bool planned = ov_updateCleanupHomes(true, programHome_, dataHome_, st_) == 0;
    for (size_t i = 0; planned && i < index_->FILE_LIST.size(); ++i) {
        const ov_xml_update_file &e = *index_->FILE_LIST[i];
        if (e.mark && ov_updateInstallsHere(e) && e.local_path)
            planned = install_->plan(e, st_) == 0;
    }
    // begin, which records the plan, is reached only when planning succeeded.
    if (!planned || install_->begin(st_)) {
        kel_err_push(st_, -1, "%s: the installation cannot be recorded", locText.c_str());
        showResult(true, "Fehler beim Installieren der Aktualisierung.");
        return;
    }
    installNext();
}

void kelqOVUpdate::installNext()
{
    const std::string locText = KEL_LOC_FN("kelqOVUpdate::startUpdate");
    const char *loc = locText.c_str();
    // The same three tests as planning, so every entry reaching install_ below was planned.
    for (; item_ < index_->FILE_LIST.size(); ++item_) {
        const ov_xml_update_file &e = *index_->FILE_LIST[item_];
        if (!e.mark || !ov_updateInstallsHere(e) || !e.local_path)
            continue;
        const std::string &local = *e.local_path;
        // A removal needs no download: it is done at once, its size counts on the bar and the loop
        // goes on.
        if (e.FL_DEL) {
            if (install_->remove(e, st_)) {
                kel_err_push(st_, -1, "%s: %s; rename() fails", loc, local.c_str());
                showResult(true, "Fehler beim Löschen.");
                return;
            }
            bar_->setValue(std::min(bar_->maximum(), bar_->value() + sizeKb(e)));
            continue;
        }
        const std::optional<std::string> name = ov_updateDisplayName(local);
        // Without a display name, "Datei" stands in front: "Datei (prog.bin)".
        const std::string shown = (name ? *name : std::string("Datei")) + " (" + shownName(e) + ")";
        setLine(fileLabel_, QString::fromStdString("Lade: " + shown));

        // The directories on the way, one level at a time, with the modes of
        // their home.
        if (install_->makeDirs(e, st_)) {
            showResult(true, "Fehler beim Installieren der Aktualisierung.");
            return;
        }

        // The download goes to the first of the entry's download names; more than one means a
        // packed file to unpack (see installDownloaded).
        const std::string target = install_->fileOf(e)->downloads.front();
        // FNAME is encoded before it joins the URL.
        const std::string url = url_ + "/" + ov_updateUrlEncode(*e.FNAME);
        ftStatus_ = UpdFtRunning;
        // The cause of an earlier file must not be told for this one.
        ftCause_.clear();
        ft_ = newTransfer(url, target);
        // A null transfer means the URL built from the index may not be used, so the index is
        // blamed; there is nothing to drop.
        if (!ft_) {
            // The place of the file comes from the data centre's index.
            kel_err_push(st_, -1, "%s: %s; invalid url", loc, url.c_str());
            showResult(true, "Fehler beim Laden der Aktualisierungen: %s.",
                       kelq_ovCause(KELQ_OV_TRANSFER_REFUSED).c_str());
            return;
        }
        if (!ft_->isOk()) {
            kel_err_push(st_, -1, "%s: kelqDizoFileTransfer constructor fails", loc);
            // The transfer that failed to build is disconnected and deleted later.
            dropTransfer();
            showResult(true, "Fehler beim Laden der Aktualisierungen.");
            return;
        }
        connect(ft_, &kelqDizoFileTransfer::ft_status_changed, this, &kelqOVUpdate::on_ft_status_changed);
        connect(ft_, &kelqDizoFileTransfer::ft_complete, this, &kelqOVUpdate::on_ft_complete);
        connect(ft_, &kelqDizoFileTransfer::ft_read_transfer_progress, this,
                &kelqOVUpdate::on_ft_read_transfer_progress);
        ft_->start();
        // item_ is left at this entry for installDownloaded to use.
        return; // on_ft_complete goes on
    }
    // Reached past the last entry, also when no entry qualified at all.
    finishUpdate();
}

void kelqOVUpdate::installDownloaded()
{
    const std::string locText = KEL_LOC_FN("kelqOVUpdate::startUpdate");
    const char *loc = locText.c_str();
    // The finished transfer is disconnected first, so no late signal of it comes back into
    // on_ft_complete.
    dropTransfer();
    fileBar_->setValue(0);
    fileStatus_->clear();
    // item_ still points at the entry just downloaded.
    const ov_xml_update_file &e = *index_->FILE_LIST[item_];
    const std::string &local = *e.local_path;
    const std::vector<std::string> &downloads = install_->fileOf(e)->downloads;
    // A failed or cancelled download ends the whole update; settleFailedInstall in showResult and
    // showCancelled then clears what this installation made.
    if (ftStatus_ == UpdFtError || ftStatus_ == UpdFtCanceled) {
        // Nothing of an unfinished download stays behind.
        install_->dropDownloads(e, st_);
        if (ftStatus_ == UpdFtError && !ftCause_.empty())
            showResult(true, "Fehler beim Laden der Aktualisierungen: %s.", ftCause_.c_str());
        else if (ftStatus_ == UpdFtError)
            showResult(true, "Fehler beim Laden der Aktualisierungen.");
        else
            showCancelled("Aktualisierung abgebrochen.");
        return;
    }
    const std::optional<std::string> name = ov_updateDisplayName(local);
    const std::string shown = (name ? *name : std::string("Datei")) + " (" + shownName(e) + ")";
    // The last download name holds the file to check and install: the download itself, or what is
    // unpacked from it.
    const std::string &fresh = downloads.back();
    // Only a packed download has a second name, the one unpacked into.
    if (downloads.size() > 1) {
        setLine(fileLabel_, QString::fromStdString("Auspacken: " + shown));
        if (install_->unpack(e, st_)) {
            kel_err_push(st_, -1, "%s: kel_zlib_unzip() fails", loc);
            install_->dropDownloads(e, st_);
            showResult(true, "Fehler beim Auspacken der Aktualisierung.");
            return;
        }
    }
    // Only what the index promised is installed: a cut or altered download
    // goes, the installed file stays.
    if (ov_updateVerify(fresh, e.SIZE, e.MD5, st_)) {
        install_->dropDownloads(e, st_);
        showResult(true, "Fehler beim Laden der Aktualisierungen: Die Größe oder Prüfsumme der heruntergeladenen "
                         "Datei stimmt nicht.");
        return;
    }

    // The old file stays in place until the new one, synced, replaces it in
    // one rename; its ".dlbk" is a second name for it made before. At every
    // moment the old or the new file is there, whenever the program ends.
    setLine(fileLabel_, QString::fromStdString("Installieren: " + shown));
    if (install_->install(e, st_)) {
        kel_err_push(st_, -1, "%s: %s; %s; install() fails", loc, fresh.c_str(), local.c_str());
        // The old file never left, nor does a second name of it stay.
        install_->dropDownloads(e, st_);
        showResult(true, "Fehler beim Installieren der Aktualisierung.");
        return;
    }
    // The file's kilobytes move the overall bar, never beyond its maximum.
    bar_->setValue(std::min(bar_->maximum(), bar_->value() + sizeKb(e)));
    ++item_;
    // installNext starts the next download or finishes; this call returns once it has.
    installNext();
}

void kelqOVUpdate::finishUpdate()
{
    // Every file is in place: the next start drops the backups and has
    // nothing to tell. Should the records not take it, that start finds
    // every file as the update brings it and says nothing either.
    kel_el_estack *scratch = kel_err_new();
    install_->commit(scratch);
    kel_err_free(scratch);
    install_.reset();
    // When an updater is still needed, the start button then sets needsUpdater_ and accepts
    // (on_complete).
    if (updater_) {
        status_ = StatusUpdaterNeeded;
        text_->setHtml(QStringLiteral(
            "<qt><p>Für die Installation einiger Dateien muss Ovanta verlassen werden und ein spezielles "
            "Aktualisierungsprogramm gestartet werden.</p><p>Durch Drücken der Start-Taste wird Ovanta beendet und "
            "das Aktualisierungsprogramm gestartet.</p></qt>"));
        updateLayout();
        return;
    }
    showResult(false, "Die Aktualisierung wurde erfolgreich durchgeführt.");
}

void kelqOVUpdate::dropTransfer()
{
    if (ft_) {
        // Disconnecting before deleteLater keeps any signal still queued from reaching this
        // dialog.
        ft_->disconnect(this);
        ft_->deleteLater();
        ft_ = nullptr;
    }
}

void kelqOVUpdate::on_ft_read_transfer_progress(int done, int total)
{
    // A percentage through double, so done * 100 cannot overflow int: 512 of 2048 gives 25; a
    // total of 0 or less gives 0.
    fileBar_->setValue(total > 0 ? static_cast<int>(static_cast<double>(done) / total * 100) : 0);
}

void kelqOVUpdate::on_complete()
{
    // The complete button's meaning follows the state: close, start the update, or accept with the
    // updater asked for.
    switch (status_) {
    case StatusResult:
        accept();
        break;
    case StatusUpdatesFound:
        startUpdate();
        break;
    case StatusUpdaterNeeded:
        needsUpdater_ = true;
        accept();
        break;
    default:
        break;
    }
}

void kelqOVUpdate::on_cancel()
{
    // Any cancel drops the documents offer, so the box is not shown after it.
    documents_ = false;
    switch (status_) {
    case StatusDownloadIndex:
        // The request ends at once; deleting waits only for that.
        if (ftIndex2_)
            ftIndex2_->cancel();
        // Deleted at once, not later; the destructor of the transfer waits for the cancelled
        // request.
        delete ftIndex2_;
        ftIndex2_ = nullptr;
        std::remove(fnameTmpIndex_.c_str());
        fnameTmpIndex_.clear();
        showCancelled("Die Aktualisierung wurde abgebrochen.");
        break;
    case StatusUpdatesFound:
    case StatusUpdaterNeeded:
        showCancelled("Die Aktualisierung wurde abgebrochen.");
        break;
    case StatusUpdating:
        // The request ends at once; its end reports the cancel.
        ftStatus_ = UpdFtCanceled;
        // A second cancel cannot come while the first is reported.
        cancel_->setEnabled(false);
        if (ft_)
            ft_->cancel();
        break;
    default:
        break;
    }
}

void kelqOVUpdate::on_pb_result()
{
    // Details does nothing while there are no reasons.
    if (st_->n == 0)
        return;
    // The message gets a copy, freed after, so st_ keeps its reasons.
    kel_el_estack *copy = kel_err_copy(st_);
    kelq_errMessageCb(result_->text().toUtf8().constData(), copy);
    kel_err_free(copy);
}

void kelqOVUpdate::settleFailedInstall()
{
    // Only an update under way with its record still held is cleared up here.
    if (status_ != StatusUpdating || !install_)
        return;
    // The record is dropped first, then the homes are cleaned; its reasons go to a scratch stack
    // and are not shown.
    install_.reset();
    // Left for the next start, which tells it, when this cannot be done now.
    kel_el_estack *scratch = kel_err_new();
    ov_updateCleanupHomes(true, programHome_, dataHome_, scratch);
    kel_err_free(scratch);
}

void kelqOVUpdate::showResult(bool error, const char *fmt, ...)
{
    // Every result, the errors and the success alike, first clears up an update still under way.
    settleFailedInstall();
    va_list ap;
    va_start(ap, fmt);
    char buf[32768];
    // Longer text is cut to the 32768-byte buffer.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    status_ = StatusResult;
    result_->setText(QString::fromUtf8(buf));
    icon_->setPixmap(resultIcon(error));
    updateLayout();
    // A silent run tells only errors; a success ends quietly.
    if (silent_ && error)
        emit this->error();
}

void kelqOVUpdate::showCancelled(const char *text)
{
    settleFailedInstall();
    status_ = StatusResult;
    result_->setText(QString::fromUtf8(text));
    // A cancel gets the information sign, not the error sign, and never the error signal.
    icon_->setPixmap(kelq_infoPixmap());
    updateLayout();
}

void kelqOVUpdate::keyPressEvent(QKeyEvent *e)
{
    // Only Escape without modifiers is handled here; every other key goes to the base dialog.
    if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier) {
        kelQDialog::keyPressEvent(e);
        return;
    }
    if (busy()) {
        // While busy, Escape acts as the cancel button, but only while that is enabled, so not
        // again after a cancel during the update.
        if (cancel_->isEnabled())
            on_cancel();
    } else {
        close();
    }
    e->accept();
}

void kelqOVUpdate::closeEvent(QCloseEvent *e)
{
    // A download or its check is under way: the chain must end by itself.
    if (status_ == StatusDownloadIndex || status_ == StatusUpdating) {
        // This also holds back the close that Escape asks for outside busy, and a close by the
        // frame.
        e->ignore();
        return;
    }
    kelQDialog::closeEvent(e);
}

void kelqOVUpdate::updateLayout()
{
    // Every state starts from nothing shown and both buttons off; the switch below shows and
    // enables what that state uses.
    for (QWidget *w : {static_cast<QWidget *>(text_), static_cast<QWidget *>(result_),
                       static_cast<QWidget *>(details_), static_cast<QWidget *>(bar_), static_cast<QWidget *>(icon_),
                       static_cast<QWidget *>(indexLabel_), static_cast<QWidget *>(fileBar_),
                       static_cast<QWidget *>(fileLabel_), static_cast<QWidget *>(fileStatus_),
                       static_cast<QWidget *>(docsBox_)})
        w->hide();
    cancel_->setEnabled(false);
    complete_->setEnabled(false);
    complete_->setText(QStringLiteral("&Schließen"));
    // What the dialog asks changes with its state: the box guard's line
    // about the former goes, and the new one is judged as a box come up now.
    kelq_boxChanged(*this);
    switch (status_) {
    case 0:
    case StatusStart:
        text_->show();
        break;
    case StatusDownloadIndex:
        text_->show();
        bar_->show();
        indexLabel_->show();
        cancel_->setEnabled(true);
        break;
    case StatusResult:
        icon_->show();
        result_->show();
        // Details when there are reasons, else the documents box, checked, when documents came;
        // never both.
        if (st_->n != 0) {
            details_->show();
        } else if (documents_) {
            docsBox_->setChecked(true);
            docsBox_->show();
        }
        complete_->setEnabled(true);
        complete_->setFocus();
        break;
    case StatusUpdatesFound:
    case StatusUpdaterNeeded:
        text_->show();
        cancel_->setEnabled(true);
        complete_->setText(QStringLiteral("Aktualisierung &starten"));
        complete_->setEnabled(true);
        complete_->setFocus();
        break;
    case StatusUpdating:
        text_->show();
        bar_->show();
        fileBar_->show();
        indexLabel_->show();
        fileLabel_->show();
        fileStatus_->show();
        cancel_->setEnabled(true);
        break;
    default:
        break;
    }

    // The designed places, scaled to the font; a text that needs more room
    // pushes what stands below it down, and the separator and the buttons
    // follow the lowest widget shown.
    const int off = stateOffset(status_);
    const int width = kelq_fitX(this, 400);
    int bottom = 0;
    // put skips a hidden widget, lets the height grow to what the widget needs, keeps the top at
    // or below minTop and raises bottom to the lowest edge placed.
    auto put = [&](QWidget *w, int x, int y, int wd, int h, int minTop) {
        if (w->isHidden())
            return;
        QRect r = kelq_fitRect(w, QRect(x, y, wd, h));
        const QSize need = kelq_fitNeed(w);
        if (need.isValid())
            r.setHeight(std::max(r.height(), need.height()));
        r.moveTop(std::max(r.top(), minTop));
        w->setGeometry(r);
        bottom = std::max(bottom, r.bottom());
    };
    // The text view grows to its content but never shrinks below its designed 210.
    if (!text_->isHidden()) {
        text_->setGeometry(kelq_fitRect(text_, QRect(10, 10, 380, 210)));
        const QSize need = kelq_fitTextViewNeed(text_, text_->width(), 24);
        text_->resize(text_->width(), std::max(text_->height(), need.height()));
        bottom = text_->geometry().bottom();
    }
    put(icon_, 10, 10, 80, 80, 0);
    if (!result_->isHidden()) {
        QRect r = kelq_fitRect(result_, QRect(100, 10, 290, 30));
        r.setHeight(std::max(r.height(), result_->heightForWidth(r.width())));
        result_->setGeometry(r);
        // The details button and documents box move under a result text that wraps beyond its 30
        // designed units.
        const int below = r.bottom() + kelq_fitY(this, 5) + 1;
        bottom = std::max(bottom, r.bottom());
        put(details_, 100, 45, 60, 20, below);
        put(docsBox_, 100, 45, 290, 20, below);
    }
    // The bars and labels of the download states are pushed below the text view when it has grown.
    put(bar_, 10, 230, 380, 20, bottom + 1);
    put(indexLabel_, 10, 250, 380, 15, bottom + 1);
    put(fileBar_, 10, 256, 380, 20, bottom + 1);
    put(fileLabel_, 10, 285, 380, 15, bottom + 1);
    put(fileStatus_, 10, 300, 380, 15, bottom + 1);

    // The separator stands at the designed 330 plus the state's offset, or just below the lowest
    // widget when that is lower: 90 for a result with a short text.
    const int lineY = std::max(kelq_fitY(this, 330 + off), bottom + 1);
    line_->setGeometry(kelq_fitX(this, 2), lineY, width - kelq_fitX(this, 4), 4);
    kelq_fitGrow(cancel_);
    kelq_fitGrow(complete_);
    // Each button is at least its designed size (80 by 25, 120 by 25, scaled) or what its text
    // needs.
    const QSize cs(std::max(kelq_fitX(this, 80), kelq_fitNeed(cancel_).width()),
                   std::max(kelq_fitY(this, 25), kelq_fitNeed(cancel_).height()));
    const QSize ss(std::max(kelq_fitX(this, 120), kelq_fitNeed(complete_).width()),
                   std::max(kelq_fitY(this, 25), kelq_fitNeed(complete_).height()));
    const int buttonY = lineY + kelq_fitY(this, 15);
    const int right = width - kelq_fitX(this, 10);
    complete_->setGeometry(right - ss.width(), buttonY, ss.width(), ss.height());
    // Right-aligned: complete at the right edge less 10, cancel 10 to its left.
    cancel_->setGeometry(right - ss.width() - kelq_fitX(this, 10) - cs.width(), buttonY, cs.width(), cs.height());
    // The dialog's size is fixed to its content, so it changes with each state.
    setFixedSize(width, buttonY + std::max(cs.height(), ss.height()) + kelq_fitY(this, 10));
}

int kelqOVUpdate::cleanup(bool documents, const char *dir, kel_el_estack *st)
{
    // A null directory becomes empty, and it is cleaned up as the program's home.
    return ov_updateCleanup(documents, dir ? dir : "", ovUpdateHome::program, st);
}

int kelqOVUpdate::cleanupHomes(bool documents, const char *programHome, const char *dataHome, kel_el_estack *st)
{
    // Null homes become empty before both are cleaned.
    return ov_updateCleanupHomes(documents, programHome ? programHome : "", dataHome ? dataHome : "", st);
}
