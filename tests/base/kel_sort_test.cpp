// The two-thread stable sort gives what std::stable_sort gives: many equal
// keys keep their order, in lists short and long, odd and even.
#include "base/kel_sort.h"

#include "base/kel_heap.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

TEST(Sort, TwoHalvesGiveTheStableSortsOrder)
{
    std::mt19937 random(5);
    // Random keys, and halves that each sort wholly before the other: the
    // merge on two threads then splits where one half ends.
    enum Fill { Random, Rising, Falling };
    for (const size_t size : {0, 1, 2, 3, 7, 1000, 1001}) {
        for (const int keys : {1, 3, 1000000})
        for (const Fill fill : {Random, Rising, Falling}) {
            SCOPED_TRACE(std::to_string(size) + " elements, " + std::to_string(keys) + " keys, fill " +
                         std::to_string(fill));
            // The key, and the place it came from, which the order must keep.
            std::vector<std::pair<int, size_t>> v;
            for (size_t i = 0; i < size; ++i) {
                const int r = std::uniform_int_distribution<int>(0, keys - 1)(random);
                const int ordered = static_cast<int>(static_cast<long long>(i) * keys / static_cast<long long>(std::max<size_t>(size, 1)));
                v.emplace_back(fill == Random ? r : fill == Rising ? ordered : keys - 1 - ordered, i);
            }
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

// A buffer whose elements come unset (as the list's sort keeps its entries
// in): the merge writes every element of the result, in huge pages too.
TEST(Sort, ABufferOfUnsetElementsIsSortedWhole)
{
    struct Entry {
        int key;
        unsigned at;
    };
    std::mt19937 random(7);
    const size_t size = (size_t{6} << 20) / sizeof(Entry) + 3;
    kel_huge_buffer<Entry> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = Entry{std::uniform_int_distribution<int>(0, 99)(random), static_cast<unsigned>(i)};
    std::vector<Entry> expected(v.begin(), v.end());
    const auto less = [](const Entry &a, const Entry &b) { return a.key < b.key; };
    std::stable_sort(expected.begin(), expected.end(), less);
    kel_stable_sort_two(v, less, 2);
    ASSERT_EQ(v.size(), expected.size());
    EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin(),
                           [](const Entry &a, const Entry &b) { return a.key == b.key && a.at == b.at; }));
}

} // namespace
