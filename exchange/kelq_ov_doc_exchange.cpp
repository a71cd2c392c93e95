// The document exchange of the main window. The state the window shares
// with the start-up and the lists browser is kelqOVDocState; what only the
// exchange needs (the pending request, the answer file, the pack's MD5, the
// busy marks and the re-check timer) lives in a child object of the window.
#include "exchange/kelq_ov_doc_exchange.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "app/kelq_ov_listpack.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_transfer.h"
#include "base/kel_datadir.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_time.h"
#include "datafiles/ov_keyring.h"
#include "exchange/kelq_ov_transfer_run.h"
#include "exchange/ov_archive_file.h"
#include "exchange/ov_doc_answer.h"
#include "exchange/ov_listen_archive.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

#define CHECK_LOC KEL_LOC_FN("kelqOV::docCheck")
#define COMPLETE_LOC KEL_LOC_FN("kelqOV::docCheckComplete")
#define DOWNLOAD_LOC KEL_LOC_FN("kelqOV::docDownload")

// A disk or file that failed is told in one sentence with its cause; only
// the program's own faults bring the error report.
void showErrors(const char *location)
{
    kelq_failed(location);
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

// The exchange's note in the main window's status bar: a line of its own
// that wraps within the bar, so that it is read whole at every font size
// and window width.
class DocNote : public QLabel {
public:
    explicit DocNote(QWidget *parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("kelqOVDocNote"));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    }

    // The bar is as tall as the text needs at the width the note has, no
    // taller. The note's own height is not offered to the layouts as a
    // function of width: they would ask it at any width down to none and
    // make the bar one word a line tall.
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), neededHeight()}; }
    QSize minimumSizeHint() const override { return {0, neededHeight()}; }

    // Called when the text changed: the bar follows the height it needs now.
    void fitHeight()
    {
        if (neededHeight() != fitted_) {
            fitted_ = neededHeight();
            updateGeometry();
        }
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        fitHeight();
    }
    void changeEvent(QEvent *e) override
    {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            fitHeight();
    }

private:
    // A note taken away leaves the bar as it was without one. Until the bar
    // has laid the note out, its width is the bar's less the grip's room.
    int neededHeight() const
    {
        if (text().isEmpty())
            return 0;
        const QWidget *bar = parentWidget();
        const int barWidth = bar ? bar->contentsRect().width() - 24 : 0;
        const int w = width() >= barWidth / 2 ? width() : barWidth;
        return std::max(QLabel::heightForWidth(std::max(w, 1)), 0);
    }
    int fitted_ = -1;
};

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

    // A request under the transfer dialog (an upload, a download) counts:
    // no question of a check comes up over its window.
    bool busy() const { return transfer || downloading || asking || kelq_ovRequestRunning(); }

    kelqOV &ov;
    QPointer<kelqOVTransfer> transfer; // the pending check request
    std::string answerFile;
    ovArchiveFiling filed; // what the last filing told: the pack's MD5, a refusal
    bool downloading = false;
    bool asking = false;
    bool failed = false; // the last cycle ended on a failure it told
    bool wanted = false; // a cycle was asked for while busy
    // A company of this cycle got no valid answer: how it failed (a
    // KELQ_OV_TRANSFER_* outcome), its cause and its account; 0 while every
    // answer was valid. Only a valid answer of zero says that nothing waits.
    int unknown = 0;
    std::string unknownCause;
    std::string unknownDetail;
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

// Shows the status bar's note, or takes it away (empty text).
void setNote(kelqOV &ov, const std::string &text)
{
    QStatusBar *bar = ov.statusBar();
    auto *note = bar->findChild<DocNote *>(QStringLiteral("kelqOVDocNote"));
    if (!note) {
        if (text.empty())
            return;
        note = new DocNote(bar);
        // Until the bar lays it out, its width is the bar's, not a new
        // widget's few pixels that would wrap the text into a tall column.
        note->resize(std::max(bar->contentsRect().width(), 1), note->height());
        bar->addWidget(note, 1);
    }
    note->setText(QString::fromStdString(text));
    note->setVisible(!text.empty());
    note->fitHeight();
}

