// The import's registration sets its own entries and leaves the rest of the neighbour table alone.
#include "app/kelq_ov_neighbours.h"
#include "import/ov_import_register.h"

#include <gtest/gtest.h>

TEST(ImportRegister, KeepsTheEntriesOfOtherParts)
{
    kelqOVNeighbours old = kelq_ovSetNeighbours(kelq_ovInterimNeighbours());
    ov_importRegister();
    EXPECT_FALSE(kelq_ovNeighbours().newKontenDialog);
    EXPECT_TRUE(kelq_ovNeighbours().docCheck);
    EXPECT_TRUE(kelq_ovNeighbours().newImportAssistent);
    kelq_ovSetNeighbours(std::move(old));
}
