// Heap release through the C library.
#include "base/kel_heap.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void kel_heap_give_back()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
