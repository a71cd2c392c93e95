// Freeing later on the heap's own thread: jobs run there, one after another
// in the order given, and waiting returns only once every job given before
// it has run, also one still running or given while others run.
#include "base/kel_heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

} // namespace
