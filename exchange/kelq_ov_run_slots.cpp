// The evaluation run from the main window: balance, dialog, the period
// marked complete before anything is built, the pack, and the way of sending.
// Every failure is pushed where it happens and shown once, by the run slot.
#include "exchange/kelq_ov_run_slots.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_transfer.h"
#include "base/kel_amount.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_time.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_run.h"
#include "exchange/kelq_ov_shell.h"
#include "exchange/kelq_ov_transfer_run.h"
#include "exchange/ov_run_send.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_text_edit.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

#define RUN_LOC KEL_LOC_FN("kelqOV::onRun")

void runSlotsShowErrors(const char *location)
{
    kelq_failed(location);
}

// atof without the locale: the leading number of the text, 0 for none.
double leadingNumber(const std::string &text)
{
    size_t at = text.find_first_not_of(" \t\n");
    if (at == std::string::npos)
        return 0;
    if (text[at] == '+')
        ++at;
    double v = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), v);
    return v;
}

// The pack file's bytes; nullopt after pushing "%s: %s; %s" (fopen()).
std::optional<std::string> readPack(const std::string &packFile, const char *location)
{
    std::ifstream in(packFile, std::ios::binary);
    if (!in) {
        kelq_errPush("%s: %s; %s", location, packFile.c_str(), kel_errno_text("fopen()").c_str());
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ov_runUpload uploadOf(kelqOV &ov, const std::string &email)
{
    ov_runUpload u;
    u.url = kelq_ovTransferUrl(ov.config());
    u.zrText = ov_runPeriodText(ov.zrVon(), ov.zrBis(), ov.zrJahr());
    u.fkn = ov.fkn();
    if (const f_xml_firma *f = ov.firma(); f && f->ADR && f->ADR->NAME)
        u.firma = *f->ADR->NAME;
    u.packName = ov_runPackName(ov.fkn(), ov.zrVon(), ov.zrBis(), ov.zrJahr());
    u.email = email;
    u.version = kelq_ovVersion;
    return u;
}

// Writes the page or request file in ISO-8859-1, as everything the program
// writes. 0, or 1 after pushing "%s: %s; %s" (fopen()).
int writeLatin1(const std::string &path, const std::string &text, const char *location)
{
    std::string latin1;
    if (!kel_utf8_to_latin1(text, latin1)) {
        kelq_errPush("%s: %s; text outside ISO-8859-1", location, path.c_str());
        return 1;
    }
    if (kel_write_file_atomic(path, latin1, kelqApp->errorStack(), 0600)) {
        kelq_errPush("%s: %s; %s", location, path.c_str(), kel_errno_text("fopen()").c_str());
        return 1;
    }
    return 0;
}

std::string requestPath(kelqOV &ov)
{
    return kel_dd_path(ov.datHome(), KEL_DD_TMP) + kel_format("/%lld.html", static_cast<long long>(kel_time()));
}

// Appends the LOG item, sets IS_FINAL and writes info.xml of the current
// period. 0, or 1 after pushing "%s: new ov_xml_info_write() fails": the
// record is then as it was, as the file is.
int logAndWrite(kelqOV &ov, const char *action, kel_xml2_str isFinal, const char *location)
{
    ov_xml_info *info = ov.info();
    const kel_xml2_str wasFinal = info->IS_FINAL;
    info->IS_FINAL = std::move(isFinal);
    auto log = ov_xml_info_log_new();
    log->ACTION = action;
    log->TIMESTAMP = kel_time_now_str("%d.%m.%Y %H:%M:%S");
    info->LOG_LIST.push_back(std::move(log));
    const std::string path = ov.state().zrDir() + "/" + KEL_DD_INFO;
    if (ov_xml_info_write(info, path, ov.state().dataKey(), kelqApp->errorStack())) {
        info->LOG_LIST.pop_back();
        info->IS_FINAL = wasFinal;
        kelq_errPush("%s: new ov_xml_info_write() fails", location);
        return 1;
    }
    return 0;
}

// The bytes of a file; nullopt when it cannot be read.
std::optional<std::string> runFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// A run that made no pack takes its mark back: info.xml gets the bytes it
// had before the run, the record its LOG and IS_FINAL. False, after
// pushing, when the file could not be written: the period stays marked.
bool takeBackRunMark(kelqOV &ov, const std::optional<std::string> &before, const kel_xml2_str &wasFinal)
{
    if (!before)
        return false;
    const std::string path = ov.state().zrDir() + "/" + KEL_DD_INFO;
    if (kel_write_file_atomic(path, *before, kelqApp->errorStack(), 0600)) {
        kelq_errPush("%s: %s; the run's mark was not taken back", RUN_LOC, path.c_str());
        return false;
    }
    ov_xml_info *info = ov.info();
    if (!info->LOG_LIST.empty())
        info->LOG_LIST.pop_back();
    info->IS_FINAL = wasFinal;
    return true;
}

void sendAccepted(kelqOV &ov, kelqOVRun &dlg)
{
    const int kind = dlg.kindBox()->currentIndex();
    const std::string kindText = dlg.kindBox()->currentText().toStdString();
    const std::string way = dlg.wayBox()->currentText().toStdString();
    const std::string email = dlg.emailField()->fieldVal().toStdString();
    const std::string message = dlg.messageField()->toPlainText().toStdString();
    const std::string file = dlg.fileField()->fieldVal().toStdString();

    const std::optional<std::string> infoBefore = runFileBytes(ov.state().zrDir() + "/" + KEL_DD_INFO);
    const kel_xml2_str wasFinal = ov.info()->IS_FINAL;
    if (logAndWrite(ov, "complete", kind == 1 ? kel_xml2_str("1") : wasFinal, RUN_LOC)) {
        runSlotsShowErrors(RUN_LOC);
        return;
    }

    kelqApp->setWaitCursor(true);
    const int built = kelq_ovNeighbours().onRunOut(ov, file, email, message.c_str(), way);
    kelqApp->setWaitCursor(false);
    if (built) {
        kelq_errPush("%s: onRunOut() fails", RUN_LOC);
        // The period is marked before the pack is made, as the data centre
        // expects it; without a pack the mark goes again.
        const std::string what = "Die Datei für die " + kindText + " wurde nicht erstellt";
        if (takeBackRunMark(ov, infoBefore, wasFinal))
            kelq_tellFailed(RUN_LOC, {what, "der Buchungszeitraum ist unverändert und kann noch einmal ausgewertet "
                                            "werden"});
        else
            kelq_tellFailed(RUN_LOC, {what, "der Buchungszeitraum gilt aber schon als ausgewertet: um ihn noch "
                                            "einmal auszuwerten, wählen Sie im Menü „Datei“ „Buchungszeitraum wieder "
                                            "öffnen“"});
        return;
    }
    // From here the pack is made and the period marked: a send that fails
    // says so.
    const kelqCommand sending({"Die Datei für die " + kindText + " (" + file + ") wurde erstellt, aber nicht übertragen",
                               "der Buchungszeitraum gilt als ausgewertet: um die Datei noch einmal zu senden, wählen "
                               "Sie im Menü „Datei“ „Buchungszeitraum wieder öffnen“ und werten ihn erneut aus"});

    const char *processed = "Die Datei für die %s im Rechenzentrum wurde erstellt und übertragen.<br>Sobald die Datei "
                            "verarbeitet ist, erhalten Sie eine E-Mail mit den Auswertungen";
    if (way == "E-Mail") {
        kelq_infoBox("Die erstellte Datei (%s) senden Sie bitte mit Ihrem E-Mail-Programm als Dateianhang an %s",
                     file.c_str(), kelq_ovRunMail);
    } else if (way == "WebBrowser") {
        switch (kelq_ovOnRunWWW(ov, file, email, kindText)) {
        case KELQ_OV_SENT:
            kelq_infoBox(processed, kindText.c_str());
            break;
        case KELQ_OV_SEND_TOLD:
            break;
        default:
            kelq_errPush("%s: onRunWWW() fails", RUN_LOC);
            runSlotsShowErrors(RUN_LOC);
        }
    } else if (way == "Direktübertragung") {
        switch (kelq_ovOnRunDirekt(ov, file, email, kindText)) {
        case KELQ_OV_SENT:
            if (ov.fkn() == 299998)
                kelq_infoBox(processed, kindText.c_str());
            else
                kelq_infoBox("Die Datei für die %s im Rechenzentrum wurde erstellt und übertragen.<br>Sobald die "
                             "Datei verarbeitet ist, werden Sie informiert",
                             kindText.c_str());
            break;
        case KELQ_OV_SEND_TOLD:
            break;
        default:
            kelq_errPush("%s: onRunDirekt() fails", RUN_LOC);
            runSlotsShowErrors(RUN_LOC);
        }
    }
}

} // namespace

double ov_runSaldo(const ov_xml_buchungen &b)
{
    double soll = 0, other = 0;
    for (const auto &x : b.BUCHUNGEN_LIST) {
        const double v = x->BETRAG ? leadingNumber(*x->BETRAG) : 0;
        if (x->SH && !x->SH->empty() && (*x->SH)[0] == 'S')
            soll += v;
        else
            other += v;
    }
    return soll - other;
}

bool ov_runBalanced(double saldo)
{
    return kel_amount_equal(leadingNumber(kel_format("%.2f", saldo)), 0) != 0;
}

int kelq_ovSaldo(kelqOV &ov, double *out)
{
    const std::string path = ov.state().zrDir() + "/" + OV_BUCHUNGEN_FILE;
    auto b = ov_xml_buchungen_read(path, ov.state().dataKey(), kelqApp->errorStack());
    if (!b) {
        kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN("kelqOV::saldo"));
        return 1;
    }
    *out = ov_runSaldo(*b);
    return 0;
}

