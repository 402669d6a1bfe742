#pragma once
// Runs our code and its peers on the same input in the same benchmark, taking turns: every
// iteration runs each contestant once, in order, and times it by the CPU clock of the running
// thread (other processes on a shared machine then disturb the figures much less than they
// disturb wall-clock time). After the loop every contestant's output is checked, and the
// counters report each one's rate in GB/s (median of its runs) and, for every peer, the ratio
// of our median time to the peer's (below 1: ours is faster).
//
// The first contestant is ours; its time is the benchmark's manual time, so the usual columns
// show our figures. Register such a benchmark with ->UseManualTime().

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace sidebyside {

struct Contestant {
    std::string name;             // a short name: "ours", "libdeflate", "zlib", ...
    std::function<void()> run;    // one whole run over the input
    std::function<bool()> check;  // after the loop: whether the last run's output is right
};

// `bytes` is the amount each run processes (for the rates).
void Run(benchmark::State& state, double bytes, const std::vector<Contestant>& contestants);

// The CPU time of the calling thread, in seconds.
double ThreadCpuSeconds();

}  // namespace sidebyside
