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
