// The transfer progress window and its two forms, upload and download.
#include "exchange/kelq_ov_file_transfer_dialog.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_time.h"
#include "exchange/ft/kel_ft_answer.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_file_transfer.h"
#include "exchange/kelq_ov_transfer_url.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#define UPLOAD_LOC KEL_LOC_FN("kelqOVFileTransferDialog::kelqOVFileTransferDialog")
#define ANSWER_LOC KEL_LOC_FN("kelqOVFileTransferDialog::on_ft_complete")

namespace {

// What the upload's answer says.
enum class Answer { ok, refused, unreadable };

// Reads the upload's answer: ok when its first line begins with "ok";
// refused (the line in *line, nullopt for an empty answer) after pushing
// the reason; unreadable after pushing why the file could not be read.
Answer judgeAnswer(const std::string &path, std::optional<std::string> *line)
{
    std::unique_ptr<FILE, int (*)(FILE *)> fp(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!fp) {
        kelq_errPush("%s: %s; %s", ANSWER_LOC, path.c_str(), kel_errno_text("fopen()").c_str());
        return Answer::unreadable;
    }
    // The first line only, however long: the rest is not ours to read.
    std::string head;
    for (int c; (c = std::fgetc(fp.get())) != EOF;) {
        head += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    const bool readError = std::ferror(fp.get()) != 0;
    if (std::fclose(fp.release()) != 0 || readError) {
        kelq_errPush("%s: %s", ANSWER_LOC, kel_errno_text(readError ? "fgetc()" : "fclose()").c_str());
        return Answer::unreadable;
    }
    *line = kel_ft_first_line(head);
    if (!*line) {
        kelq_errPush("%s: unexpected EOF", ANSWER_LOC);
        return Answer::refused;
    }
    if ((*line)->compare(0, 2, "ok") != 0) {
        **line = (*line)->substr(0, 511);
        kelq_errPush("%s: invalid response '%s'", ANSWER_LOC, (*line)->c_str());
        return Answer::refused;
    }
    return Answer::ok;
}

} // namespace

kelqOVFileTransferDialog::kelqOVFileTransferDialog(kelqOV *parent, const char *url, const char *localFile,
                                                   const char *type, const char *email, int fkn, const char *tmpDir,
                                                   long datalen, const char *proxyHost, int proxyPort,
                                                   const char *proxyUser, const char *proxyPassword)
    : kelQDialog(nullptr, "kelqOVFileTransferDialog", true)
{
    buildLayout(parent);
    url_ = QUrl(QString::fromUtf8(url ? url : ""));
    url_.setQuery(kelq_ovUploadQuery(type, email, fkn, datalen));
    if (!kelq_ovTransferUrlOk(url_)) {
        kelq_errPush("%s: invalid URL '%s'", UPLOAD_LOC, url ? url : "");
        error_ = true;
        finish(QDialog::Accepted);
        return;
    }
    const std::string response = kel_format("%s/ft_%d.tmp", tmpDir ? tmpDir : "", static_cast<int>(kel_time()));
    startTransfer(url_, localFile, response.c_str(), proxyHost, proxyPort, proxyUser, proxyPassword, true);
}

kelqOVFileTransferDialog::kelqOVFileTransferDialog(kelqOV *parent, const QUrl &url, const char *responseFile,
                                                   const char *proxyHost, int proxyPort, const char *proxyUser,
                                                   const char *proxyPassword)
    : kelQDialog(nullptr, "kelqOVFileTransferDialog", true)
{
    buildLayout(parent);
    if (!kelq_ovTransferUrlOk(url)) {
        kelq_errPush("%s: invalid URL '%s'", UPLOAD_LOC, url.toString().toUtf8().constData());
        error_ = true;
        finish(QDialog::Accepted);
        return;
    }
    startTransfer(url, nullptr, responseFile, proxyHost, proxyPort, proxyUser, proxyPassword, false);
}

kelqOVFileTransferDialog::~kelqOVFileTransferDialog()
{
    delete transfer_;
}

void kelqOVFileTransferDialog::buildLayout(kelqOV *parent)
{
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Datentransfer");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);
    box->setSizeConstraint(QLayout::SetFixedSize);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    kelq_size(bar_, 400, 22);
    bar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(6);
    barRow->addWidget(bar_);
    box->addLayout(barRow);

    status_ = new kelQLabel(this, "status");
    status_->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A fixed width: a status longer than the line is shortened to it.
    status_->setFixedWidth(kelq_fitX(status_, 400));
    status_->setMinimumHeight(kelq_fitY(status_, 25));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusRow->addWidget(status_);
    box->addLayout(statusRow);

    cancel_ = kelq_ovButton("Abbrechen", this, "cancel");
    connect(cancel_, &QPushButton::clicked, this, &kelqOVFileTransferDialog::on_cancel);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    buttonRow->addStretch();
    buttonRow->addWidget(cancel_);
    box->addLayout(buttonRow);

    if (parent) {
        const QSize hint = box->sizeHint();
        move(parent->centerPos(hint.width(), hint.height()));
    }
}

void kelqOVFileTransferDialog::startTransfer(const QUrl &url, const char *localFile, const char *responseFile,
                                             const char *proxyHost, int proxyPort, const char *proxyUser,
                                             const char *proxyPassword, bool upload)
{
    auto *t = new kelqDizoFileTransfer(kelqApp->errorStack(), url, localFile, kelqDizoFileTransfer::FtModePost,
                                       kelq_ovExchangeTiming().requestTimeoutMs, responseFile, proxyHost, proxyPort,
                                       proxyUser, proxyPassword, nullptr);
    if (!t->isOk()) {
        kelq_errPush("%s: kelqOVFileTransferDialog constructor fails", UPLOAD_LOC);
        delete t;
        error_ = true;
        finish(QDialog::Accepted);
        return;
    }
    transfer_ = t;
    if (upload)
        responseFile_ = responseFile;
    connect(t, &kelqDizoFileTransfer::ft_status_changed, this, &kelqOVFileTransferDialog::on_ft_status_changed);
    connect(t, &kelqDizoFileTransfer::ft_complete, this,
            upload ? &kelqOVFileTransferDialog::on_ft_complete : &kelqOVFileTransferDialog::on_ft_complete2);
    connect(t, &kelqDizoFileTransfer::ft_send_transfer_progress, this,
            &kelqOVFileTransferDialog::on_ft_send_transfer_progress);
    if (!upload)
        connect(t, &kelqDizoFileTransfer::ft_read_transfer_progress, this,
                &kelqOVFileTransferDialog::on_ft_read_transfer_progress);
    t->start();
}

void kelqOVFileTransferDialog::finish(int result)
{
    if (isVisible())
        done(result);
    else
        pendingResult_ = result;
}

void kelqOVFileTransferDialog::showEvent(QShowEvent *e)
{
    kelQDialog::showEvent(e);
    if (pendingResult_ < 0)
        return;
    const int result = pendingResult_;
    pendingResult_ = -1;
    QTimer::singleShot(0, this, [this, result] { done(result); });
}

void kelqOVFileTransferDialog::on_cancel()
{
    // The request ends at once, without waiting for its time-out; deleting
    // the transfer then waits only for that.
    if (transfer_)
        transfer_->cancel();
    delete transfer_;
    transfer_ = nullptr;
    if (!responseFile_.empty())
        std::remove(responseFile_.c_str());
    pendingResult_ = -1;
    reject();
}

void kelqOVFileTransferDialog::on_ft_status_changed(const QString &text)
{
    statusText_ = kelq_ovTransferStatusSaid(text);
    showStatus();
}

void kelqOVFileTransferDialog::on_ft_complete(bool error)
{
    bool ok = false;
    noteEnding(error);
    if (error) {
        if (transfer_ && transfer_->errorText())
            kelq_errPush("%s: %s", ANSWER_LOC, transfer_->errorText()->c_str());
    } else {
        bar_->setValue(100);
        Answer a = judgeAnswer(responseFile_, &answerLine_);
        // A status of failure is the server's word whatever the page says:
        // a script that broke after it wrote "ok" did not take the file.
        if (a == Answer::ok && httpStatus_ != 0 && (httpStatus_ < 200 || httpStatus_ > 299)) {
            kelq_errPush("%s: HTTP status %d", ANSWER_LOC, httpStatus_);
            a = Answer::refused;
        }
        ok = a == Answer::ok;
        refused_ = a == Answer::refused;
    }
    std::remove(responseFile_.c_str());
    error_ = !ok;
    finish(QDialog::Accepted);
}

void kelqOVFileTransferDialog::on_ft_complete2(bool error)
{
    if (error && transfer_ && transfer_->errorText())
        kelq_errPush("%s: %s", KEL_LOC_FN("kelqOVFileTransferDialog::on_ft_complete2"),
                     transfer_->errorText()->c_str());
    if (!error)
        bar_->setValue(100);
    error_ = error;
    noteEnding(error);
    finish(QDialog::Accepted);
}

void kelqOVFileTransferDialog::noteEnding(bool error)
{
    if (!transfer_)
        return;
    httpStatus_ = transfer_->httpStatus();
    if (!error)
        return;
    brokeOff_ = transfer_->brokeOff();
    notReached_ = transfer_->notReached();
    timedOut_ = transfer_->timedOut();
    answerErrno_ = transfer_->answerErrno();
    failureText_ = transfer_->failureText();
}

void kelqOVFileTransferDialog::on_ft_send_transfer_progress(int done, int total)
{
    // The request is sent long before its answer is in (a download sends
    // one byte and then waits): full only once the answer has arrived.
    if (total != 0)
        bar_->setValue(std::min(99, static_cast<int>(static_cast<double>(done) / total * 100)));
    if (total > 0 && done >= total)
        sent_ = true;
}

void kelqOVFileTransferDialog::on_ft_read_transfer_progress(int done, int total)
{
    // What has come of the answer, in bytes: a slow line shows that it
    // still moves. Full only once the whole answer is in.
    sent_ = true;
    const QLocale de(QLocale::German, QLocale::Germany);
    if (total > 0) {
        bar_->setValue(std::min(99, static_cast<int>(static_cast<double>(done) / total * 100)));
        bar_->setFormat(QStringLiteral("%1 von %2 Bytes").arg(de.toString(done), de.toString(total)));
    } else {
        bar_->setFormat(QStringLiteral("%1 Bytes").arg(de.toString(done)));
    }
}

void kelqOVFileTransferDialog::resizeEvent(QResizeEvent *e)
{
    kelQDialog::resizeEvent(e);
    showStatus();
}

void kelqOVFileTransferDialog::changeEvent(QEvent *e)
{
    kelQDialog::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        showStatus();
}

void kelqOVFileTransferDialog::showStatus()
{
    // A URL is longer than the line: the middle gives way, the whole text
    // stays in the tool tip. The label measures its text a few pixels wider
    // than the advance the elision counts: shortened again until the label
    // itself finds room.
    int room = status_->contentsRect().width() - 2 * status_->margin() - status_->fontMetrics().horizontalAdvance('x');
    for (;;) {
        status_->setText(status_->fontMetrics().elidedText(statusText_, Qt::ElideMiddle, std::max(room, 0)));
        const int over = status_->sizeHint().width() - status_->width();
        if (over <= 0 || room <= 0)
            break;
        room -= over;
    }
    status_->setToolTip(statusText_);
}
