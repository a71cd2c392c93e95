// The exchange's registration leaves the rest of the neighbour table alone.
#include "app/kelq_ov_neighbours.h"
#include "exchange/ov_exchange_register.h"

#include <gtest/gtest.h>

TEST(ExchangeRegister, KeepsTheEntriesOfOtherParts)
{
    kelqOVNeighbours old = kelq_ovSetNeighbours(kelq_ovInterimNeighbours());
    ov_exchangeRegister();
    EXPECT_FALSE(kelq_ovNeighbours().newBuchungen);
    EXPECT_TRUE(kelq_ovNeighbours().ovUpdate);
    kelq_ovSetNeighbours(std::move(old));
}
