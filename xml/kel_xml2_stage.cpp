// The stage's thread: blocks taken in order until the end or a failure.
#include "xml/kel_xml2_stage.h"

#include <utility>

// st_ collects the work's messages on the stage's own stack until finish() moves them; the thread
// is started in the body, after every member run() uses has been built.
kel_xml2_stage::kel_xml2_stage(work_fn work) : work_(std::move(work)), st_(kel_err_new())
{
    thread_ = std::thread([this] { run(); });
}

kel_xml2_stage::~kel_xml2_stage()
{
    // finish() joins the thread before the stack is freed, because the work may still be pushing
    // onto st_; a null target drops those messages.
    finish(nullptr);
    kel_err_free(st_);
}

int kel_xml2_stage::put(std::string &block)
{
    std::unique_lock lock(m_);
    room_.wait(lock, [&] { return queue_.size() < DEPTH || failed_; });
    if (failed_)
        return 1;
    // The caller's buffer is emptied and, when a spare is waiting, replaced by that spare, so its
    // capacity is reused for the next block.
    queue_.push_back(std::move(block));
    block.clear();
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    ready_.notify_one();
    return 0;
}

int kel_xml2_stage::finish(kel_el_estack *st)
{
    if (thread_.joinable()) {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }
    if (!failed_)
        return 0;
    // Popped top first: pushed back in reverse keeps their order.
    std::vector<std::pair<std::string, int>> msgs;
    std::string text;
    int code = 0;
    while (kel_err_pop(st_, &text, &code) == 1)
        msgs.emplace_back(text, code);
    if (st)
        for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
            kel_err_push_text(st, it->second, it->first.c_str());
    return 1;
}

void kel_xml2_stage::run()
{
    for (;;) {
        std::string block;
        bool last = false;
        {
            std::unique_lock lock(m_);
            // The queue is checked before done_, so every block put before finish() is still
            // worked on, and the call with last comes only once the queue is empty.
            ready_.wait(lock, [&] { return !queue_.empty() || done_; });
            if (queue_.empty())
                last = true;
            else {
                block = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        room_.notify_one();
        const int rc = work_(block, last, st_);
        std::lock_guard lock(m_);
        if (rc) {
            failed_ = true;
            queue_.clear();
            room_.notify_one();
            return;
        }
        if (last)
            return;
        block.clear();
        if (spare_.size() < DEPTH)
            spare_.push_back(std::move(block));
    }
}
