#pragma once
// Crc32: the CRC-32 of gzip members and zip entries (reflected polynomial 0xEDB88320, initial
// value and final complement 0xFFFFFFFF), computed incrementally.
//
// Cost: with carry-less multiplication (x86 PCLMULQDQ, looked for at run time) 64 bytes fold in
// a step, well under 0.1 cycle a byte; with its 256-bit form (VPCLMULQDQ) 128 bytes a step on
// inputs of 256 bytes or more, faster again. Otherwise one table lookup per byte, sixteen
// bytes a step, and on long inputs four independent lanes side by side; about 0.5 cycle a
// byte. The 20 KB of tables are built at compile time.

#include <cstddef>
#include <cstdint>

class Crc32 {
public:
    // Feeds bytes into a running CRC. Start from 0; the value after any number of calls is the
    // CRC-32 of everything fed so far (no final step is needed).
    static uint32_t Update(uint32_t crc, const void* bytes, size_t count);
    // The same with table lookups only, whatever the processor offers (Update folds 64 bytes a
    // step with carry-less multiplication where the processor has it).
    static uint32_t UpdatePortable(uint32_t crc, const void* bytes, size_t count);
    // The same with 128-bit carry-less multiplication at most (where the processor has it),
    // even where Update would use the 256-bit form (so that tests can hold the roads against
    // each other).
    static uint32_t UpdateNarrow(uint32_t crc, const void* bytes, size_t count);
};
