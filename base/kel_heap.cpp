// Heap release and holding through the C library's settings.
#include "base/kel_heap.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// glibc's own figures: its default thresholds and the largest block it
// lets come from the heap instead of a mapping of its own.
constexpr int defaultThreshold = 128 * 1024;
constexpr int largestFromHeap = 32 * 1024 * 1024;
#endif

} // namespace

void kel_heap_give_back()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

kel_heap_hold::kel_heap_hold()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, largestFromHeap);
    mallopt(M_TRIM_THRESHOLD, 2 * largestFromHeap);
#endif
}

kel_heap_hold::~kel_heap_hold()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, defaultThreshold);
    mallopt(M_TRIM_THRESHOLD, defaultThreshold);
    malloc_trim(0);
#endif
}
