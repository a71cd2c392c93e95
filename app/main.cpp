// The program entry: the parts above the main window register themselves in
// its neighbour table, then everything happens in the start function, so that
// the test-only executable starts exactly the same program.
#include "app/ov.h"
#include "exchange/ov_exchange_register.h"
#include "import/ov_import_register.h"
#include "journal/ov_journal_register.h"
#include "masterdata/ov_masterdata_register.h"

int main(int argc, char **argv)
{
    ov_masterdataRegister();
    ov_journalRegister();
    ov_exchangeRegister();
    ov_importRegister();
    ov_start(argc, argv);
}
