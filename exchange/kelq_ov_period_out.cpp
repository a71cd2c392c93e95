// kelqOV::onRunOut: the window's current period handed to the pack builder.
#include "exchange/kelq_ov_period_out.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "base/kel_system.h"
#include "exchange/ov_run_pack.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

int kelq_ovRunOut(kelqOV &ov, const std::string &outFile, const std::string &email, const char *message,
                  const std::string &versandart)
{
    ov_runPackInput in;
    in.datHome = ov.datHome();
    in.fkn = ov.fkn();
    in.jahr = ov.zrJahr();
    in.von = ov.zrVon();
    in.bis = ov.zrBis();
    const char *key = ov.state().dataKey();
    in.key = key ? key : "";
    in.info = ov.info();
    in.email = email;
    if (message)
        in.message = message;
    in.versandart = versandart;
    in.osName = kel_os_name();
    switch (ov_runPackWrite(in, outFile, kelqApp->errorStack())) {
    case OV_RUN_PACK_OK:
        return 0;
    case OV_RUN_PACK_NO_ACCOUNT:
        kelq_errorBox("%s", OV_RUN_PACK_NO_ACCOUNT_TEXT);
        return 1;
    default:
        return 1;
    }
}
