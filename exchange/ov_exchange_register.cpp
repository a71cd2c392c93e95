// The exchange entries of the neighbour table.
#include "exchange/ov_exchange_register.h"

#include "app/kelq_ov_neighbours.h"
#include "exchange/kelq_ov_file_transfer.h"
#include "exchange/kelq_ov_period_out.h"

void ov_exchangeRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    n.newFileTransfer = &kelq_ovNewFileTransfer;
    n.onRunOut = &kelq_ovRunOut;
}
