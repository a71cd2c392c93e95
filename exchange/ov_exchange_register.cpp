// The exchange entries of the neighbour table.
#include "exchange/ov_exchange_register.h"

#include "app/kelq_ov_neighbours.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "exchange/kelq_ov_file_transfer.h"
#include "exchange/kelq_ov_listen.h"
#include "exchange/kelq_ov_period_out.h"
#include "exchange/kelq_ov_run_slots.h"

void ov_exchangeRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    n.newFileTransfer = &kelq_ovNewFileTransfer;
    n.onRunOut = &kelq_ovRunOut;
    n.writeFakt = &kelq_ovWriteFakt;
    n.onRun = &kelq_ovOnRun;
    n.onRerun = &kelq_ovOnRerun;
    n.docCheck = &kelq_ovDocCheck;
    n.docCheckComplete = &kelq_ovDocCheckComplete;
    n.docDownload = &kelq_ovDocDownload;
    n.filesSave = &kelq_ovFilesSave;
    n.listen = &kelq_ovListen;
}