// The first company of a cycle that got no valid answer gives the reason.
void noteUnknown(DocExchange &d, int outcome, const std::string &detail, int err = 0)
{
    if (d.unknown)
        return;
    d.unknown = outcome;
    d.unknownCause = kelq_ovCause(outcome, err);
    d.unknownDetail = detail;
}

// A cycle that was asked for while busy starts from the first company.
void afterBusy(DocExchange &d)
{
    if (d.busy() || !d.wanted)
        return;
    d.wanted = false;
    d.ov.docState().firmaIndex = 0;
    step(d);
}

// A cycle that cannot go on: no more polling; a quiet caller hears of it
// first, so that its window no longer says that the check runs while tell
// says why it failed.
void failCycle(DocExchange &d, const std::function<void()> &tell)
{
    kelqOVDocState &s = d.ov.docState();
    d.failed = true;
    s.waiting = false;
    if (s.quiet)
        emit d.ov.docsChecked(false);
    tell();
}

// A cycle that found nothing but could not ask every company: the user
// who asked hears why (after the signal, as failCycle); the automatic
// checks (the start's, the polling) never interrupt with a box, the status
// bar says it, and the polling goes on. None of them says that nothing
// waits.
void endUnknown(DocExchange &d)
{
    kelqOVDocState &s = d.ov.docState();
    const std::string why = d.unknownCause + "; ob Auswertungen zum Download bereitliegen, ist nicht bekannt.";
    const bool quiet = s.quiet;
    d.failed = true;
    if (!quiet)
        setNote(d.ov, why + (s.waiting ? " Es wird in einer Minute erneut gefragt." : ""));
    if (s.waiting) {
        s.firmaIndex = 0;
        d.recheck->start(kelq_ovDocRecheckMs());
    }
    if (quiet || !s.waiting)
        emit d.ov.docsChecked(false);
    if (quiet)
        kelq_ovTell(true, why, d.unknownDetail);
}

