#include "core/SecureWipe.h"

#include <cstring>

void SecureWipe(void* bytes, size_t count) {
    if (bytes == nullptr || count == 0) {
        return;
    }
    std::memset(bytes, 0, count);
    // The empty assembly statement claims to read `bytes` and all of memory, so the stores above
    // must be complete before it and cannot be removed as dead.
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}
