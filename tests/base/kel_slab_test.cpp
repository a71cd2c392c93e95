// The slab of fixed-size slots: distinct aligned slots over several blocks,
// reuse of freed slots, empty blocks given back, and use from several
// threads at once.
#include "base/kel_slab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Slab, SlotsAreDistinctAlignedAndSpanBlocks)
{
    kel_slab slab(920); // a booking
    const size_t n = 3 * kel_slab::BLOCK / 928 + 10; // more than three blocks
    std::vector<unsigned char *> slots;
    for (size_t i = 0; i < n; ++i) {
        auto *p = static_cast<unsigned char *>(slab.alloc());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, static_cast<int>(i & 0xff), 920);
        slots.push_back(p);
    }
    EXPECT_GE(slab.blocks(), 4u);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(slots[i][0], i & 0xff) << i; // no slot overlaps another
        ASSERT_EQ(slots[i][919], i & 0xff) << i;
    }
    EXPECT_EQ(std::set<unsigned char *>(slots.begin(), slots.end()).size(), n);

    // Freed slots come back before new room is cut; empty blocks go back
    // to the system, all but one.
    slab.free(slots[5]);
    EXPECT_EQ(slab.alloc(), slots[5]);
    for (unsigned char *p : slots)
        slab.free(p);
    EXPECT_EQ(slab.blocks(), 1u);
    slab.free(nullptr);

    // Making and dropping one slot again and again keeps that block.
    for (int i = 0; i < 1000; ++i)
        slab.free(slab.alloc());
    EXPECT_EQ(slab.blocks(), 1u);
}

TEST(Slab, SeveralThreadsAtOnce)
{
    kel_slab slab(64);
    auto work = [&slab](int seed) {
        std::vector<void *> mine;
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 2000; ++i) {
                void *p = slab.alloc();
                std::memset(p, seed, 64);
                mine.push_back(p);
            }
            for (void *p : mine) {
                EXPECT_EQ(*static_cast<unsigned char *>(p), seed);
                slab.free(p);
            }
            mine.clear();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back(work, t);
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(slab.blocks(), 1u);
}

} // namespace
