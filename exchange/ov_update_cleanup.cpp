// What earlier updates left, found through their records only.
#include "exchange/ov_update_cleanup.h"

#include "base/kel_update_record.h"

int ov_updateCleanup(bool, const std::string &dir, ovUpdateHome side, kel_el_estack *st, ovUpdateSettled *settled)
{
    // The documents flag is ignored. Messages from ov_updateRecover land on the same stack, under
    // this line's message.
    if (ov_updateRecover(dir, side, st, nullptr, settled)) {
        kel_err_push(st, -1, "%s: cleanup() fails", KEL_LOC_FN("kelqOVUpdate::cleanup"));
        return 1;
    }
    return 0;
}

int ov_updateCleanupHomes(bool documents, const std::string &programHome, const std::string &dataHome,
                          kel_el_estack *st, ovUpdateSettled *settled)
{
    // The || short-circuits: a failed data-side clean-up skips the program side. Outside documents
    // mode, only the program home is cleaned.
    if ((documents && ov_updateCleanup(documents, dataHome, ovUpdateHome::data, st, settled)) ||
        ov_updateCleanup(documents, programHome, ovUpdateHome::program, st, settled)) {
        kel_err_push(st, -1, "%s: cleanup() fails", KEL_LOC_FN("kelqOVUpdate::cleanupHomes"));
        return 1;
    }
    return 0;
}