void kelq_ovOnRun(kelqOV &ov)
{
    if (!ov.firma() || !ov.info())
        return;
    double saldo = 0;
    if (kelq_ovSaldo(ov, &saldo)) {
        kelq_errPush("%s: saldo() fails", RUN_LOC);
        runSlotsShowErrors(RUN_LOC);
        return;
    }
    if (!ov_runBalanced(saldo)) {
        kelq_errorBox("Saldo vorhanden!<br>Auswerten nicht möglich");
        return;
    }
    auto *dlg = new kelqOVRun(&ov);
    if (!dlg->isOk()) {
        delete dlg;
        kelq_errPush("%s: new kelqOVRun() fails", RUN_LOC);
        runSlotsShowErrors(RUN_LOC);
        return;
    }
    if (dlg->exec() == QDialog::Accepted)
        sendAccepted(ov, *dlg);
    dlg->close();
    delete dlg;
    ov.updateMenus();
}

void kelq_ovOnRerun(kelqOV &ov)
{
    if (!ov.info())
        return;
    if (logAndWrite(ov, "reopen", std::nullopt, KEL_LOC_FN("kelqOV::onRerun")))
        runSlotsShowErrors(KEL_LOC_FN("kelqOV::onRerun"));
    ov.updateMenus();
}

namespace {

// What both uploads carry: the file to write ("<data>/tmp/<seconds>.html"),
// the values and the pack as Base64 lines. False after pushing when the
// pack cannot be read.
struct Outgoing {
    std::string path;
    ov_runUpload u;
    std::string lines;
    long datalen = 0;
};

bool prepare(kelqOV &ov, const std::string &packFile, const std::string &email, const char *loc, Outgoing *out)
{
    std::optional<std::string> pack = readPack(packFile, loc);
    if (!pack)
        return false;
    out->path = requestPath(ov);
    out->u = uploadOf(ov, email);
    out->lines = ov_runBase64Lines(*pack, &out->datalen);
    return true;
}

} // namespace