void endCycle(DocExchange &d)
{
    kelqOVDocState &s = d.ov.docState();
    if (s.found <= 0 && d.unknown) {
        endUnknown(d);
        return;
    }
    // What an earlier cycle could not find out is known now.
    setNote(d.ov, std::string());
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
        d.unknown = 0;
        d.unknownCause.clear();
        d.unknownDetail.clear();
    }
    const ov_xml_keyring *ring = ov.keyring();
    if (!ring || s.firmaIndex < 0 || s.firmaIndex >= static_cast<int>(ring->FIRMA_LIST.size())) {
        endCycle(d);
        return;
    }
    const int fkn = companyNumber(*ring->FIRMA_LIST[static_cast<size_t>(s.firmaIndex)]);
    d.answerFile = kel_dd_path(ov.datHome(), KEL_DD_TMP) + kel_format("/%d_%lld.ftr", fkn, static_cast<long long>(kel_time()));
    const QUrl url = kelq_ovRequestUrl(ov.config(), kel_format("type=download_test&fkn=%06d", fkn));
    if (!kelq_ovUrlUsable(url)) {
        failCycle(d, [&url] { kelq_errorBox("Ungültige URL '%s'.", url.toString().toUtf8().constData()); });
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
        failCycle(d, [] { showErrors(CHECK_LOC); });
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

// Posts a download or clean-up request under the transfer dialog. What
// cannot wait for the summary is told here: an unusable URL, the user's
// cancel, a failure of this program. A request that failed on its way (not
// reached, broken off, lost) is the summary's to tell, with what it means
// for the packs.
kelqOVRequestEnd fetch(kelqOV &ov, const QUrl &url, const std::string &answerFile, bool tellCancel = true)
{
    if (!kelq_ovUrlUsable(url)) {
        kelq_errorBox("Ungültige URL '%s'.", url.toString().toUtf8().constData());
        return {KELQ_OV_TRANSFER_FAILED, 0, {}};
    }
    kelqOVRequestEnd end = kelq_ovDownload(ov, url, answerFile);
    switch (end.outcome) {
    case KELQ_OV_TRANSFER_CANCELLED:
        if (tellCancel)
            kelq_infoBox("Sie haben die Übertragung abgebrochen.");
        break;
    case KELQ_OV_TRANSFER_FAILED:
        kelq_errPush("%s: kelqDizoTransfer fails", DOWNLOAD_LOC);
        showErrors(DOWNLOAD_LOC);
        break;
    default:
        break;
    }
    return end;
}

bool toldInSummary(int outcome)
{
    return outcome == KELQ_OV_TRANSFER_BROKE_OFF || outcome == KELQ_OV_TRANSFER_NOT_REACHED ||
           outcome == KELQ_OV_TRANSFER_LOST || outcome == KELQ_OV_TRANSFER_REFUSED ||
           outcome == KELQ_OV_TRANSFER_TIMED_OUT || outcome == KELQ_OV_TRANSFER_NOT_SAVED;
}

// ", weil <cause>" of a failure of this computer on the stack; "" when the
// stack names no system error.
std::string becauseOf(const kel_el_estack *st)
{
    const std::string cause = kelq_ovFailureCause(st);
    return cause.empty() ? std::string() : ", weil " + cause;
}

// The stack's entries above mark, most recent first, as the technical
// account of a failure the summary tells; they are taken off the stack.
std::string takeAccount(int mark)
{
    kel_el_estack *st = kelqApp->errorStack();
    std::string text;
    int left = st->n - mark;
    // Appended piece by piece: the Release build's bounds check takes a
    // literal joined to a temporary with '+' for an overflow that is none.
    for (const kel_el_estack *e = st->next; e && left > 0; e = e->next, --left) {
        if (!text.empty())
            text += '\n';
        text += e->text.value_or("");
    }
    kel_err_pop_to(st, mark);
    return text;
}

// What a request of the download made in "tmp" is its own: it goes when the
// request has been read, whatever came of it.
void dropRequestFiles(const std::vector<std::string> &files)
{
    for (const std::string &f : files)
        std::remove(f.c_str());
}

// Text for the box's rich text.
std::string html(const std::string &utf8)
{
    return QString::fromStdString(utf8).toHtmlEscaped().toStdString();
}

// What a download has to tell: each list pack on a line of its own that
// names it (its number in this download, company, period, a provisional
// mark, and the lists filed) with its outcome; a heading that says what
// became of them; and, when the download ended early on a request that
// failed, what that means.
struct Summary {
    int filed = 0;
    int refused = 0;
    std::string lines;
    std::string stop;   // plain sentences
    std::string detail; // the stop's technical account
    // Packs filed whose confirmation the data centre answered but did not
    // take, by their numbers; the first one's answer for the details.
    std::vector<int> unconfirmed;
    std::string unconfirmedDetail;

    bool any() const { return filed + refused > 0 || !stop.empty(); }

    // The number by which the pack's line names it.
    int next() const { return filed + refused + 1; }

    void addFiled(const kelqOVListpack &lp, const std::vector<std::string> &titles)
    {
        std::string line = name(lp) + " - abgelegt";
        if (!titles.empty()) {
            line += ": ";
            for (size_t i = 0; i < titles.size(); ++i)
                line += (i ? ", " : "") + titles[i];
        }
        ++filed;
        lines += html(line) + "<br>\n";
    }
    void addRefused(const kelqOVListpack &lp, const std::string &why)
    {
        const std::string line = name(lp) + " - nicht abgelegt: " + why;
        ++refused;
        lines += html(line) + "<br>\n";
    }
    // A pack of the company that names nothing (no container, no list
    // pack's mark): what it is said as far as its bytes tell.
    void addUnnamed(const std::string &fkn, const std::string &why)
    {
        kelqOVListpack lp;
        lp.fkn = fkn;
        lp.zrLabel = "unbekannt";
        addRefused(lp, why);
    }

    std::string text() const
    {
        std::string out;
        if (filed + refused > 0) {
            out = refused == 0  ? "Folgende Auswertungen wurden heruntergeladen:"
                  : filed == 0 ? "Folgende Auswertungen wurden heruntergeladen, konnten aber nicht abgelegt werden:"
                               : "Folgende Auswertungen wurden heruntergeladen; nicht alle konnten abgelegt werden:";
            out += "<br>\n" + lines;
        }
        if (!unconfirmed.empty())
            out += (out.empty() ? "" : "<br>\n") + html(unconfirmedText());
        if (!stop.empty())
            out += (out.empty() ? "" : "<br>\n") + html(stop);
        return out;
    }
    void show() const
    {
        std::string details = unconfirmedDetail;
        if (!detail.empty()) {
            if (!details.empty())
                details += '\n';
            details += detail;
        }
        kelq_ovTellHtml(refused > 0 || !stop.empty() || !unconfirmed.empty(), text(), details);
    }

private:
    // The data centre keeps what it was not confirmed and offers it again.
    std::string unconfirmedText() const
    {
        if (unconfirmed.size() == 1)
            return kel_format("Das Rechenzentrum hat die Bestätigung für die Auswertung %d nicht angenommen. Sie "
                              "ist abgelegt, wird aber erneut angeboten und ersetzt dann beim nächsten Herunterladen "
                              "die abgelegte.",
                              unconfirmed[0]);
        std::string numbers;
        for (size_t i = 0; i < unconfirmed.size(); ++i)
            numbers += (i == 0 ? "" : i + 1 == unconfirmed.size() ? " und " : ", ") + std::to_string(unconfirmed[i]);
        return "Das Rechenzentrum hat die Bestätigungen für die Auswertungen " + numbers +
               " nicht angenommen. Sie sind abgelegt, werden aber erneut angeboten und ersetzen dann beim nächsten "
               "Herunterladen die abgelegten.";
    }

    // A pack as its line names it; its fields as the pack wrote them
    // (ISO-8859-1).
    std::string name(const kelqOVListpack &lp) const
    {
        std::string n = std::to_string(next()) + ". FKN: " + kel_latin1_to_utf8(lp.fkn) +
                        "; Zeitraum: " + kel_latin1_to_utf8(lp.zrLabel);
        if (lp.final == "0")
            n += " [vorläufig]";
        return n;
    }
};

// The titles of the lists a filing put into its import directory, each
// once, with its count when it is there more than once.
std::vector<std::string> filedTitles(const std::string &dir)
{
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string &name : ov_listenDocuments(dir)) {
        std::string text;
        if (ov_listenTwoLines(dir + "/" + name, &text))
            continue;
        const std::string title = ov_listenTitle(text, kel_latin1_to_utf8(name));
        auto it = std::find_if(counted.begin(), counted.end(), [&](const auto &c) { return c.first == title; });
        if (it == counted.end())
            counted.emplace_back(title, 1);
        else
            ++it->second;
    }
    std::vector<std::string> out;
    for (const auto &[title, n] : counted)
        out.push_back(n > 1 ? kel_format("%s (%d)", title.c_str(), n) : title);
    return out;
}

