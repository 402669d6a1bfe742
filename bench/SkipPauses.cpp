// A preloadable library for the whole-program benchmark: with it in LD_PRELOAD, nanosleep returns
// at once, so the export's pause before each item (and any other sleep) takes neither time nor
// CPU. The program's CPU time under it is the CPU time of its work alone, which the benchmark
// shows beside the time of the real run: on a machine where every sleep and wake-up is costly,
// the pauses' share is then visible instead of estimated.

#include <ctime>

extern "C" int nanosleep(const struct timespec*, struct timespec* remaining) {
    if (remaining) {
        *remaining = timespec{};
    }
    return 0;
}
