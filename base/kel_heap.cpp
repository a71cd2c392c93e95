// Heap release and holding through the C library's settings.
#include "base/kel_heap.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__GLIBC__)
// glibc's own figures: its default thresholds and the largest block it
// lets come from the heap instead of a mapping of its own.
constexpr int defaultThreshold = 128 * 1024;
constexpr int largestFromHeap = 32 * 1024 * 1024;
#endif

// The thread of kel_heap_free_later, started with its first job.
class sweeper {
public:
    static sweeper &get()
    {
        static sweeper s;
        return s;
    }
    ~sweeper()
    {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    void add(std::function<void()> job)
    {
        std::lock_guard lock(m_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        jobs_.push_back(std::move(job));
        ++given_;
        ready_.notify_one();
    }
    void wait()
    {
        std::unique_lock lock(m_);
        const unsigned long long until = given_;
        done_cv_.wait(lock, [&] { return done_ >= until; });
    }

private:
    sweeper() = default;
    void run()
    {
        std::unique_lock lock(m_);
        for (;;) {
            ready_.wait(lock, [&] { return !jobs_.empty() || stop_; });
            if (jobs_.empty())
                return;
            unsigned long long ran = 0;
            while (!jobs_.empty()) {
                std::function<void()> job = std::move(jobs_.front());
                jobs_.pop_front();
                lock.unlock();
                if (job)
                    job();
                job = nullptr;
                lock.lock();
                ++ran;
            }
            // Once per batch: a trim walks the whole heap.
            lock.unlock();
            kel_heap_give_back();
            lock.lock();
            done_ += ran;
            done_cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable ready_;
    std::condition_variable done_cv_;
    std::deque<std::function<void()>> jobs_;
    unsigned long long given_ = 0;
    unsigned long long done_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

void kel_heap_free_later(std::function<void()> job)
{
    sweeper::get().add(std::move(job));
}

void kel_heap_free_wait()
{
    sweeper::get().wait();
}

void kel_heap_give_back()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {
int holds = 0;
} // namespace

kel_heap_hold::kel_heap_hold(at_end end) : end_(end)
{
    if (holds++ > 0)
        return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, largestFromHeap);
    mallopt(M_TRIM_THRESHOLD, 2 * largestFromHeap);
#endif
}

kel_heap_hold::~kel_heap_hold()
{
    if (--holds > 0)
        return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, defaultThreshold);
    mallopt(M_TRIM_THRESHOLD, defaultThreshold);
    if (end_ == at_end::give_back)
        malloc_trim(0);
#endif
}

bool kel_heap_held()
{
    return holds > 0;
}

namespace {
constexpr size_t hugePage = size_t{2} << 20;
} // namespace

void *kel_heap_huge_new(size_t bytes)
{
    if (bytes < kel_heap_huge_from)
        return ::operator new(bytes);
    // Whole pieces: the first and the last would otherwise be small pages.
    if (bytes > static_cast<size_t>(-1) - hugePage)
        throw std::bad_alloc();
    const size_t whole = (bytes + hugePage - 1) & ~(hugePage - 1);
    void *block = ::operator new(whole, std::align_val_t(hugePage));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the block is as good.
    madvise(block, whole, MADV_HUGEPAGE);
#endif
    return block;
}

void kel_heap_huge_delete(void *block, size_t bytes) noexcept
{
    if (bytes < kel_heap_huge_from)
        ::operator delete(block);
    else
        ::operator delete(block, std::align_val_t(hugePage));
}
