// Checked allocation for the few places that still manage raw memory (C
// interfaces, byte buffers handed to libraries). Running out of memory ends
// the process with a located message, so no caller ever sees a NULL result.
// Not for ordinary C++ code: std::string, std::vector and std::unique_ptr
// already own their memory.
#pragma once

#include <cstddef>

// Like malloc/calloc/realloc, but never return NULL: on failure they print
// "<location>: out of memory (<n> bytes)" to standard error and abort.
// A size of 0 still returns a distinct, freeable block.
void *kel_malloc(size_t size);
void *kel_calloc(size_t count, size_t size);
void *kel_realloc(void *ptr, size_t size);

// Releases memory of the functions above and of kel_strdup; NULL is ignored.
void kel_free(void *ptr);

// New copy of the text, to be released with kel_free; NULL gives NULL.
char *kel_strdup(const char *text);
