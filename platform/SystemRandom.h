#pragma once
// The operating system's cryptographic random source (getrandom). Everything that becomes a key,
// a secret or a value sent next to one draws from here.

#include <cstddef>

namespace platform {

// Fills `count` bytes from the kernel's random source, waiting only until the source has been
// initialised at boot. Interrupted and short reads are resumed. False (and the bytes unspecified)
// only when the source cannot be read at all.
bool FillSystemRandom(void* bytes, size_t count);

}  // namespace platform
