// The two-thread stable sort gives what std::stable_sort gives: many equal
// keys keep their order, in lists short and long, odd and even.
#include "base/kel_sort.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

TEST(Sort, TwoHalvesGiveTheStableSortsOrder)
{
    std::mt19937 random(5);
    for (const size_t size : {0, 1, 2, 3, 7, 1000, 1001}) {
        for (const int keys : {1, 3, 1000000}) {
            SCOPED_TRACE(std::to_string(size) + " elements, " + std::to_string(keys) + " keys");
            // The key, and the place it came from, which the order must keep.
            std::vector<std::pair<int, size_t>> v;
            for (size_t i = 0; i < size; ++i)
                v.emplace_back(std::uniform_int_distribution<int>(0, keys - 1)(random), i);
            const auto less = [](const auto &a, const auto &b) { return a.first < b.first; };
            std::vector<std::pair<int, size_t>> expected = v;
            std::stable_sort(expected.begin(), expected.end(), less);
            std::vector<std::pair<int, size_t>> twoHalves = v, oneThread = v;
            kel_stable_sort_two(twoHalves, less, 2);
            kel_stable_sort_two(oneThread, less, size + 1);
            EXPECT_EQ(twoHalves, expected);
            EXPECT_EQ(oneThread, expected);
        }
    }
}

} // namespace
