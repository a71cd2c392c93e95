// The process's heap as a whole: giving its free memory back to the system
// after a large document and its window were freed, and keeping it for a
// stretch of work that frees and takes the same large buffers over and over.
// Not an allocator (see kel_slab.h for the records of large files).
#pragma once

#include <functional>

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
