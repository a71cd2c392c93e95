// The slab of fixed-size slots: distinct aligned slots over several blocks,
// reuse of freed slots, empty blocks given back, use from several threads
// at once, and blocks made ready ahead on a thread of their own.
#include "base/kel_slab.h"

#include <gtest/gtest.h>

#include <chrono>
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

// Waits (without a limit the test cares about) until the slab holds ready
// blocks.
bool readyReaches(const kel_slab &slab, size_t n)
{
    for (int i = 0; i < 2000 && slab.ready() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return slab.ready() >= n;
}

TEST(Slab, BlocksMadeReadyAheadAreTakenFirstAndTheRestGoesBack)
{
    kel_slab slab(920);
    const size_t perBlock = (kel_slab::BLOCK - 128) / 928;
    std::vector<unsigned char *> slots;
    {
        kel_slab_ahead ahead(slab, 3);
        ASSERT_TRUE(readyReaches(slab, 3));
        EXPECT_EQ(slab.blocks(), 0u);
        // Two blocks' worth of slots take two of the ready blocks, from two
        // threads at once, each slot its own.
        auto work = [&slab, perBlock](std::vector<unsigned char *> &mine, int seed) {
            for (size_t i = 0; i < perBlock; ++i) {
                auto *p = static_cast<unsigned char *>(slab.alloc());
                std::memset(p, seed, 920);
                mine.push_back(p);
            }
        };
        std::vector<unsigned char *> a, b;
        std::thread other(work, std::ref(b), 2);
        work(a, 1);
        other.join();
        EXPECT_EQ(slab.blocks(), 2u);
        EXPECT_EQ(slab.ready(), 1u);
        for (unsigned char *p : a)
            ASSERT_TRUE(p[0] == 1 && p[919] == 1);
        for (unsigned char *p : b)
            ASSERT_TRUE(p[0] == 2 && p[919] == 2);
        slots = a;
        slots.insert(slots.end(), b.begin(), b.end());
        EXPECT_EQ(std::set<unsigned char *>(slots.begin(), slots.end()).size(), slots.size());
    }
    // The one not taken went back with the helper; the taken ones stay.
    EXPECT_EQ(slab.ready(), 0u);
    EXPECT_EQ(slab.blocks(), 2u);
    for (unsigned char *p : slots)
        slab.free(p);
    EXPECT_EQ(slab.blocks(), 1u);
}

TEST(Slab, AHelperStoppedEarlyOrNotNeededLeavesNothingReady)
{
    kel_slab slab(64);
    // Stopped at once, long before it has made its thousand blocks.
    {
        kel_slab_ahead ahead(slab, 1000);
    }
    EXPECT_EQ(slab.ready(), 0u);
    // Too few blocks to be worth a thread.
    {
        kel_slab_ahead ahead(slab, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(slab.ready(), 0u);
    }
    // Stopped by the slab's first block taken into use: the caller's
    // threads have begun. At most the block it was making then is left.
    void *p = nullptr;
    {
        kel_slab_ahead ahead(slab, 100);
        p = slab.alloc();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_LE(slab.ready(), 1u);
    }
    EXPECT_EQ(slab.ready(), 0u);
    slab.free(p);
    EXPECT_EQ(slab.blocks(), 1u);
}

// Beside a caller that makes its records on one core the helper goes on
// after the first block is taken, and stops once the blocks taken since it
// began and those ready make the number asked for, whoever made them.
TEST(Slab, AHelperBesideTheCallerMakesWhatIsLeftAndNoMore)
{
    kel_slab slab(920);
    const size_t perBlock = (kel_slab::BLOCK - 128) / 928;
    std::vector<void *> slots;
    const auto takeBlocks = [&](size_t n) {
        for (size_t i = 0; i < n * perBlock; ++i)
            slots.push_back(slab.alloc());
    };
    {
        kel_slab_ahead ahead(slab, 6, kel_slab_ahead::until::all_made);
        takeBlocks(1);
        ASSERT_TRUE(readyReaches(slab, 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(slab.blocks(), 1u);
        EXPECT_EQ(slab.ready(), 5u);
        takeBlocks(5);
        EXPECT_EQ(slab.blocks(), 6u);
        EXPECT_EQ(slab.ready(), 0u);
        // Past the number asked for the caller maps its own.
        takeBlocks(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(slab.ready(), 0u);
    }
    EXPECT_EQ(slab.blocks(), 7u);
    for (void *p : slots)
        slab.free(p);
    EXPECT_EQ(slab.blocks(), 1u);
}

} // namespace
