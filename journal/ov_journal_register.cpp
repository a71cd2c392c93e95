// The journal entries of the neighbour table.
#include "journal/ov_journal_register.h"

#include "app/kelq_ov_neighbours.h"

void ov_journalRegister()
{
    [[maybe_unused]] kelqOVNeighbours &n = kelq_ovNeighbours();
}
