#include "net/crypto/ConstantTime.h"

#include <cstdint>

bool ConstantTimeEquals(const void* a, const void* b, size_t count) {
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    unsigned difference = 0;
    for (size_t i = 0; i < count; ++i) {
        difference |= static_cast<unsigned>(left[i] ^ right[i]);
    }
    // Fold to one bit without a comparison the compiler could turn into an early exit:
    // (difference - 1) has bit 8 set only when difference was 0 (it is at most 0xFF).
    // The volatile read keeps the optimiser from reasoning about the value's origin.
    volatile unsigned folded = difference;
    return ((folded - 1u) >> 8) & 1u;
}
