// Telling the user how a request to the data centre ended.
#include "app/kelq_ov_transfer.h"

#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

#include <QString>

int &kelq_ovServerTestTimeoutMs()
{
    static int ms = 30000;
    return ms;
}

void kelq_ovTellBrokeOff()
{
    kelqApp->errorDialog("%s", kelq_ovBrokeOffText);
}

void kelq_ovTellHtml(bool error, const std::string &html, const std::string &detail)
{
    QString text = QStringLiteral("<qt><p>") + QString::fromStdString(html) + QStringLiteral("</p>");
    if (!detail.empty())
        // As written: an answer's blanks are part of what it says.
        text += QStringLiteral("<hr><p style=\"white-space:pre-wrap\"><small>Einzelheiten:<br>") +
                QString::fromStdString(detail).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                QStringLiteral("</small></p>");
    text += QStringLiteral("</qt>");
    if (error)
        kelq_errorBox("%s", text.toUtf8().constData());
    else
        kelq_infoBox("%s", text.toUtf8().constData());
}

void kelq_ovTell(bool error, const std::string &sentence, const std::string &detail)
{
    kelq_ovTellHtml(error, QString::fromStdString(sentence).toHtmlEscaped().toStdString(), detail);
}
