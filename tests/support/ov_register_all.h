// The registrations app/main.cpp makes before the main window is built, for
// the test programs and scripted runs that start the same program.
#pragma once

#include "exchange/ov_exchange_register.h"
#include "import/ov_import_register.h"
#include "journal/ov_journal_register.h"
#include "masterdata/ov_masterdata_register.h"

namespace ov_test {

inline void registerAll()
{
    ov_masterdataRegister();
    ov_journalRegister();
    ov_exchangeRegister();
    ov_importRegister();
}

} // namespace ov_test
