// The document exchange of the main window. The state the window shares
// with the start-up and the lists browser is kelqOVDocState; what only the
// exchange needs (the pending request, the answer file, the pack's MD5, the
// busy marks and the re-check timer) lives in a child object of the window.
#include "exchange/kelq_ov_doc_exchange.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_listpack.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_transfer.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_time.h"
#include "datafiles/ov_keyring.h"
#include "exchange/kelq_ov_transfer_run.h"
#include "exchange/ov_archive_file.h"
#include "exchange/ov_doc_answer.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

#include <QPointer>
#include <QTimer>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace {

#define CHECK_LOC KEL_LOC_FN("kelqOV::docCheck")
#define COMPLETE_LOC KEL_LOC_FN("kelqOV::docCheckComplete")
#define DOWNLOAD_LOC KEL_LOC_FN("kelqOV::docDownload")

void showErrors(const char *location)
{
    kelqApp->errorDialog("Ooops! interner fehler bei:\n%s", location);
}

// Size of a file; -1 when it does not exist.
long long fileSize(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 ? static_cast<long long>(sb.st_size) : -1;
}

int companyNumber(const ov_xml_key_firma &f)
{
    return f.FKN ? std::atoi(f.FKN->c_str()) : 0;
}

class DocExchange : public QObject {
public:
    explicit DocExchange(kelqOV &w) : QObject(&w), ov(w)
    {
        setObjectName(QStringLiteral("kelqOVDocExchange"));
        recheck = new QTimer(this);
        recheck->setObjectName(QStringLiteral("kelqOVDocRecheck"));
        recheck->setSingleShot(true);
        connect(recheck, &QTimer::timeout, &ov, &kelqOV::docCheck);
    }

    bool busy() const { return transfer || downloading || asking; }

    kelqOV &ov;
    QPointer<kelqOVTransfer> transfer; // the pending check request
    std::string answerFile;
    ovArchiveFiling filed; // what the last filing told: the pack's MD5, a refusal
    bool downloading = false;
    bool asking = false;
    bool failed = false; // the last cycle ended on a failure it told
    bool wanted = false; // a cycle was asked for while busy
    QTimer *recheck;     // one timer: a re-arm never doubles the polling
};

DocExchange &docOf(kelqOV &ov)
{
    QObject *o = ov.findChild<QObject *>(QStringLiteral("kelqOVDocExchange"), Qt::FindDirectChildrenOnly);
    if (auto *d = dynamic_cast<DocExchange *>(o))
        return *d;
    return *new DocExchange(ov);
}

void step(DocExchange &d);

// A cycle that was asked for while busy starts from the first company.
void afterBusy(DocExchange &d)
{
    if (d.busy() || !d.wanted)
        return;
    d.wanted = false;
    d.ov.docState().firmaIndex = 0;
    step(d);
}

// A cycle that cannot go on, after telling why: no more polling; a quiet
// caller hears of it.
void failCycle(DocExchange &d)
{
    kelqOVDocState &s = d.ov.docState();
    d.failed = true;
    s.waiting = false;
    if (s.quiet)
        emit d.ov.docsChecked(false);
}

void endCycle(DocExchange &d)
{
    kelqOVDocState &s = d.ov.docState();
    if (s.found <= 0) {
        if (s.waiting) {
            s.firmaIndex = 0;
            d.recheck->start(kelq_ovDocRecheckMs());
        }
        if (s.quiet || !s.waiting)
            emit d.ov.docsChecked(false);
        return;
    }
    if (s.quiet) {
        emit d.ov.docsChecked(true);
        return;
    }
    s.waiting = false;
    d.asking = true;
    const int answer = kelq_askBox(nullptr, "&Nein", "&Ja", 3,
                                   "Ihre Auswertungen stehen auf unserem Server zum Download bereit. Möchten Sie diese "
                                   "herunterladen?");
    d.asking = false;
    if (answer == KELQ_ASK_B3) {
        d.ov.clearDocSel();
        d.ov.docDownload(true);
    }
    afterBusy(d);
}

