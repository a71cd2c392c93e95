// The slab of fixed-size slots: distinct aligned slots over several blocks,
// reuse of freed slots, empty blocks given back, use from several threads
// at once, blocks made ready ahead on a thread of their own, and blocks a
// large text wrote handed on to the slabs.
#include "base/kel_slab.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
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

// Several slabs side by side: each gets what it wants, spare blocks first,
// each next block to the one with the smallest share.
TEST(Slab, AHelperForSeveralSlabsTakesSpareBlocksFirst)
{
    kel_slab records(920), rows(432);
    kel_spare_blocks spare;
    std::set<uintptr_t> written;
    {
        const kel_spare_blocks::keep keep(spare);
        kel_block_text text;
        text.append(std::string(kel_slab::BLOCK + 1, 'a'));
        for (size_t at = 0; at < text.capacity(); at += kel_slab::BLOCK)
            written.insert(reinterpret_cast<uintptr_t>(text.view().data()) + at);
    }
    ASSERT_EQ(spare.size(), 2u);
    std::vector<void *> slots;
    {
        kel_slab_ahead ahead({{&records, 2}, {&rows, 1}}, &spare);
        // One each, the first to the first slab; the thread makes the
        // records' second one.
        EXPECT_EQ(spare.size(), 0u);
        EXPECT_GE(rows.ready(), 1u);
        ASSERT_TRUE(readyReaches(records, 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(records.ready(), 2u);
        EXPECT_EQ(rows.ready(), 1u);
        slots.push_back(rows.alloc());
        EXPECT_TRUE(written.count(reinterpret_cast<uintptr_t>(slots.back()) & ~(kel_slab::BLOCK - 1)));
    }
    // What was not taken went back, spare blocks and made ones alike.
    EXPECT_EQ(records.ready(), 0u);
    EXPECT_EQ(rows.blocks(), 1u);
    rows.free(slots.back());

    // More spare than wanted: the rest stays with its owner.
    {
        const kel_spare_blocks::keep keep(spare);
        kel_block_text text;
        text.reserve(3 * kel_slab::BLOCK);
        text.append(std::string(3 * kel_slab::BLOCK, 'b'));
    }
    ASSERT_EQ(spare.size(), 3u);
    {
        kel_slab_ahead ahead({{&records, 1}, {&rows, 1}}, &spare);
        EXPECT_EQ(spare.size(), 1u);
        EXPECT_EQ(records.ready(), 1u);
        EXPECT_EQ(rows.ready(), 1u);
    }
    void *raw = spare.take();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(static_cast<const char *>(raw)[kel_slab::BLOCK - 1], 'b');
    EXPECT_EQ(spare.take(), nullptr);
    kel_spare_blocks back;
    {
        // A text let go at its end gives its blocks as reset() does.
        const kel_spare_blocks::keep keep(back);
        kel_block_text text;
        text.append("x");
    }
    EXPECT_EQ(back.size(), 1u);
    munmap(raw, kel_slab::BLOCK);
}

TEST(Slab, ALargeTextKeepsItsBytesAndGivesItsWrittenBlocksToTheInnermostKeep)
{
    kel_block_text text;
    std::string want;
    // Grown past its room twice, from pieces that cross block boundaries.
    for (int i = 0; want.size() < 5 * kel_slab::BLOCK / 2; ++i) {
        const std::string piece(kel_slab::BLOCK / 3 + static_cast<size_t>(i), static_cast<char>('a' + i % 26));
        text.append(piece);
        want += piece;
    }
    EXPECT_EQ(text.view(), want);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(text.view().data()) % kel_slab::BLOCK, 0u);
    EXPECT_EQ(text.capacity() % kel_slab::BLOCK, 0u);

    kel_spare_blocks outer, inner;
    {
        const kel_spare_blocks::keep a(outer);
        {
            const kel_spare_blocks::keep b(inner);
            EXPECT_EQ(kel_spare_blocks::kept(), &inner);
            text.reset(); // three blocks written, of four or more
        }
        EXPECT_EQ(kel_spare_blocks::kept(), &outer);
        kel_block_text empty;
        empty.reserve(1);
        empty.reset(); // nothing written: nothing kept
    }
    EXPECT_EQ(kel_spare_blocks::kept(), nullptr);
    EXPECT_EQ(text.size(), 0u);
    EXPECT_EQ(inner.size(), 3u);
    EXPECT_EQ(outer.size(), 0u);
    // On another thread no keep is in force.
    std::thread([&outer] {
        kel_block_text t;
        t.append("x");
        t.reset();
        EXPECT_EQ(kel_spare_blocks::kept(), nullptr);
    }).join();
    {
        const kel_spare_blocks::keep a(outer);
        std::thread([] {
            kel_block_text t;
            t.append("x");
        }).join();
    }
    EXPECT_EQ(outer.size(), 0u);
    inner.release();
    EXPECT_EQ(inner.size(), 0u);
}

// A text read front to back gives its front back as it is read: those
// blocks go to the system, not to a keep, and the rest keeps its bytes.
TEST(Slab, ALargeTextLetsGoOfItsFrontForGoodAndKeepsTheRest)
{
    kel_block_text text;
    std::string want;
    for (int i = 0; want.size() < 4 * kel_slab::BLOCK + 100; ++i) {
        const std::string piece(kel_slab::BLOCK / 3, static_cast<char>('a' + i % 26));
        text.append(piece);
        want += piece;
    }
    const size_t written = (want.size() + kel_slab::BLOCK - 1) / kel_slab::BLOCK; // 5
    // Only whole blocks before the point go; a point further back changes nothing.
    for (const size_t at : {kel_slab::BLOCK - 1, 2 * kel_slab::BLOCK + kel_slab::BLOCK / 2, kel_slab::BLOCK}) {
        text.let_go_before(at);
        EXPECT_EQ(text.view().substr(2 * kel_slab::BLOCK), std::string_view(want).substr(2 * kel_slab::BLOCK));
    }
    EXPECT_EQ(text.size(), want.size());
    kel_spare_blocks spare;
    {
        const kel_spare_blocks::keep keep(spare);
        text.reset();
    }
    EXPECT_EQ(spare.size(), written - 2);
    EXPECT_EQ(text.size(), 0u);
    // Past its end: every written block but the one the end is in.
    kel_block_text all;
    all.append(std::string(2 * kel_slab::BLOCK + 1, 'x'));
    all.let_go_before(SIZE_MAX);
    {
        const kel_spare_blocks::keep keep(spare);
        all.reset();
    }
    EXPECT_EQ(spare.size(), written - 2 + 1);
}

} // namespace
