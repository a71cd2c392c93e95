// The import entries of the neighbour table.
#include "import/ov_import_register.h"

#include "app/kelq_ov_neighbours.h"

void ov_importRegister()
{
    [[maybe_unused]] kelqOVNeighbours &n = kelq_ovNeighbours();
}