void step(DocExchange &d)
{
    kelqOV &ov = d.ov;
    kelqOVDocState &s = ov.docState();
    if (s.firmaIndex == 0) {
        s.found = 0;
        d.failed = false;
    }
    const ov_xml_keyring *ring = ov.keyring();
    if (!ring || s.firmaIndex < 0 || s.firmaIndex >= static_cast<int>(ring->FIRMA_LIST.size())) {
        endCycle(d);
        return;
    }
    const int fkn = companyNumber(*ring->FIRMA_LIST[static_cast<size_t>(s.firmaIndex)]);
    d.answerFile = std::string(ov.datHome()) + kel_format("/tmp/%d_%lld.ftr", fkn, static_cast<long long>(kel_time()));
    const QUrl url = kelq_ovRequestUrl(ov.config(), kel_format("type=download_test&fkn=%06d", fkn));
    if (!kelq_ovUrlUsable(url)) {
        kelq_errorBox("Ungültige URL '%s'.", url.toString().toUtf8().constData());
        failCycle(d);
        return;
    }
    kelqOVTransferArgs a;
    a.url = url.toString(QUrl::FullyEncoded).toStdString();
    a.mode = 1;
    a.timeoutMs = kelq_ovRequestTimeoutMs();
    a.answerFile = d.answerFile;
    const kelqOVProxy proxy = kelq_ovProxyOf(ov.config());
    a.proxyHost = proxy.host;
    a.proxyPort = proxy.port;
    a.proxyUser = proxy.user;
    a.proxyPassword = proxy.password;
    const auto &factory = kelq_ovNeighbours().newFileTransfer;
    kelqOVTransfer *t = factory ? factory(kelqApp->errorStack(), a) : nullptr;
    if (!t || !t->isOk()) {
        delete t;
        kelq_errPush("%s: kelqDizoFileTransfer constructor fails", CHECK_LOC);
        showErrors(CHECK_LOC);
        failCycle(d);
        return;
    }
    d.transfer = t;
    QObject::connect(t, &kelqOVTransfer::ft_complete, &d, [&d, t](bool error) {
        if (d.transfer == t)
            kelq_ovNeighbours().docCheckComplete(d.ov, error);
    });
    t->start();
}

struct Company {
    int number;
    std::string fkn;
};

// Posts a download or clean-up request under the transfer dialog. False,
// after telling the user, when the URL is unusable, the user cancelled or
// the request failed: the download stops then. A request that broke off
// is told in plain words (the packs filed before it stay filed; one filed
// but not confirmed stays on the server and is filed again next time).
bool fetch(kelqOV &ov, const QUrl &url, const std::string &answerFile)
{
    if (!kelq_ovUrlUsable(url)) {
        kelq_errorBox("Ungültige URL '%s'.", url.toString().toUtf8().constData());
        return false;
    }
    switch (kelq_ovDownload(ov, url, answerFile)) {
    case KELQ_OV_TRANSFER_CANCELLED:
        kelq_infoBox("Sie haben die Übertragung abgebrochen.");
        return false;
    case KELQ_OV_TRANSFER_FAILED:
        kelq_errPush("%s: kelqDizoTransfer fails", DOWNLOAD_LOC);
        showErrors(DOWNLOAD_LOC);
        return false;
    case KELQ_OV_TRANSFER_BROKE_OFF:
        kelq_errPush("%s: kelqDizoTransfer fails", DOWNLOAD_LOC);
        kelq_ovTellBrokeOff();
        return false;
    default:
        return true;
    }
}

// What a download has to tell: one line per list pack with its outcome.
struct Summary {
    std::string text = "Folgende Auswertungen wurden heruntergeladen:<br>";
    bool any = false;

    void add(const kelqOVListpack &lp, const std::string &notFiled = std::string())
    {
        text += "FKN: " + shown(lp.fkn) + "; Zeitraum: " + shown(lp.zrLabel);
        if (!notFiled.empty())
            text += " - nicht abgelegt: " + html(notFiled);
        text += "<br>\n";
        any = true;
    }

private:
    // A field as the pack wrote it (ISO-8859-1), for the box's rich text.
    static std::string shown(const std::string &field) { return html(kel_latin1_to_utf8(field)); }
    static std::string html(const std::string &utf8)
    {
        return QString::fromStdString(utf8).toHtmlEscaped().toStdString();
    }
};

