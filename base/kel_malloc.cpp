// Checked allocation: the one place where an allocation failure ends the
// process; everything above it may assume memory is there.
#include "base/kel_malloc.h"

#include "base/kel_err.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void out_of_memory(const std::string &where, size_t bytes)
{
    std::fprintf(stderr, "%s: out of memory (%zu bytes)\n", where.c_str(), bytes);
    std::abort();
}

} // namespace

void *kel_malloc(size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p)
        out_of_memory(KEL_LOC, size);
    return p;
}

void *kel_calloc(size_t count, size_t size)
{
    void *p = (count && size) ? std::calloc(count, size) : std::calloc(1, 1);
    if (!p)
        out_of_memory(KEL_LOC, count * size);
    return p;
}

void *kel_realloc(void *ptr, size_t size)
{
    // realloc(p, 0) may free p and return NULL; keep a live block instead.
    void *p = std::realloc(ptr, size ? size : 1);
    if (!p)
        out_of_memory(KEL_LOC, size);
    return p;
}

void kel_free(void *ptr)
{
    std::free(ptr);
}

char *kel_strdup(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char *p = static_cast<char *>(kel_malloc(n));
    std::memcpy(p, text, n);
    return p;
}
