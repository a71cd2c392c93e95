// Telling the user how a request to the data centre ended.
#include "app/kelq_ov_transfer.h"

#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

#include <QString>

int &kelq_ovServerTestTimeoutMs()
{
    static int ms = 30000;
    return ms;
}

int kelq_ovFailureOutcome(bool brokeOff, bool notReached)
{
    if (brokeOff)
        return KELQ_OV_TRANSFER_BROKE_OFF;
    return notReached ? KELQ_OV_TRANSFER_NOT_REACHED : KELQ_OV_TRANSFER_LOST;
}

std::string kelq_ovCause(int outcome)
{
    switch (outcome) {
    case KELQ_OV_TRANSFER_NOT_REACHED:
        return "Das Rechenzentrum war nicht erreichbar";
    case KELQ_OV_TRANSFER_BROKE_OFF:
        return "Die Verbindung wurde unterbrochen";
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
