// Fixed-size slots for records that a data file holds by the hundred
// thousand (the bookings of a period). Slots are cut from 2 MiB blocks that
// the kernel may back with huge pages: reading a large file then costs a
// few dozen page faults instead of tens of thousands, and on virtual
// machines those faults cost more than parsing the file. Blocks that become
// empty go back to the system.
// Not a general allocator: one slot size per slab, no arrays, no resizing.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>

class kel_slab {
public:
    // Bytes per block; blocks are aligned to their size.
    static constexpr size_t BLOCK = size_t(2) << 20;

    // Slots of size bytes (rounded up to 16; at most a quarter of a block,
    // larger sizes are asserted).
    explicit kel_slab(size_t size);
    // Returns the blocks to the system: every slot must have been freed.
    // A slab that backs a record type is never destroyed (see
    // ov_buchungen.cpp), since records may be freed during exit.
    ~kel_slab();
    kel_slab(const kel_slab &) = delete;
    kel_slab &operator=(const kel_slab &) = delete;

    // An uninitialised slot, aligned to 16; throws std::bad_alloc when the
    // system has no memory. Safe from any thread.
    void *alloc();
    // Gives back a slot of this slab; NULL is ignored. Safe from any thread.
    void free(void *slot);

    // Blocks held now (for tests).
    size_t blocks() const;

private:
    struct block;
    block *new_block();
    void link(block *b);
    void unlink(block *b);

    size_t size_;
    mutable std::mutex mu_;
    block *avail_ = nullptr; // blocks with a free slot or untouched room
    size_t blocks_ = 0;
};

// Whether records come from slabs: not under AddressSanitizer, which is to
// see every record as a heap block of its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kel_slab_used = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kel_slab_used = false;
#else
inline constexpr bool kel_slab_used = true;
#endif
#else
inline constexpr bool kel_slab_used = true;
#endif

// The slab of T's records, made at its first use and never destroyed:
// records may be freed during exit, or on another thread while the program
// ends.
template <class T>
kel_slab &kel_slab_of()
{
    static kel_slab *slab = new kel_slab(sizeof(T));
    return *slab;
}

// The bodies of T's own operator new and delete: T itself from its slab,
// a derived type (another size) from the heap.
template <class T>
void *kel_slab_new(size_t size)
{
    if (kel_slab_used && size == sizeof(T))
        return kel_slab_of<T>().alloc();
    return ::operator new(size);
}
template <class T>
void kel_slab_delete(void *rec, size_t size)
{
    if (kel_slab_used && size == sizeof(T))
        kel_slab_of<T>().free(rec);
    else
        ::operator delete(rec);
}
