// The exchange entries of the neighbour table.
#include "exchange/ov_exchange_register.h"

#include "app/kelq_ov_neighbours.h"

void ov_exchangeRegister()
{
    [[maybe_unused]] kelqOVNeighbours &n = kelq_ovNeighbours();
}
