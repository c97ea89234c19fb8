#pragma once
// What the benchmark programs share: the median of their samples, the time since a moment and
// the path of a program built beside them.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace kvr4::bench {

using Clock = std::chrono::steady_clock;

// The median of the samples; 0 for none.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

inline double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

#ifdef KVR4_BIN_DIR
// A program of this build ("kvr4", "kvr4sim").
inline std::string BuiltProgram(const char* name) {
    return std::string(KVR4_BIN_DIR) + "/" + name;
}
#endif

} // namespace kvr4::bench
