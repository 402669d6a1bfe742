/*
 * Times each contestant in turn every iteration by thread CPU time and keeps all its times, then
 * checks the outputs once and reports median rates and ratios against the first contestant.
 */
#include "bench/SideBySide.h"

#include <time.h>

#include <algorithm>

namespace sidebyside {
namespace {

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An odd count takes the middle value; an even count averages the two middle ones, so
    // {1,2,3,4} gives 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Run(benchmark::State& state, double bytes, const std::vector<Contestant>& contestants) {
    std::vector<std::vector<double>> times(contestants.size());
    for (auto _ : state) {
        for (size_t i = 0; i < contestants.size(); ++i) {
            const double start = ThreadCpuSeconds();
            contestants[i].run();
            times[i].push_back(ThreadCpuSeconds() - start);
        }
        // Only the first contestant's latest time becomes the manual time, so the peers never
        // change the usual columns.
        state.SetIterationTime(times[0].back());
    }
    for (const Contestant& contestant : contestants) {
        // A contestant without a check counts as right.
        if (contestant.check && !contestant.check()) {
            state.SkipWithError((contestant.name + ": the output is not right").c_str());
            return;
        }
    }
    const double ours = Median(times[0]);
    for (size_t i = 0; i < contestants.size(); ++i) {
        const double median = Median(times[i]);
        // A zero median, as an empty list gives, yields a rate of 0 instead of a division by zero.
        state.counters[contestants[i].name + "_GBps"] = median > 0 ? bytes / median / 1e9 : 0;
        if (i > 0 && median > 0) {
            state.counters["ratio_" + contestants[i].name] = ours / median;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

}  // namespace sidebyside
