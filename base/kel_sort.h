// A stable sort that takes the second core for a long vector: its halves
// are sorted on two threads at once, then merged. The result is that of
// std::stable_sort. Each half is compared only with itself while both run,
// and the merge, on the caller's thread, takes the first half's element
// first among equal ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <thread>
#include <vector>

// less must not throw and may be called from two threads at once, each on
// elements of its own half.
template <class Vector, class Less>
void kel_stable_sort_two(Vector &v, Less less, size_t twoFrom)
{
    if (v.size() < std::max<size_t>(twoFrom, 2) || std::thread::hardware_concurrency() < 2) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::thread aside([&] { std::stable_sort(mid, v.end(), less); });
    std::stable_sort(v.begin(), mid, less);
    aside.join();
    // Of the vector's own kind (its allocator too).
    Vector out;
    out.reserve(v.size());
    std::merge(std::make_move_iterator(v.begin()), std::make_move_iterator(mid), std::make_move_iterator(mid),
               std::make_move_iterator(v.end()), std::back_inserter(out), less);
    v.swap(out);
}
