/*
 * Wraps malloc, realloc and free with a test schedule of failures. g_armed is checked first with a
 * relaxed load, so when no failure is scheduled the allocations never touch the mutex. While
 * armed, each allocation asks ScheduledToFail under the mutex. That call uses up the succeeding
 * count, then the failing one, and disarms itself when the failing count runs out.
 */
#include "core/Memory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace qvmem {
namespace {

// The failure schedule. `g_armed` keeps the common path to one relaxed load.
std::atomic<bool> g_armed{false};
std::mutex g_scheduleLock;
long g_succeedingLeft = 0;
long g_failingLeft = 0;  // negative: every allocation after the succeeding ones fails

bool ScheduledToFail() {
    std::lock_guard<std::mutex> hold(g_scheduleLock);
    // Example: FailAllocations(2, 1) lets calls 1 and 2 succeed and fails call 3. Call 4 disarms
    // and succeeds.
    if (g_succeedingLeft > 0) {
        --g_succeedingLeft;
        return false;
    }
    if (g_failingLeft == 0) {
        g_armed.store(false);
        return false;
    }
    if (g_failingLeft > 0) {
        --g_failingLeft;
    }
    return true;
}

}  // namespace

void* Allocate(size_t bytes) {
    if (g_armed.load(std::memory_order_relaxed) && ScheduledToFail()) {
        return nullptr;
    }
    // Zero bytes asks for one, so a null result always means exhaustion.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* Reallocate(void* block, size_t bytes) {
    if (g_armed.load(std::memory_order_relaxed) && ScheduledToFail()) {
        return nullptr;
    }
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void Free(void* block) {
    std::free(block);
}

void FailAllocations(long succeeding, long failing) {
    std::lock_guard<std::mutex> hold(g_scheduleLock);
    g_succeedingLeft = succeeding;
    g_failingLeft = failing;
    // failing 0 disarms at once. A negative count stays armed after the succeeding ones.
    g_armed.store(failing != 0);
}

}  // namespace qvmem