int kelq_ovOnRunWWW(kelqOV &ov, const std::string &packFile, const std::string &email, const std::string &kind)
{
    const std::string locText = KEL_LOC_FN("kelqOV::onRunWWW");
    const char *loc = locText.c_str();
    Outgoing o;
    if (!prepare(ov, packFile, email, loc, &o))
        return KELQ_OV_SEND_FAILED;
    o.u.pagePath = o.path;
    if (writeLatin1(o.path, ov_runPage(o.u, o.lines, o.datalen), loc))
        return KELQ_OV_SEND_FAILED;
    // No browser for the page (none installed, none chosen) shows only in
    // the opener's end: it is waited for, so that no success is told for a
    // page that nobody shows.
    if (const std::optional<kelqOVOpenFailure> failed =
            kelq_ovShellOpenChecked(o.path, kelq_ovExchangeTiming().openerVerdictMs)) {
        kelq_ovTell(true,
                    "Der WebBrowser konnte nicht geöffnet werden; die Datei für die " + kind +
                        " wurde erstellt, aber nicht übertragen.",
                    kelq_ovOpenFailureDetail(*failed));
        return KELQ_OV_SEND_TOLD;
    }
    return KELQ_OV_SENT;
}

int kelq_ovOnRunDirekt(kelqOV &ov, const std::string &packFile, const std::string &email, const std::string &kind)
{
    const std::string locText = KEL_LOC_FN("kelqOV::onRunDirekt");
    const char *loc = locText.c_str();
    Outgoing o;
    if (!prepare(ov, packFile, email, loc, &o) ||
        writeLatin1(o.path, ov_runRequest(o.u, kelq_ovUploadPlaceholderMail, o.lines), loc))
        return KELQ_OV_SEND_FAILED;
    const kelqOVRequestEnd end = kelq_ovUpload(ov, o.u.url, o.path, email, ov.fkn(), o.datalen);
    // The request file has served its request; the pack itself stays.
    std::remove(o.path.c_str());
    const std::string pack = "die Datei für die " + kind;
    switch (end.outcome) {
    case KELQ_OV_TRANSFER_OK:
        kelq_infoBox("Datenübertragung erfolgreich abgeschlossen!");
        kelq_ovDocArmAfterUpload(ov);
        return KELQ_OV_SENT;
    case KELQ_OV_TRANSFER_CANCELLED:
        if (!end.sent) {
            kelq_infoBox("Sie haben die Übertragung abgebrochen.");
            return KELQ_OV_SEND_TOLD;
        }
        // The pack had gone out whole; the cancel only stopped the wait for
        // the answer, and the data centre may well have it.
        kelq_ovTell(false,
                    "Sie haben die Übertragung abgebrochen, nachdem " + pack +
                        " gesendet war; ob das Rechenzentrum sie erhalten hat, ist nicht bekannt.",
                    std::string());
        kelq_ovDocArmAfterUpload(ov);
        return KELQ_OV_SEND_TOLD;
    case KELQ_OV_TRANSFER_REFUSED:
        kelq_ovTell(true, "Das Rechenzentrum hat " + pack + " nicht angenommen.", end.detail);
        return KELQ_OV_SEND_TOLD;
    case KELQ_OV_TRANSFER_NOT_REACHED:
        kelq_ovTell(true, kelq_ovCauseOf(end) + "; " + pack + " wurde erstellt, aber nicht übertragen.",
                    end.detail);
        return KELQ_OV_SEND_TOLD;
    case KELQ_OV_TRANSFER_BROKE_OFF:
    case KELQ_OV_TRANSFER_TIMED_OUT:
    case KELQ_OV_TRANSFER_LOST:
    case KELQ_OV_TRANSFER_NOT_SAVED:
        // The request may have reached the data centre whole before its
        // answer was lost.
        kelq_ovTell(true,
                    kelq_ovCauseOf(end) + "; ob das Rechenzentrum " + pack + " erhalten hat, ist nicht bekannt.",
                    end.detail);
        // Once it had gone out whole, its evaluation may come: the check
        // looks for it as after an upload.
        if (end.sent)
            kelq_ovDocArmAfterUpload(ov);
        return KELQ_OV_SEND_TOLD;
    default:
        kelq_errPush("%s: kelqDizoTransfer fails", loc);
        return KELQ_OV_SEND_FAILED;
    }
}
