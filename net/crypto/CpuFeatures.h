#pragma once
// CpuFeatures: the processor extensions the fast paths of the primitives use, found at run time
// so that one build runs everywhere and takes the fast path where the processor has it.
//
// A primitive asks Active() when it is keyed (ciphers) or starts a message (hashes) and keeps
// that choice until the next one: a stream never switches paths half-way. Tests and the benchmark
// limit the active set (ScopedCpuFeatureLimit) to run the portable paths on the same inputs.

#include <cstdint>

struct CpuFeatures {
    bool aesNi = false;  // AES round instructions (AES-128/256 encryption and decryption)
    bool shaNi = false;  // SHA-1 round and message instructions, with SSSE3 and SSE4.1
    // AES round instructions on 256-bit registers (VAES with AVX2, and the operating system
    // saving those registers): two blocks per instruction where blocks are independent.
    bool vaes = false;
    // Carry-less multiplication (PCLMULQDQ), for GHASH.
    bool pclmul = false;
    // Carry-less multiplication on 256-bit registers (VPCLMULQDQ with AVX2, and the operating
    // system saving those registers): two GHASH products per instruction.
    bool vpclmul = false;
    // AVX2 integer instructions on 256-bit registers (with the operating system saving them).
    bool avx2 = false;
    // AVX-512 Foundation on 512-bit registers (with the operating system saving them).
    bool avx512 = false;
    // BMI2 (RORX, MULX, flag-free shifts), for the 64-bit rotations of SHA-512.
    bool bmi2 = false;

    // What this processor offers (read once).
    static CpuFeatures Detected();
    // What the primitives may use now: Detected() within the current limit.
    static CpuFeatures Active();
    // No extensions at all: every primitive on its portable path.
    static CpuFeatures None() { return CpuFeatures{}; }
};

// Limits the active features to `allowed` (and what the processor has) for the life of a scope.
// Process-wide; meant for tests and benchmarks, which run one at a time.
class ScopedCpuFeatureLimit {
public:
    explicit ScopedCpuFeatureLimit(CpuFeatures allowed);
    ~ScopedCpuFeatureLimit();
    ScopedCpuFeatureLimit(const ScopedCpuFeatureLimit&) = delete;
    ScopedCpuFeatureLimit& operator=(const ScopedCpuFeatureLimit&) = delete;

private:
    CpuFeatures previous_;
};
