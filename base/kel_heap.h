// The process's heap as a whole: giving its free memory back to the system
// after a large document and its window were freed, and keeping it for a
// stretch of work that frees and takes the same large buffers over and over;
// and the few buffers of many megabytes that are filled at once, in huge
// pages. Not an allocator of small blocks (see kel_slab.h for the records of
// large files).
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Gives the free memory of the heap back to the system (glibc's
// malloc_trim): freed pages stay resident otherwise until the program ends.
// Does nothing where the C library has no such call.
void kel_heap_give_back();

// Runs the job on the heap's own thread, then gives the free memory back:
// for what a closed window held (a large journal's rows and bookings, some
// hundred thousand blocks), which its user need not wait for while it is
// freed. The job must touch nothing but what it was handed. Jobs run one
// after another in the order given; an empty job only gives memory back.
// The thread ends with the program, once every job has run.
void kel_heap_free_later(std::function<void()> job);
// Returns once every job given so far has run and the memory went back.
void kel_heap_free_wait();

// While one lives, blocks of up to 32 MiB come from the heap and the memory
// freed at its top stays with it: for work that takes and frees the same
// large buffers again and again (the PDF writer takes two of 10 MiB for
// every page; a journal of a hundred thousand bookings sorts, indexes and
// lays out its rows in buffers of some megabytes at every change of view),
// each of which the system would otherwise map, clear and take back every
// time. Holds nest: the settings stay until the last one ends. Then the
// heap's thresholds are the C library's defaults (128 KiB, no longer
// adapting) and, unless the hold was told to leave that to a later
// kel_heap_free_later, its free memory goes back to the system. Holds are
// made and ended on one thread. Does nothing where the C library has no
// such settings.
class kel_heap_hold {
public:
    enum class at_end { give_back, keep };
    explicit kel_heap_hold(at_end end = at_end::give_back);
    ~kel_heap_hold();
    kel_heap_hold(const kel_heap_hold &) = delete;
    kel_heap_hold &operator=(const kel_heap_hold &) = delete;

private:
    at_end end_;
};

// Whether a kel_heap_hold lives (for tests).
bool kel_heap_held();

// A block for a buffer of many megabytes that is filled at once: from
// kel_heap_huge_from bytes on, it is whole 2 MiB pieces of the heap, aligned
// so, with the huge-page advice. Filling it then takes a fault for every
// 2 MiB instead of every 4 KiB, where the system has huge pages (on a
// virtual machine a fault may cost some microseconds). A smaller one is an
// ordinary block. Freed with kel_heap_huge_delete and the same size.
inline constexpr size_t kel_heap_huge_from = size_t{4} << 20;
void *kel_heap_huge_new(size_t bytes);
void kel_heap_huge_delete(void *block, size_t bytes) noexcept;

// An allocator for the few buffers of many megabytes that a pass over a long
// list takes and fills at once (sort entries, an index): kel_heap_huge_new.
template <class T>
struct kel_huge_alloc {
    using value_type = T;
    kel_huge_alloc() = default;
    template <class U>
    kel_huge_alloc(const kel_huge_alloc<U> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(kel_heap_huge_new(n * sizeof(T)));
    }
    void deallocate(T *block, size_t n) noexcept { kel_heap_huge_delete(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const kel_huge_alloc<U> &) const noexcept
    {
        return true;
    }
};

template <class T>
using kel_huge_vector = std::vector<T, kel_huge_alloc<T>>;

// The same, whose new elements are left as they come (default-initialized,
// so a plain struct's fields are not set): for a buffer that a pass fills
// element by element, often on two threads. Zeroed first, every page of it
// would be written once on one core before the pass, and a part the pass
// never reads would still be written.
template <class T>
struct kel_huge_raw_alloc : kel_huge_alloc<T> {
    template <class U>
    struct rebind {
        using other = kel_huge_raw_alloc<U>;
    };
    kel_huge_raw_alloc() = default;
    template <class U>
    kel_huge_raw_alloc(const kel_huge_raw_alloc<U> &) noexcept
    {
    }
    template <class U>
    void construct(U *at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(at)) U;
    }
    template <class U, class... A>
    void construct(U *at, A &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<A>(args)...);
    }
};

template <class T>
using kel_huge_buffer = std::vector<T, kel_huge_raw_alloc<T>>;
