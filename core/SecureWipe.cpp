#include "core/SecureWipe.h"

#include <cstring>

void SecureWipe(void* bytes, size_t count) {
    if (!bytes || count == 0) {
        return;
    }
    std::memset(bytes, 0, count);
    // The barrier tells the compiler the zeroed memory may be read, so the store stays.
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}