// Files one list pack and confirms it. Every pack gets its line in the
// summary: a refused one (no key, not decryptable, a USERDATA the archive
// cannot take) its reason, and the download goes on, the pack staying on
// the server. False when the download stops (a failure that is not the
// pack's: the filing's, the transfer's).
bool filePack(DocExchange &d, const std::string &part, const kelqOVListpack &lp, long long now, Summary &summary)
{
    kelqOV &ov = d.ov;
    const ov_xml_key_firma *entry = ov_xml_keyring_find(ov.keyring(), std::atoi(lp.fkn.c_str()));
    if (!entry) {
        const std::string why = "Kein OV2 Schlüssel für die FKN " + kel_latin1_to_utf8(lp.fkn) + " gefunden";
        kelq_errorBox("%s", QString::fromStdString(why).toHtmlEscaped().toUtf8().constData());
        summary.add(lp, why);
        return true;
    }
    d.filed = ovArchiveFiling{};
    const int mark = kelqApp->errorStack()->n;
    // The filing itself, not the neighbour entry that tells a refusal: the
    // summary tells it, once, among the other packs.
    const int seq = kelq_ovFilesSave(ov, part, ov.datHome(), entry->DATA_KEY.value_or(""));
    if (seq == -2) {
        const char *why = "Die Datei kann nicht entschlüsselt werden, da die Datei möglicherweise keine OV2 Datei ist";
        kelq_errorBox("%s", why);
        summary.add(lp, why);
        return true;
    }
    if (seq == OV_ARCHIVE_REFUSED) {
        // The reason is the summary's; the stack has nothing else to say.
        kel_err_pop_to(kelqApp->errorStack(), mark);
        summary.add(lp, d.filed.refusal.empty() ? "Die Datei ist keine OV2 Datei" : d.filed.refusal);
        return true;
    }
    if (seq < 0) {
        kelq_errPush("%s: filesSave() fails", DOWNLOAD_LOC);
        showErrors(DOWNLOAD_LOC);
        summary.add(lp, "interner Fehler");
        return false;
    }
    summary.add(lp);
    // The selection follows what was filed, so that a browser shows it
    // whatever comes after.
    kelqOVDocState &s = ov.docState();
    s.lastFkn = lp.fkn;
    s.lastZr = lp.zrLabel;
    s.lastSeq = seq;
    if (d.filed.md5.empty())
        return true;
    const int number = companyNumber(*entry);
    const std::string cleanup = std::string(ov.datHome()) + kel_format("/tmp/cleanup_%d_%lld.ftr", number, now);
    return fetch(ov, kelq_ovRequestUrl(ov.config(), kel_format("type=cleanup&fkn=%06d&md5=%s", number,
                                                                d.filed.md5.c_str())),
                 cleanup);
}

// One company's part of the download: its answer split, its packs filed and
// confirmed. False when the whole download stops.
bool downloadCompany(DocExchange &d, const Company &c, long long now, int *partNo, Summary &summary)
{
    kelqOV &ov = d.ov;
    const std::string datHome = ov.datHome();
    d.answerFile = datHome + kel_format("/tmp/download_%d_%lld.ftr", c.number, now);
    if (!fetch(ov, kelq_ovRequestUrl(ov.config(), kel_format("type=download&fkn=%06d", c.number)), d.answerFile))
        return false;
    if (fileSize(d.answerFile) <= 0)
        return true;
    const int firstPart = *partNo;
    switch (ov_docSplitDownload(d.answerFile, partNo, DOWNLOAD_LOC, kelqApp->errorStack())) {
    case OV_DOC_NO_DATA:
        return true;
    case OV_DOC_SPLIT_FAILED:
        showErrors(DOWNLOAD_LOC);
        return false;
    case OV_DOC_MD5_MISMATCH:
        kelq_errorBox("Download fehlerhaft.");
        return false;
    default:
        break;
    }

    for (int n = firstPart; n < *partNo && n < 100; ++n) {
        const std::string part = d.answerFile + kel_format(".%02d", n);
        if (fileSize(part) <= 0)
            continue;
        kelqOVListpack lp;
        const int rc = kelq_ov_readListpack(part, &lp);
        if (rc < 0) {
            kelq_errPush("%s: %s; %s", DOWNLOAD_LOC, part.c_str(), kel_errno_text("fopen()").c_str());
            showErrors(DOWNLOAD_LOC);
            return false;
        }
        // A list pack whose USERDATA is unusable (rc 2) goes the same way:
        // the filing refuses it and its line says why, instead of it being
        // offered again at every start with nothing happening.
        if ((rc == 0 || rc == 2) && !filePack(d, part, lp, now, summary))
            return false;
    }
    return true;
}

