// The journal's registration leaves the rest of the neighbour table alone.
#include "app/kelq_ov_neighbours.h"
#include "journal/ov_journal_register.h"

#include <gtest/gtest.h>

TEST(JournalRegister, KeepsTheEntriesOfOtherParts)
{
    kelqOVNeighbours old = kelq_ovSetNeighbours(kelq_ovInterimNeighbours());
    ov_journalRegister();
    EXPECT_FALSE(kelq_ovNeighbours().newKontenDialog);
    EXPECT_TRUE(kelq_ovNeighbours().writeFakt);
    kelq_ovSetNeighbours(std::move(old));
}
