// The process's heap as a whole: giving its free memory back to the system
// after a large document and its window were freed.
// Not an allocator (see kel_slab.h for the records of large files).
#pragma once

// Gives the free memory of the heap back to the system (glibc's
// malloc_trim): freed pages stay resident otherwise until the program ends.
// Does nothing where the C library has no such call.
void kel_heap_give_back();
