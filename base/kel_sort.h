// A stable sort that takes the second core for a long vector: its halves
// are sorted on two threads at once, then merged, also on two threads. The
// result is that of std::stable_sort: the merge takes the first half's
// element first among equal ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

// less must not throw and may be called from two threads at once, each on
// elements of its own: no element is compared on both threads.
template <class Vector, class Less>
void kel_stable_sort_two(Vector &v, Less less, size_t twoFrom)
{
    if (v.size() < std::max<size_t>(twoFrom, 2) || std::thread::hardware_concurrency() < 2) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    // Where no thread can start, each part is done here in turn: the same
    // result, on one core.
    const auto sortSecond = [&] { std::stable_sort(mid, v.end(), less); };
    std::thread aside;
    try {
        aside = std::thread(sortSecond);
    } catch (const std::system_error &) {
        sortSecond();
    }
    std::stable_sort(v.begin(), mid, less);
    if (aside.joinable())
        aside.join();
    // The merge on both cores too: the first half of the result here, the
    // second beside it, each from where a merge of the whole would be at
    // that point. Of the vector's own kind (its allocator too): one whose
    // elements come unset is written only by the merges, each its own part.
    const size_t na = v.size() / 2, nb = v.size() - na, k = v.size() / 2;
    // The first half of the result takes a's first i and b's first k - i:
    // the least i where b's last one taken sorts before a's first one left.
    size_t lo = k > nb ? k - nb : 0, hi = std::min(k, na);
    while (lo < hi) {
        const size_t i = lo + (hi - lo) / 2;
        if (less(*(mid + static_cast<std::ptrdiff_t>(k - i - 1)), *(v.begin() + static_cast<std::ptrdiff_t>(i))))
            hi = i;
        else
            lo = i + 1;
    }
    const auto a = v.begin() + static_cast<std::ptrdiff_t>(lo);
    const auto b = mid + static_cast<std::ptrdiff_t>(k - lo);
    Vector out;
    out.resize(v.size());
    const auto second = out.begin() + static_cast<std::ptrdiff_t>(k);
    const auto mergeSecond = [&] {
        std::merge(std::make_move_iterator(a), std::make_move_iterator(mid), std::make_move_iterator(b),
                   std::make_move_iterator(v.end()), second, less);
    };
    std::thread later;
    try {
        later = std::thread(mergeSecond);
    } catch (const std::system_error &) {
        mergeSecond();
    }
    std::merge(std::make_move_iterator(v.begin()), std::make_move_iterator(a), std::make_move_iterator(mid),
               std::make_move_iterator(b), out.begin(), less);
    if (later.joinable())
        later.join();
    v.swap(out);
}
