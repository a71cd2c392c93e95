// Telling the user that a request to the data centre broke off.
#include "app/kelq_ov_transfer.h"

#include "ui/kelq_application.h"

int &kelq_ovServerTestTimeoutMs()
{
    static int ms = 30000;
    return ms;
}

void kelq_ovTellBrokeOff()
{
    kelqApp->errorDialog("%s", kelq_ovBrokeOffText);
}
