// A stage of a document's bytes on a thread of its own: blocks handed over
// in order, worked on (enciphered and written by the writer, hashed for the
// MAC by the reader) while the next block is made. Blocks are handed on by
// a mutex, so whatever the work touches is the caller's again once
// finish() returned. Not for use outside xml/.
#pragma once

#include "base/kel_err.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class kel_xml2_stage {
public:
    // work(block, last, st) takes one block (empty and last: the end); 0, or
    // 1 after pushing its messages onto st.
    using work_fn = std::function<int(std::string_view block, bool last, kel_el_estack *st)>;

    explicit kel_xml2_stage(work_fn work);
    // Lets the work end (finish without messages) and waits for it.
    ~kel_xml2_stage();
    kel_xml2_stage(const kel_xml2_stage &) = delete;
    kel_xml2_stage &operator=(const kel_xml2_stage &) = delete;

    // Takes the block (leaving an emptied spare buffer in its place); 1 once
    // the work has failed, which finish() then reports.
    int put(std::string &block);
    // Lets the work take the rest and the end and waits for it. 0, or 1
    // after moving its messages onto st (NULL: dropped).
    int finish(kel_el_estack *st);

private:
    static constexpr size_t DEPTH = 4; // blocks waiting: bounds the memory

    void run();

    work_fn work_;
    kel_el_estack *st_;
    std::mutex m_;
    std::condition_variable ready_; // a block is waiting, or done_
    std::condition_variable room_;  // the queue has room, or the work failed
    std::deque<std::string> queue_;
    std::vector<std::string> spare_;
    bool done_ = false;
    bool failed_ = false;
    std::thread thread_;
};
