// Measures the pause the export makes before each item: measure_sleep COUNT calls the platform's
// SleepMs(2) COUNT times and prints the mean length of one call in milliseconds, then the mean
// CPU time (user + sys) one call costs, in milliseconds, so that a benchmark can tell the
// pauses' part of a timed run.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    if (count <= 0) {
        std::fputs("usage: measure_sleep COUNT\n", stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        platform::SleepMs(2);
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("%.4f %.5f\n", elapsed.count() / static_cast<double>(count),
                cpuMs / static_cast<double>(count));
    return 0;
}