// Files one list pack and confirms it. Every pack gets its line in the
// summary: a refused one (no key, not decryptable, a USERDATA the archive
// cannot take) its reason, and the download goes on, the pack staying on
// the server. False when the download stops (a failure that is not the
// pack's: the filing's, the transfer's); more: something may wait after
// this pack.
bool filePack(DocExchange &d, const std::string &part, const kelqOVListpack &lp, long long now, bool more,
              Summary &summary)
{
    kelqOV &ov = d.ov;
    const ov_xml_key_firma *entry = ov_xml_keyring_find(ov.keyring(), std::atoi(lp.fkn.c_str()));
    // A pack that cannot be filed is told once, on its line of the summary.
    if (!entry) {
        summary.addRefused(lp, "Kein OV2 Schlüssel für die FKN " + kel_latin1_to_utf8(lp.fkn) + " gefunden");
        return true;
    }
    d.filed = ovArchiveFiling{};
    const int mark = kelqApp->errorStack()->n;
    // The filing itself, not the neighbour entry that tells a refusal: the
    // summary tells it, once, among the other packs.
    const int seq = kelq_ovFilesSave(ov, part, ov.datHome(), entry->DATA_KEY.value_or(""));
    if (seq == -2) {
        summary.addRefused(lp, "Die Datei kann nicht entschlüsselt werden, da die Datei möglicherweise keine OV2 "
                               "Datei ist");
        return true;
    }
    if (seq == OV_ARCHIVE_REFUSED) {
        // The reason is the summary's; the stack has nothing else to say.
        kel_err_pop_to(kelqApp->errorStack(), mark);
        summary.addRefused(lp, d.filed.refusal.empty() ? "Die Datei ist keine OV2 Datei" : d.filed.refusal);
        return true;
    }
    if (seq < 0) {
        // This computer could not keep it (a disk, a folder of the
        // archive): not the pack's fault, so the download stops here, and
        // the pack waits on the server with what follows it.
        summary.addRefused(lp, "Die Auswertung konnte nicht im Archiv gespeichert werden" +
                                   becauseOf(kelqApp->errorStack()));
        summary.stop = "Das Herunterladen wurde deshalb beendet";
        summary.stop += more ? "; was sonst noch bereitliegt, wurde nicht abgelegt und bleibt auf dem Server."
                             : ".";
        summary.detail = takeAccount(mark);
        return false;
    }
    const int number = summary.next();
    summary.addFiled(lp, filedTitles(kel_dd_path(ov.datHome(), KEL_DD_ARCHIV) + "/" + lp.fkn + "/" + lp.zrDir +
                                     kel_format("/%04d", seq)));
    // The selection follows what was filed, so that a browser shows it
    // whatever comes after.
    kelqOVDocState &s = ov.docState();
    s.lastFkn = lp.fkn;
    s.lastZr = lp.zrLabel;
    s.lastSeq = seq;
    if (d.filed.md5.empty())
        return true;
    const int company = companyNumber(*entry);
    const std::string cleanup = kel_dd_path(ov.datHome(), KEL_DD_TMP) + kel_format("/cleanup_%d_%lld.ftr", company, now);
    const kelqOVRequestEnd end = fetch(ov, kelq_ovRequestUrl(ov.config(), kel_format("type=cleanup&fkn=%06d&md5=%s",
                                                                                      company, d.filed.md5.c_str())),
                                       cleanup, false);
    if (end.outcome == KELQ_OV_TRANSFER_OK) {
        // Only "ok" under a good status confirms; a page of the server's
        // failure, "error: ..." or nothing leaves the pack waiting there, to
        // be offered again. The connection works: the next packs go on.
        const std::optional<std::string> line = ov_docFirstLine(cleanup);
        const bool statusOk = end.httpStatus == 0 || (end.httpStatus >= 200 && end.httpStatus <= 299);
        if (!statusOk || !line || line->compare(0, 2, "ok") != 0) {
            if (summary.unconfirmed.empty())
                summary.unconfirmedDetail = kelq_ovAnswerDetail(end.httpStatus, line);
            summary.unconfirmed.push_back(number);
        }
        std::remove(cleanup.c_str());
        return true;
    }
    std::remove(cleanup.c_str());
    if (toldInSummary(end.outcome) || end.outcome == KELQ_OV_TRANSFER_CANCELLED) {
        // The pack is filed whatever became of its confirmation. One that
        // did not arrive makes the data centre offer the pack again, and
        // filing it again replaces this copy (same MD5): never twice. A
        // cancel ends only the wait for the answer: the confirmation went
        // out at once.
        const std::string cause = end.outcome == KELQ_OV_TRANSFER_CANCELLED
                                      ? std::string("Sie haben die Übertragung abgebrochen")
                                      : kelq_ovCauseOf(end);
        if (end.outcome == KELQ_OV_TRANSFER_NOT_REACHED)
            summary.stop = cause + kel_format("; der Empfang der Auswertung %d wurde nicht bestätigt. Sie ist "
                                              "abgelegt, wird aber erneut angeboten und ersetzt dann beim nächsten "
                                              "Herunterladen die abgelegte.",
                                              number);
        else
            summary.stop = cause + kel_format("; ob das Rechenzentrum die Bestätigung für die Auswertung %d erhalten "
                                              "hat, ist nicht bekannt. Sie ist abgelegt; wird sie erneut angeboten, "
                                              "ersetzt sie beim nächsten Herunterladen die abgelegte.",
                                              number);
        if (more)
            summary.stop += " Was sonst noch bereitliegt, wurde nicht abgelegt und bleibt auf dem Server.";
        summary.detail = end.detail;
    }
    return false;
}

