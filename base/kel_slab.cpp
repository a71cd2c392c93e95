// Slab of fixed-size slots in 2 MiB blocks with the huge-page advice. Each
// block starts with its header, so a slot finds its block by masking its
// address. Blocks are mapped directly (not from malloc) so that they can be
// aligned and returned whole. Not for general allocation.
#include "base/kel_slab.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

struct kel_slab::block {
    block *prev = nullptr, *next = nullptr; // in avail_ while listed
    bool listed = false;
    void *free_list = nullptr; // freed slots, each holding the next one's address
    size_t live = 0;           // slots handed out and not freed
    char *room;                // first slot never handed out
    char *end;
};

namespace {

constexpr size_t ALIGN = 16;
constexpr size_t HEADER = 128; // the block header, before the first slot

size_t round_up(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

} // namespace

kel_slab::kel_slab(size_t size) : size_(round_up(size ? size : 1, ALIGN))
{
    static_assert(sizeof(block) <= HEADER, "the block header fits before the first slot");
    assert(size_ <= BLOCK / 4);
}

kel_slab::~kel_slab()
{
    while (avail_) {
        block *b = avail_;
        assert(b->live == 0);
        unlink(b);
        b->~block();
        munmap(b, BLOCK);
    }
}

kel_slab::block *kel_slab::new_block()
{
    // Twice the size, then the unaligned head and tail are unmapped.
    void *raw = mmap(nullptr, 2 * BLOCK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = round_up(start, BLOCK);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (uintptr_t tail = start + 2 * BLOCK - (aligned + BLOCK))
        munmap(reinterpret_cast<void *>(aligned + BLOCK), tail);
    // Only advice: without transparent huge pages the block still works.
    madvise(reinterpret_cast<void *>(aligned), BLOCK, MADV_HUGEPAGE);
    auto *b = new (reinterpret_cast<void *>(aligned)) block;
    b->room = reinterpret_cast<char *>(aligned) + HEADER;
    b->end = reinterpret_cast<char *>(aligned) + BLOCK;
    ++blocks_;
    return b;
}

void kel_slab::link(block *b)
{
    b->prev = nullptr;
    b->next = avail_;
    if (avail_)
        avail_->prev = b;
    avail_ = b;
    b->listed = true;
}

void kel_slab::unlink(block *b)
{
    if (b->prev)
        b->prev->next = b->next;
    else
        avail_ = b->next;
    if (b->next)
        b->next->prev = b->prev;
    b->prev = b->next = nullptr;
    b->listed = false;
}

void *kel_slab::alloc()
{
    std::lock_guard<std::mutex> lock(mu_);
    block *b = avail_;
    if (!b) {
        b = new_block();
        link(b);
    }
    void *slot;
    if (b->free_list) {
        slot = b->free_list;
        std::memcpy(&b->free_list, slot, sizeof(void *));
    } else {
        slot = b->room;
        b->room += size_;
    }
    ++b->live;
    if (!b->free_list && b->room + size_ > b->end)
        unlink(b); // full
    return slot;
}

void kel_slab::free(void *slot)
{
    if (!slot)
        return;
    std::lock_guard<std::mutex> lock(mu_);
    auto *b = reinterpret_cast<block *>(reinterpret_cast<uintptr_t>(slot) & ~(BLOCK - 1));
    assert(b->live > 0);
    std::memcpy(slot, &b->free_list, sizeof(void *));
    b->free_list = slot;
    --b->live;
    if (!b->listed)
        link(b);
    // An empty block goes back unless it is the last one with room: a
    // record made and dropped again and again must not map and unmap.
    if (b->live == 0 && (b->prev || b->next)) {
        unlink(b);
        b->~block();
        munmap(b, BLOCK);
        --blocks_;
    }
}

size_t kel_slab::blocks() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return blocks_;
}
