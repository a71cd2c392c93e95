// Slab of fixed-size slots in 2 MiB blocks with the huge-page advice. Each
// block starts with its header, so a slot finds its block by masking its
// address. Blocks are mapped directly (not from malloc) so that they can be
// aligned and returned whole. Not for general allocation.
#include "base/kel_slab.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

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

// A block's memory, aligned to its size; NULL when the system has none.
void *map_block()
{
    // Twice the size, then the unaligned head and tail are unmapped.
    void *raw = mmap(nullptr, 2 * kel_slab::BLOCK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = round_up(start, kel_slab::BLOCK);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (uintptr_t tail = start + 2 * kel_slab::BLOCK - (aligned + kel_slab::BLOCK))
        munmap(reinterpret_cast<void *>(aligned + kel_slab::BLOCK), tail);
    // Only advice: without transparent huge pages the block still works.
    madvise(reinterpret_cast<void *>(aligned), kel_slab::BLOCK, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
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
    drop_ready();
}

kel_slab::block *kel_slab::new_block()
{
    void *raw = ready_;
    if (raw) {
        std::memcpy(&ready_, raw, sizeof(void *));
        --ready_count_;
    } else if (!(raw = map_block())) {
        throw std::bad_alloc();
    }
    auto *b = new (raw) block;
    b->room = static_cast<char *>(raw) + HEADER;
    b->end = static_cast<char *>(raw) + BLOCK;
    ++blocks_;
    taken_.fetch_add(1, std::memory_order_relaxed);
    return b;
}

void kel_slab::put_ready(void *raw)
{
    std::lock_guard<std::mutex> lock(mu_);
    std::memcpy(raw, &ready_, sizeof(void *));
    ready_ = raw;
    ++ready_count_;
}

void kel_slab::drop_ready()
{
    std::lock_guard<std::mutex> lock(mu_);
    while (void *raw = ready_) {
        std::memcpy(&ready_, raw, sizeof(void *));
        munmap(raw, BLOCK);
    }
    ready_count_ = 0;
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

size_t kel_slab::ready() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return ready_count_;
}

struct kel_slab_ahead::worker {
    std::atomic<bool> stop{false};
    std::thread thread;
};

kel_slab_ahead::kel_slab_ahead(kel_slab &slab, size_t blocks, until end) : slab_(slab)
{
    if (blocks < 2 || std::thread::hardware_concurrency() < 2)
        return;
    auto w = std::make_unique<worker>();
    try {
        const size_t taken = slab.taken_.load(std::memory_order_relaxed);
        w->thread = std::thread([&slab, blocks, taken, end, w = w.get()] {
            const long page = sysconf(_SC_PAGESIZE);
            const size_t step = page > 0 ? static_cast<size_t>(page) : 4096;
            const auto more = [&](size_t made) {
                if (w->stop.load(std::memory_order_relaxed))
                    return false;
                const size_t since = slab.taken_.load(std::memory_order_relaxed) - taken;
                if (end == until::first_taken)
                    return made < blocks && since == 0;
                return since + slab.ready() < blocks;
            };
            for (size_t i = 0; more(i); ++i) {
                auto *raw = static_cast<volatile char *>(map_block());
                if (!raw)
                    return;
                // One write for each page: with a huge page the first one
                // brings the whole block, and the rest cost nothing.
                for (size_t off = 0; off < kel_slab::BLOCK; off += step)
                    raw[off] = 0;
                slab.put_ready(const_cast<char *>(raw));
            }
        });
    } catch (const std::system_error &) {
        return;
    }
    worker_ = w.release();
}

kel_slab_ahead::~kel_slab_ahead()
{
    if (!worker_)
        return;
    worker_->stop.store(true, std::memory_order_relaxed);
    worker_->thread.join();
    delete worker_;
    slab_.drop_ready();
}