// The download request of a company failed on its way, or was not answered
// as asked: nothing of it was filed.
void stopAtCompany(Summary &summary, const Company &c, bool laterCompanies, const kelqOVRequestEnd &end,
                   const std::string &cause = std::string())
{
    summary.stop = (cause.empty() ? kelq_ovCauseOf(end) : cause) + "; was für die Firma " + c.fkn +
                   " bereitliegt, wurde nicht abgelegt und bleibt auf dem Server.";
    if (laterCompanies)
        summary.stop += " Für die weiteren Firmen wurde nichts heruntergeladen.";
    summary.detail = end.detail;
}

// One company's part of the download: its answer split, each piece judged
// on its own bytes, its packs filed and confirmed. False when the whole
// download stops.
bool downloadCompany(DocExchange &d, const Company &c, bool laterCompanies, long long now, int *partNo,
                     Summary &summary)
{
    kelqOV &ov = d.ov;
    const std::string datHome = ov.datHome();
    d.answerFile = kel_dd_path(datHome, KEL_DD_TMP) + kel_format("/download_%d_%lld.ftr", c.number, now);
    const int firstPart = *partNo;
    // The answer and its parts are this request's own: they go with it.
    struct Leftovers {
        std::vector<std::string> files;
        ~Leftovers() { dropRequestFiles(files); }
    } leftovers{{d.answerFile}};
    const kelqOVRequestEnd end =
        fetch(ov, kelq_ovRequestUrl(ov.config(), kel_format("type=download&fkn=%06d", c.number)), d.answerFile);
    if (end.outcome != KELQ_OV_TRANSFER_OK) {
        if (toldInSummary(end.outcome))
            stopAtCompany(summary, c, laterCompanies, end);
        return false;
    }
    // An answer without even "no data" says nothing of what waits.
    if (fileSize(d.answerFile) <= 0) {
        stopAtCompany(summary, c, laterCompanies,
                      {KELQ_OV_TRANSFER_REFUSED, end.httpStatus, kelq_ovAnswerDetail(end.httpStatus, std::nullopt)});
        return false;
    }
    // What this computer could not keep of the answer (a disk, the "tmp"
    // folder) is told like a request that failed: nothing of the company
    // was filed, and it all waits on the server.
    const int mark = kelqApp->errorStack()->n;
    auto notKept = [&]() {
        const std::string cause =
            "Die heruntergeladenen Auswertungen konnten nicht gespeichert werden" + becauseOf(kelqApp->errorStack());
        stopAtCompany(summary, c, laterCompanies, {}, cause);
        summary.detail = takeAccount(mark);
        return false;
    };
    std::vector<ovDocPiece> pieces;
    const int split = ov_docSplitDownload(d.answerFile, partNo, DOWNLOAD_LOC, kelqApp->errorStack(), &pieces);
    for (int n = firstPart; n < std::min(*partNo, 100); ++n)
        leftovers.files.push_back(d.answerFile + kel_format(".%02d", n));
    const bool statusOk = end.httpStatus == 0 || (end.httpStatus >= 200 && end.httpStatus <= 299);
    switch (split) {
    case OV_DOC_NO_DATA:
        return true;
    case OV_DOC_SPLIT_FAILED:
        return notKept();
    case OV_DOC_MALFORMED: {
        // A server that failed answers with its own page, not with packs; a
        // first line that is no "ok" with a digest is no answer either.
        const std::optional<std::string> line = ov_docFirstLine(d.answerFile);
        stopAtCompany(summary, c, laterCompanies,
                      {KELQ_OV_TRANSFER_REFUSED, end.httpStatus, kelq_ovAnswerDetail(end.httpStatus, line)});
        return false;
    }
    case OV_DOC_MD5_MISMATCH: {
        // Under a good status the data is not what the data centre's
        // checksum says it sent.
        const std::optional<std::string> line = ov_docFirstLine(d.answerFile);
        if (statusOk) {
            stopAtCompany(summary, c, laterCompanies, {}, "Download fehlerhaft: Die Prüfsumme der heruntergeladenen "
                                                          "Daten stimmt nicht");
            summary.detail = kelq_ovAnswerDetail(end.httpStatus, line) +
                             "\nDie empfangenen Daten haben eine andere Prüfsumme.";
        } else {
            stopAtCompany(summary, c, laterCompanies,
                          {KELQ_OV_TRANSFER_REFUSED, end.httpStatus, kelq_ovAnswerDetail(end.httpStatus, line)});
        }
        return false;
    }
    default:
        break;
    }

    // Each piece on its own: a pack that is no container, or whose head names
    // no list pack, is told as such and stays on the server; it never takes
    // the blame from, or gives it to, the packs around it.
    const char *noPack = "Die Datei ist keine OV2 Datei";
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ovDocPiece &piece = pieces[i];
        if (!piece.part) {
            summary.addUnnamed(c.fkn, noPack);
            continue;
        }
        if (piece.number >= 100)
            continue;
        const std::string part = d.answerFile + kel_format(".%02d", piece.number);
        kelqOVListpack lp;
        const int rc = kelq_ov_readListpack(part, &lp);
        if (rc < 0) {
            kelq_errPush("%s: %s; %s", DOWNLOAD_LOC, part.c_str(), kel_errno_text("fopen()").c_str());
            return notKept();
        }
        if (rc == 1) {
            summary.addUnnamed(c.fkn, noPack);
            continue;
        }
        // A list pack whose USERDATA is unusable (rc 2) goes the same way:
        // the filing refuses it and its line says why, instead of it being
        // offered again at every start with nothing happening.
        const bool more = i + 1 < pieces.size() || laterCompanies;
        if (!filePack(d, part, lp, now, more, summary))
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
    for (size_t i = 0; i < companies.size(); ++i)
        if (!downloadCompany(d, companies[i], i + 1 < companies.size(), now, &partNo, summary)) {
            stopped = true;
            break;
        }

    kelqOVDocState &s = ov.docState();
    s.firmaIndex = 0;
    // Whatever was filed or refused before a stop is told all the same.
    if (summary.any())
        summary.show();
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

    // A request that failed says nothing about what waits, and its
    // connection will not serve the next company better: the cycle ends
    // there. What came of it before is no answer.
    if (error) {
        std::remove(d.answerFile.c_str());
        noteUnknown(d, kelq_ovFailureOutcome(t->brokeOff(), t->notReached(), t->timedOut(), t->answerErrno()),
                    t->failureText(), t->answerErrno());
        endCycle(d);
        return;
    }

    kelqOVDocState &s = ov.docState();
    std::optional<std::string> line;
    if (fileSize(d.answerFile) >= 0) {
        line = ov_docFirstLine(d.answerFile);
        if (!line) {
            kelq_errPush("%s: %s; %s", COMPLETE_LOC, d.answerFile.c_str(), kel_errno_text("fopen()").c_str());
            failCycle(d, [] {
                const kelqCommand checking({"Die Abfrage, ob Auswertungen bereitliegen, wurde nicht abgeschlossen",
                                            std::string()});
                showErrors(COMPLETE_LOC);
            });
            return;
        }
        // Read: the answer has served its request.
        std::remove(d.answerFile.c_str());
    }
    // Anything but a count under a good status is no answer: this company
    // is not known, and the next one is asked all the same.
    const int status = t->httpStatus();
    const std::optional<int> found = line && status >= 200 && status <= 299 ? ov_docCheckValue(*line) : std::nullopt;
    if (found)
        s.found = *found > INT_MAX - s.found ? INT_MAX : s.found + *found;
    else
        noteUnknown(d, KELQ_OV_TRANSFER_REFUSED, kelq_ovAnswerDetail(status, line));
    ++s.firmaIndex;
    step(d);
}

void kelq_ovDocDownload(kelqOV &ov, bool showBrowser)
{
    DocExchange &d = docOf(ov);
    if (d.downloading)
        return;
    d.downloading = true;
    // The download asks every company itself.
    setNote(ov, std::string());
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

void kelq_ovDocAfterRequest(kelqOV &ov)
{
    DocExchange &d = docOf(ov);
    if (!d.wanted || d.busy())
        return;
    // Not inside the request's own frame: once the caller has told its end.
    QTimer::singleShot(0, &d, [&d] { afterBusy(d); });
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
