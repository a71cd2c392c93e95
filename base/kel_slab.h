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
#include <string_view>
#include <vector>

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

// Blocks of a slab block's size and alignment that the program has written
// and needs no longer (a file's deciphered text once it is parsed), kept
// for slabs to take instead of mapping new ones. Memory the process has
// just written is backed already; fresh memory is cleared by the kernel at
// its first use and, on a virtual machine, often backed by the host first:
// there many times the cost of the work done in it. Owns its blocks: those
// not taken go back to the system with it, or at release().
class kel_spare_blocks {
public:
    kel_spare_blocks() = default;
    ~kel_spare_blocks() { release(); }
    kel_spare_blocks(const kel_spare_blocks &) = delete;
    kel_spare_blocks &operator=(const kel_spare_blocks &) = delete;

    // While a keep lives, the large buffers let go on its thread
    // (kel_block_text) give the blocks they wrote to `into` instead of
    // back to the system. Keeps nest; the innermost one takes them.
    class keep {
    public:
        explicit keep(kel_spare_blocks &into);
        ~keep();
        keep(const keep &) = delete;
        keep &operator=(const keep &) = delete;

    private:
        kel_spare_blocks *outer_;
    };
    // The innermost keep's blocks on this thread, or NULL.
    static kel_spare_blocks *kept();

    size_t size() const { return blocks_.size(); }
    // Takes a block (the caller's from now on); NULL when none is left.
    void *take();
    // The blocks not taken go back to the system.
    void release();

private:
    friend class kel_block_text;
    std::vector<void *> blocks_;
};

// A text of megabytes written once and read whole (a file's deciphered
// section), in memory of whole slab blocks with the huge-page advice: when
// it is let go while a kel_spare_blocks::keep lives on this thread, the
// blocks it wrote go there.
class kel_block_text {
public:
    kel_block_text() = default;
    ~kel_block_text() { reset(); }
    kel_block_text(const kel_block_text &) = delete;
    kel_block_text &operator=(const kel_block_text &) = delete;

    // Room for n bytes in all, the text kept; throws std::bad_alloc when
    // the system has no memory.
    void reserve(size_t n);
    void append(std::string_view s);
    // The whole text; bytes before let_go_before's point are no longer
    // there to be read.
    std::string_view view() const { return {data_, size_}; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    // Gives the whole blocks before byte n back to the system at once, not
    // to a keep: a text read front to back once need not be held whole
    // while what is made from it grows. The text is complete: no append or
    // reserve follows.
    void let_go_before(size_t n);
    // Empty, its memory let go (see above).
    void reset();

private:
    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t gone_ = 0; // bytes at the front given back, whole blocks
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
    // Blocks wanted of one slab.
    struct want {
        kel_slab *slab;
        size_t blocks;
    };
    kel_slab_ahead(kel_slab &slab, size_t blocks, until end = until::first_taken);
    // One thread for the blocks of several slabs that the caller fills side
    // by side (a record and the row that shows it): each next block goes to
    // the slab whose share made or taken so far is the smallest, so that
    // the caller, which takes from all of them as it goes, finds blocks
    // ready in each. Only until::all_made; two blocks at least in all.
    // Blocks of spare, as many as the slabs want, are made ready first.
    explicit kel_slab_ahead(std::vector<want> wants, kel_spare_blocks *spare = nullptr);
    ~kel_slab_ahead();
    kel_slab_ahead(const kel_slab_ahead &) = delete;
    kel_slab_ahead &operator=(const kel_slab_ahead &) = delete;

private:
    struct worker;
    void start(until end);
    std::vector<want> wants_;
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
