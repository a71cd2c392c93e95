// Slab of fixed-size slots in 2 MiB blocks with the huge-page advice. Each
// block starts with its header, so a slot finds its block by masking its
// address. Blocks are mapped directly (not from malloc) so that they can be
// aligned and returned whole, or handed from a large text to a slab. Not
// for general allocation.
#include "base/kel_slab.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

// Room of `bytes` (whole blocks) aligned to a block, with the huge-page
// advice; NULL when the system has none.
char *map_blocks(size_t bytes)
{
    // A block more, then the unaligned head and tail are unmapped.
    void *raw = mmap(nullptr, bytes + kel_slab::BLOCK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = round_up(start, kel_slab::BLOCK);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (uintptr_t tail = start + bytes + kel_slab::BLOCK - (aligned + bytes))
        munmap(reinterpret_cast<void *>(aligned + bytes), tail);
    // Only advice: without transparent huge pages the memory still works.
    madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<char *>(aligned);
}

// A block's memory; NULL when the system has none.
void *map_block()
{
    return map_blocks(kel_slab::BLOCK);
}

// The innermost kel_spare_blocks::keep of the thread.
thread_local kel_spare_blocks *innermost_keep = nullptr;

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

kel_slab_ahead::kel_slab_ahead(kel_slab &slab, size_t blocks, until end) : wants_{{&slab, blocks}}
{
    start(end);
}

kel_slab_ahead::kel_slab_ahead(std::vector<want> wants, kel_spare_blocks *spare) : wants_(std::move(wants))
{
    // Written memory first, each block where the share is smallest, as the
    // thread does below.
    if (spare) {
        std::vector<size_t> given(wants_.size(), 0);
        for (;;) {
            size_t best = wants_.size();
            for (size_t i = 0; i < wants_.size(); ++i)
                if (given[i] < wants_[i].blocks &&
                    (best == wants_.size() ||
                     double(given[i]) / double(wants_[i].blocks) < double(given[best]) / double(wants_[best].blocks)))
                    best = i;
            if (best == wants_.size())
                break;
            void *raw = spare->take();
            if (!raw)
                break;
            wants_[best].slab->put_ready(raw);
            ++given[best];
        }
    }
    start(until::all_made);
}

void kel_slab_ahead::start(until end)
{
    size_t total = 0;
    for (const want &w : wants_)
        total += w.blocks;
    if (total < 2 || std::thread::hardware_concurrency() < 2)
        return;
    auto w = std::make_unique<worker>();
    try {
        std::vector<size_t> taken;
        for (const want &x : wants_)
            taken.push_back(x.slab->taken_.load(std::memory_order_relaxed));
        w->thread = std::thread([wants = wants_, taken = std::move(taken), end, w = w.get()] {
            const long page = sysconf(_SC_PAGESIZE);
            const size_t step = page > 0 ? static_cast<size_t>(page) : 4096;
            std::vector<size_t> made(wants.size(), 0);
            // The slab that needs a block most, or none.
            const auto next = [&]() -> kel_slab * {
                if (w->stop.load(std::memory_order_relaxed))
                    return nullptr;
                kel_slab *best = nullptr;
                double bestShare = 0;
                for (size_t i = 0; i < wants.size(); ++i) {
                    kel_slab &slab = *wants[i].slab;
                    const size_t since = slab.taken_.load(std::memory_order_relaxed) - taken[i];
                    size_t have;
                    if (end == until::first_taken) {
                        if (since != 0)
                            continue;
                        have = made[i];
                    } else {
                        have = since + slab.ready();
                    }
                    if (have >= wants[i].blocks)
                        continue;
                    const double share = double(have) / double(wants[i].blocks);
                    if (!best || share < bestShare) {
                        best = &slab;
                        bestShare = share;
                    }
                }
                return best;
            };
            while (kel_slab *slab = next()) {
                auto *raw = static_cast<volatile char *>(map_block());
                if (!raw)
                    return;
                // One write for each page: with a huge page the first one
                // brings the whole block, and the rest cost nothing.
                for (size_t off = 0; off < kel_slab::BLOCK; off += step)
                    raw[off] = 0;
                slab->put_ready(const_cast<char *>(raw));
                for (size_t i = 0; i < wants.size(); ++i)
                    if (wants[i].slab == slab)
                        ++made[i];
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
    for (const want &w : wants_)
        w.slab->drop_ready();
}

kel_spare_blocks::keep::keep(kel_spare_blocks &into) : outer_(innermost_keep)
{
    innermost_keep = &into;
}

kel_spare_blocks::keep::~keep()
{
    innermost_keep = outer_;
}

kel_spare_blocks *kel_spare_blocks::kept()
{
    return innermost_keep;
}

void *kel_spare_blocks::take()
{
    if (blocks_.empty())
        return nullptr;
    void *raw = blocks_.back();
    blocks_.pop_back();
    return raw;
}

void kel_spare_blocks::release()
{
    for (void *raw : blocks_)
        munmap(raw, kel_slab::BLOCK);
    blocks_.clear();
    blocks_.shrink_to_fit();
}

void kel_block_text::reserve(size_t n)
{
    if (n <= capacity_)
        return;
    assert(gone_ == 0);
    const size_t bytes = round_up(n, kel_slab::BLOCK);
    char *fresh = map_blocks(bytes);
    if (!fresh)
        throw std::bad_alloc();
    if (size_)
        std::memcpy(fresh, data_, size_);
    const size_t keptSize = size_;
    reset();
    data_ = fresh;
    size_ = keptSize;
    capacity_ = bytes;
}

void kel_block_text::append(std::string_view s)
{
    if (s.size() > capacity_ - size_)
        reserve(std::max(size_ + s.size(), capacity_ * 2));
    if (!s.empty())
        std::memcpy(data_ + size_, s.data(), s.size());
    size_ += s.size();
}

void kel_block_text::let_go_before(size_t n)
{
    const size_t upto = std::min(n, size_) / kel_slab::BLOCK * kel_slab::BLOCK;
    if (upto <= gone_)
        return;
    munmap(data_ + gone_, upto - gone_);
    gone_ = upto;
}

void kel_block_text::reset()
{
    if (!data_)
        return;
    // The blocks written to and still held, whole, to the keeper; the rest
    // was never touched and costs nothing to give back.
    const size_t first = gone_ / kel_slab::BLOCK;
    size_t kept = first;
    if (kel_spare_blocks *into = kel_spare_blocks::kept()) {
        const size_t written = size_ / kel_slab::BLOCK + (size_ % kel_slab::BLOCK ? 1 : 0);
        try {
            into->blocks_.reserve(into->blocks_.size() + (written - first));
            for (; kept < written; ++kept)
                into->blocks_.push_back(data_ + kept * kel_slab::BLOCK);
        } catch (const std::bad_alloc &) {
            kept = first;
        }
    }
    if (capacity_ > kept * kel_slab::BLOCK)
        munmap(data_ + kept * kel_slab::BLOCK, capacity_ - kept * kel_slab::BLOCK);
    data_ = nullptr;
    size_ = capacity_ = gone_ = 0;
}
