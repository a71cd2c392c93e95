// Fixed-size slots for records that a data file holds by the hundred
// thousand (the bookings of a period). Slots are cut from 2 MiB blocks that
// the kernel may back with huge pages: reading a large file then costs a
// few dozen page faults instead of tens of thousands, and on virtual
// machines those faults cost more than parsing the file. Blocks that become
// empty go back to the system.
// Not a general allocator: one slot size per slab, no arrays, no resizing.
#pragma once

#include <atomic>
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

    // Blocks held now, with slots or room for them (for tests).
    size_t blocks() const;
    // Blocks made ready ahead (kel_slab_ahead) and not taken yet (for tests).
    size_t ready() const;

private:
    friend class kel_slab_ahead;
    struct block;
    block *new_block();
    void link(block *b);
    void unlink(block *b);
    void put_ready(void *raw);
    void drop_ready();

    size_t size_;
    mutable std::mutex mu_;
    block *avail_ = nullptr; // blocks with a free slot or untouched room
    size_t blocks_ = 0;
    void *ready_ = nullptr; // blocks made ready ahead, each holding the next one's address
    size_t ready_count_ = 0;
    std::atomic<size_t> taken_{0}; // blocks taken into use so far
};

// While it lives, a thread of its own maps up to `blocks` blocks for the
// slab and writes to every page of each, then leaves them for alloc() to
// take. The kernel's clearing of the new pages (on a virtual machine also
// the host's work behind it) is then done beside the caller, on another
// core, instead of at the caller's first use of each block: for a caller
// that has other work to do before it makes many records, such as a
// file's reader that deciphers before it parses. The thread stops once the
// slab takes a block into use (until::first_taken): from then on the
// caller's own threads need the cores. A caller that then makes its records
// on one core lets it go on beside it (until::all_made): it stops once the
// blocks taken since it began and those ready make `blocks`, whoever made
// them. When it goes, the blocks not taken go back to the system.
// Nothing happens for fewer than two blocks, on a machine of one core, or
// when no thread can start.
class kel_slab_ahead {
public:
    enum class until { first_taken, all_made };
    kel_slab_ahead(kel_slab &slab, size_t blocks, until end = until::first_taken);
    ~kel_slab_ahead();
    kel_slab_ahead(const kel_slab_ahead &) = delete;
    kel_slab_ahead &operator=(const kel_slab_ahead &) = delete;

private:
    struct worker;
    kel_slab &slab_;
    worker *worker_ = nullptr;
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
