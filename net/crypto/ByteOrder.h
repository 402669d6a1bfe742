/*
 * Each function copies through memcpy, which works at any alignment and without type-punned
 * pointer access. It swaps bytes only when the native order differs from the requested one, and
 * that choice is made at compile time with `if constexpr`. Each Load is the inverse of the Store
 * with the same order and width, so a stored word reads back unchanged.
 */
#pragma once
// Loads and stores of 32- and 64-bit words in a fixed byte order, from any alignment. Compilers
// turn each into one move (plus a byte swap where the orders differ).

#include <bit>
#include <cstdint>
#include <cstring>

namespace cryptobytes {

inline uint32_t LoadLe32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    // For the bytes 01 02 03 04, LoadLe32 gives 0x04030201 and LoadBe32 gives 0x01020304.
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap32(v);
    }
    return v;
}

inline uint32_t LoadBe32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap32(v);
    }
    return v;
}

inline void StoreLe32(unsigned char* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap32(v);
    }
    std::memcpy(p, &v, 4);
}

inline void StoreBe32(unsigned char* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap32(v);
    }
    std::memcpy(p, &v, 4);
}

inline uint64_t LoadLe64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

inline void StoreLe64(unsigned char* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    std::memcpy(p, &v, 8);
}

inline uint64_t LoadBe64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
    }
    return v;
}

inline void StoreBe64(unsigned char* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
    }
    std::memcpy(p, &v, 8);
}

}  // namespace cryptobytes
