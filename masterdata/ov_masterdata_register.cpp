// The master-data entries of the neighbour table.
#include "masterdata/ov_masterdata_register.h"

#include "app/kelq_ov_neighbours.h"

void ov_masterdataRegister()
{
    [[maybe_unused]] kelqOVNeighbours &n = kelq_ovNeighbours();
}