// The download of every waiting pack; true when the browser is to show
// the last one filed (the caller opens it once the download is over).
bool download(DocExchange &d, bool showBrowser)
{
    kelqOV &ov = d.ov;
    const long long now = static_cast<long long>(kel_time());
    Summary summary;
    int partNo = 0;
    ov.clearDocSel();
    std::vector<Company> companies;
    if (const ov_xml_keyring *ring = ov.keyring())
        for (const auto &f : ring->FIRMA_LIST)
            companies.push_back({companyNumber(*f), f->FKN.value_or("")});
    bool stopped = false;
    for (const Company &c : companies)
        if (!downloadCompany(d, c, now, &partNo, summary)) {
            stopped = true;
            break;
        }

    kelqOVDocState &s = ov.docState();
    s.firmaIndex = 0;
    // Whatever was filed or refused before a stop is told all the same.
    if (summary.any)
        kelq_infoBox("%s", summary.text.c_str());
    return !stopped && showBrowser && !s.lastFkn.empty() && !s.lastZr.empty() && s.lastSeq >= 0;
}

} // namespace

void kelq_ovDocCheck(kelqOV &ov)
{
    DocExchange &d = docOf(ov);
    if (d.busy()) {
        d.wanted = true;
        return;
    }
    step(d);
}

void kelq_ovDocCheckComplete(kelqOV &ov, bool error)
{
    DocExchange &d = docOf(ov);
    if (!d.transfer)
        return;
    kelqOVTransfer *t = d.transfer;
    d.transfer = nullptr;
    QObject::disconnect(t, nullptr, &d, nullptr);
    t->deleteLater();
    if (d.wanted || d.busy()) {
        d.wanted = true;
        afterBusy(d);
        return;
    }

    // A check that broke off says nothing about what waits: the cycle ends
    // there, told, rather than counting a cut answer or going on to ask
    // the next company over the same connection.
    if (error && t->brokeOff()) {
        kelq_errPush("%s: %s", COMPLETE_LOC, t->failureText().c_str());
        kelq_ovTellBrokeOff();
        failCycle(d);
        return;
    }

    kelqOVDocState &s = ov.docState();
    int found = 0;
    if (fileSize(d.answerFile) >= 0) {
        std::optional<std::string> line = ov_docFirstLine(d.answerFile);
        if (!line) {
            kelq_errPush("%s: %s; %s", COMPLETE_LOC, d.answerFile.c_str(), kel_errno_text("fopen()").c_str());
            showErrors(COMPLETE_LOC);
            failCycle(d);
            return;
        }
        found = ov_docCheckValue(*line);
    }
    s.found = found > INT_MAX - s.found ? INT_MAX : s.found + found;
    ++s.firmaIndex;
    step(d);
}

void kelq_ovDocDownload(kelqOV &ov, bool showBrowser)
{
    DocExchange &d = docOf(ov);
    if (d.downloading)
        return;
    d.downloading = true;
    const bool browse = download(d, showBrowser);
    d.downloading = false;
    // The download is over when its browser opens: the browser's own
    // "Liste Herunterladen" starts a cycle of its own at once.
    if (browse) {
        const kelqOVDocState s = ov.docState();
        if (kelq_ovNeighbours().listen(ov, std::atoi(s.lastFkn.c_str()), s.lastZr.c_str(), s.lastSeq)) {
            kelq_errPush("%s: new kelqOVListen() fails", DOWNLOAD_LOC);
            showErrors(DOWNLOAD_LOC);
        }
    }
    afterBusy(d);
}

int kelq_ovFilesSave(kelqOV &ov, const std::string &pack, const std::string &home, const std::string &key)
{
    return ov_archiveFilesSave(pack, home, key, &docOf(ov).filed, kelqApp->errorStack());
}

std::string kelq_ovFilingRefusal(kelqOV &ov)
{
    return docOf(ov).filed.refusal;
}

bool kelq_ovDocCycleFailed(kelqOV &ov)
{
    return docOf(ov).failed;
}

void kelq_ovDocArmAfterUpload(kelqOV &ov)
{
    kelqOVDocState &s = ov.docState();
    if (s.waiting)
        return;
    s.waiting = true;
    s.firmaIndex = 0;
    docOf(ov).recheck->start(kelq_ovDocRecheckMs());
}
