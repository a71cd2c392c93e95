// Telling the user how a request to the data centre ended.
#include "app/kelq_ov_transfer.h"

#include "base/kel_errno_cause.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "ui/kelq_application.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_msg.h"

#include <QString>

#include <cerrno>
#include <utility>

kelqOVTransfer::kelqOVTransfer(QObject *parent) : QObject(parent)
{
    // Connected before anyone else can be: every slot of the end runs as
    // the act's work.
    connect(this, &kelqOVTransfer::ft_complete, this, [this] { kelq_actWorkEnds(std::exchange(act_, 0)); });
}

void kelqOVTransfer::start()
{
    act_ = kelq_actWorkStarts();
    startRequest();
}

void kelqOVTransfer::cancel()
{
    // A cancel the program makes on its own leaves the request the act
    // that started it; the user's own "Abbrechen" is an act of its own.
    if (const quint64 act = kelq_actWorkStarts())
        act_ = act;
    cancelRequest();
}

int &kelq_ovServerTestTimeoutMs()
{
    static int ms = 30000;
    return ms;
}

int kelq_ovFailureOutcome(bool brokeOff, bool notReached, bool timedOut, int answerErrno)
{
    if (answerErrno != 0)
        return KELQ_OV_TRANSFER_NOT_SAVED;
    if (notReached)
        return KELQ_OV_TRANSFER_NOT_REACHED;
    if (timedOut)
        return KELQ_OV_TRANSFER_TIMED_OUT;
    return brokeOff ? KELQ_OV_TRANSFER_BROKE_OFF : KELQ_OV_TRANSFER_LOST;
}

std::string kelq_ovCause(int outcome, int err)
{
    switch (outcome) {
    case KELQ_OV_TRANSFER_NOT_REACHED:
        return "Das Rechenzentrum war nicht erreichbar";
    case KELQ_OV_TRANSFER_BROKE_OFF:
        return "Die Verbindung wurde unterbrochen";
    case KELQ_OV_TRANSFER_TIMED_OUT:
        return "Zeitüberschreitung: Die Verbindung zum Rechenzentrum stand zu lange still";
    case KELQ_OV_TRANSFER_NOT_SAVED:
        return "Die Antwort des Rechenzentrums konnte nicht gespeichert werden, weil " +
               kel_errno_cause(err != 0 ? err : EIO);
    case KELQ_OV_TRANSFER_LOST:
        return "Die Anfrage an das Rechenzentrum ist fehlgeschlagen";
    case KELQ_OV_TRANSFER_REFUSED:
        return "Das Rechenzentrum hat keine gültige Antwort gegeben";
    default:
        return std::string();
    }
}

std::string kelq_ovAnswerDetail(int httpStatus, const std::optional<std::string> &firstLine)
{
    // The answer is the server's bytes: shown as ISO-8859-1, as it writes.
    // Appended piece by piece: the compiler's bounds check took a chain of
    // temporaries joined with '+' here for an overflow that is none.
    std::string text = "Antwort des Rechenzentrums: ";
    if (firstLine && !firstLine->empty()) {
        text += '"';
        text += kel_latin1_to_utf8(firstLine->substr(0, 511));
        text += '"';
    } else {
        text += "(leer)";
    }
    if (httpStatus != 0 && httpStatus != 200)
        text += kel_format(" (HTTP-Status %d)", httpStatus);
    return text;
}

void kelq_ovTellHtml(bool error, const std::string &html, const std::string &detail)
{
    const std::string text = kelq_htmlWithDetails(html, detail);
    if (error)
        kelq_errorBox("%s", text.c_str());
    else
        kelq_infoBox("%s", text.c_str());
}

void kelq_ovTell(bool error, const std::string &sentence, const std::string &detail)
{
    kelq_ovTellHtml(error, QString::fromStdString(sentence).toHtmlEscaped().toStdString(), detail);
}
