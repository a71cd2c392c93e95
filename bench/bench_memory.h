// Peak resident memory for the benchmarks' peak_mb counters (Linux /proc);
// not a memory profiler.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace ov_bench {

// Gives freed set-up memory back and restarts the peak (VmHWM) from here.
inline void reset_peak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Restarts the peak from here without giving anything back first, so that
// what follows runs on the heap the program left.
inline void restart_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident memory since the last reset, in MB.
inline double peak_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // kB
    return 0;
}

} // namespace ov_bench
