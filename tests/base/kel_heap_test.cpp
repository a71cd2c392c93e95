// Freeing later on the heap's own thread: jobs run there, one after another
// in the order given, and waiting returns only once every job given before
// it has run, also one still running or given while others run.
#include "base/kel_heap.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(Heap, FreesLaterOnItsOwnThreadInOrder)
{
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<bool> slowDone{false};
    auto held = std::make_shared<std::vector<char>>(1 << 20);
    std::weak_ptr<std::vector<char>> watch = held;

    kel_heap_free_later([&] {
        // Still running while the caller gives the next jobs.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(m);
        order.push_back(1);
        threads.push_back(std::this_thread::get_id());
        slowDone = true;
    });
    kel_heap_free_later(nullptr); // only gives memory back
    kel_heap_free_later([&, held = std::move(held)]() mutable {
        held.reset();
        std::lock_guard lock(m);
        order.push_back(2);
        threads.push_back(std::this_thread::get_id());
    });
    kel_heap_free_later([&] {
        std::lock_guard lock(m);
        order.push_back(3);
        threads.push_back(std::this_thread::get_id());
    });
    kel_heap_free_wait();

    EXPECT_TRUE(slowDone);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(threads.size(), 3u);
    for (const std::thread::id &id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front());
    }
    EXPECT_TRUE(watch.expired()); // what a job was handed is gone with it

    // Waiting with nothing given returns at once, and the thread takes
    // further jobs after it was idle.
    kel_heap_free_wait();
    bool ran = false;
    kel_heap_free_later([&] { ran = true; });
    kel_heap_free_wait();
    EXPECT_TRUE(ran);
}

// A print inside the journal window holds the heap while the window holds
// it too: the print's end must leave the window's settings in force.
TEST(Heap, HoldsNestAndTheLastOneEndsThem)
{
    // Only the C library's own heap tells (a sanitizer's has its own).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A block of some megabytes is mapped of its own unless a hold lives. It
    // is larger than all the heap holds free (an earlier test in the same
    // process may have left much there), or it would simply be taken from
    // that.
    const auto mapped = [] {
        const size_t size = std::max<size_t>(size_t{8} << 20, mallinfo2().fordblks + (size_t{1} << 20));
        EXPECT_LT(size, size_t{32} << 20) << "the heap holds too much free for the probe";
        const size_t before = mallinfo2().hblks;
        // Through a volatile pointer: a block taken and freed unused may
        // be left out by the compiler.
        void *volatile p = malloc(size);
        const size_t during = mallinfo2().hblks;
        free(p);
        return during > before;
    };
    const bool checkable = true;
#else
    const auto mapped = [] { return false; };
    const bool checkable = false;
#endif
    EXPECT_FALSE(kel_heap_held());
    {
        const kel_heap_hold outer;
        {
            const kel_heap_hold inner(kel_heap_hold::at_end::keep);
            EXPECT_TRUE(kel_heap_held());
        }
        EXPECT_TRUE(kel_heap_held());
        if (checkable) {
            EXPECT_FALSE(mapped());
        }
    }
    EXPECT_FALSE(kel_heap_held());
    if (checkable) {
        EXPECT_TRUE(mapped());
    }
}

// A buffer of some megabytes is whole huge pages with the huge-page advice,
// where the system has huge pages at all: the mappings that hold it say so,
// from its first byte to its last.
TEST(Heap, LargeBuffersHaveTheHugePageAdvice)
{
#if defined(__linux__)
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(thp, modes);
    if (modes.empty() || modes.find("[never]") != std::string::npos)
        GTEST_SKIP() << "no huge pages on this system";
    kel_huge_vector<char> buffer;
    buffer.reserve((size_t{9} << 20) + 12345);
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    const auto from = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t to = from + buffer.capacity();
    EXPECT_EQ(from % huge, 0u);

    // The mappings over [from, to) and their flags.
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    uintptr_t low = 0, high = 0, covered = 0;
    while (std::getline(smaps, line)) {
        unsigned long long a = 0, b = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> a >> dash >> b && dash == '-') {
            low = a;
            high = b;
            continue;
        }
        if (line.rfind("VmFlags:", 0) != 0 || high <= from || low >= to)
            continue;
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(" hg"), std::string::npos);
        covered += std::min(high, to) - std::max(low, from);
    }
    EXPECT_EQ(covered, to - from);
#else
    GTEST_SKIP() << "advice on Linux only";
#endif
}

} // namespace
