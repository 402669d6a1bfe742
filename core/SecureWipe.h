#pragma once
// Wiping secrets (keys, pads, passwords, hash states) when they are released. A plain memset of
// memory that is never read again is a dead store the optimiser may delete; these wipes are
// followed by a compiler barrier that makes the zeroed bytes observable, so they stay.

#include <cstddef>

// Sets `count` bytes to zero in a way the compiler cannot drop. Null with count 0 is fine.
void SecureWipe(void* bytes, size_t count);

// Wipes a whole object of trivially copyable type (an array, a key schedule, a state struct).
template <typename T>
void SecureWipeObject(T& object) {
    SecureWipe(&object, sizeof(object));
}
