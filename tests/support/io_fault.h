// Makes one step of the safe-write helper fail with EIO, for as long as the
// object lives: the n-th call of that step ("write", "flush", "fsync",
// "close", "rename") fails, every other call passes.
#pragma once

#include "base/kel_atomic_file.h"

#include <string>

namespace ov_test {

class IoFault {
public:
    explicit IoFault(std::string step, int nth = 1)
    {
        step_ = std::move(step);
        left_ = nth;
        kel_io_set_fault_hook(&hook);
    }
    ~IoFault() { kel_io_set_fault_hook(nullptr); }
    IoFault(const IoFault &) = delete;
    IoFault &operator=(const IoFault &) = delete;

private:
    static int hook(const char *step) { return step_ == step && --left_ == 0 ? 1 : 0; }
    static inline std::string step_;
    static inline int left_ = 0;
};

} // namespace ov_test
