// Makes one step of the safe-write helper fail with EIO (or the errno
// given: ENOSPC for a full disk), for as long as the object lives: the n-th
// call of that step ("write", "flush", "fsync", "close", "rename", and the
// tree steps "mkdir", "fsync-dir", "rename-dir", "remove") fails, every
// other call passes.
#pragma once

#include "base/kel_atomic_file.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ov_test {

class IoFault {
public:
    explicit IoFault(std::string step, int nth = 1, int err = 0)
    {
        step_ = std::move(step);
        left_ = nth;
        kel_io_set_fault_errno(err);
        kel_io_set_fault_hook(&hook);
    }
    ~IoFault()
    {
        kel_io_set_fault_hook(nullptr);
        kel_io_set_fault_errno(0);
    }
    IoFault(const IoFault &) = delete;
    IoFault &operator=(const IoFault &) = delete;

private:
    static int hook(const char *step) { return step_ == step && --left_ == 0 ? 1 : 0; }
    static inline std::string step_;
    static inline int left_ = 0;
};

} // namespace ov_test

namespace ov_test {

// Records every step of the write seam, in order, for as long as it lives:
// which directory steps come before a file that names their result.
class IoSteps {
public:
    IoSteps()
    {
        steps_.clear();
        kel_io_set_fault_hook(&hook);
    }
    ~IoSteps() { kel_io_set_fault_hook(nullptr); }
    IoSteps(const IoSteps &) = delete;
    IoSteps &operator=(const IoSteps &) = delete;

    // The steps among names, in the order they came.
    std::vector<std::string> only(std::initializer_list<std::string_view> names) const
    {
        std::vector<std::string> out;
        for (const std::string &s : steps_)
            if (std::find(names.begin(), names.end(), s) != names.end())
                out.push_back(s);
        return out;
    }

private:
    static int hook(const char *step)
    {
        steps_.emplace_back(step);
        return 0;
    }
    static inline std::vector<std::string> steps_;
};

} // namespace ov_test
