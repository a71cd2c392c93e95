// kelqOV::onRunOut and kelqOV::writeFakt: the window's current period handed
// to the pack builder and the count.
#include "exchange/kelq_ov_period_out.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "base/kel_system.h"
#include "exchange/ov_fakt.h"
#include "exchange/ov_run_pack.h"
#include "base/kel_atomic_file.h"
#include "base/kel_format.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

// Fills the pack builder's input from the window's current company and period, then maps its
// result to 0 or 1. Only a booking without an account gets its own box here; any other failure
// stays on the application's error stack for the caller.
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
    // A null data key becomes the empty key, under which the pack is written plain.
    in.key = key ? key : "";
    in.info = ov.info();
    in.email = email;
    // A null message leaves the input's message at its default.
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

int kelq_ovWriteFakt(kelqOV &ov)
{
    // Counts the period's bookings and writes that number atomically, with mode 0600, to the
    // period's count file.
    kelqApp->setWaitCursor(false);
    bool unreadable = false;
    std::unique_ptr<ov_xml_buchungen> b = ov.state().readPeriodBuchungen(true, &unreadable);
    if (!b) {
        // Null without the unreadable flag means the period has no bookings file, so there is
        // nothing to count and nothing is written.
        if (!unreadable)
            return 0;
        kelq_errPush("%s: ov_xml_buchungen_read() fails", KEL_LOC_FN("kelqOV::writeFakt"));
        return 1;
    }
    if (b->BUCHUNGEN_LIST.empty())
        return 0;
    const std::string path = ov_faktPath(ov.datHome(), ov.fkn(), ov.zrJahr(), ov.zrVon(), ov.zrBis());
    // A non-zero check mode is passed to the count as a flag.
    const std::string text = kel_format("%ld\n", ov_faktCount(*b, ov.checkMode() != 0));
    if (kel_write_file_atomic(path, text, kelqApp->errorStack(), 0600)) {
        kelq_errPush("%s: %s, %s", KEL_LOC_FN("kelqOV::writeFakt"), path.c_str(), kel_errno_text("fopen()").c_str());
        return 1;
    }
    return 0;
}
