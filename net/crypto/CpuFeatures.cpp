/*
 * Probes the processor once with CPUID and XGETBV and caches the result. That result is masked
 * with a process-wide atomic bit set, which ScopedCpuFeatureLimit swaps in and later restores;
 * Active() is the AND of the two. On targets other than x86 the probe finds nothing.
 */
#include "net/crypto/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

CpuFeatures Probe() {
    CpuFeatures found;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Without leaf 1 every feature stays false.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return found;
    }
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    // Each feature also requires the instruction sets its fast path is paired with: SSE4.1 for
    // AES, and SSSE3 with SSE4.1 for carry-less multiplication.
    found.aesNi = (ecx & bit_AES) != 0 && sse41;
    const bool pclmul = (ecx & bit_PCLMUL) != 0 && ssse3 && sse41;
    found.pclmul = pclmul;
    // 256-bit registers are usable only when the operating system saves them (XCR0 bits 1, 2).
    bool ymmSaved = false;
    bool zmmSaved = false;
    if ((ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0) {
        unsigned xcr0Low = 0, xcr0High = 0;
        // XGETBV with ECX 0 reads XCR0. It runs only when OSXSAVE says the instruction is enabled.
        __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        ymmSaved = (xcr0Low & 6) == 6;
        zmmSaved = ymmSaved && (xcr0Low & 0xE0) == 0xE0;  // opmask and both halves of zmm
    }
    // Leaf 7 overwrites the registers, which is why the leaf-1 bits were copied into locals above.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        found.shaNi = (ebx & bit_SHA) != 0 && ssse3 && sse41;
        found.vaes = found.aesNi && ymmSaved && (ebx & bit_AVX2) != 0 && (ecx & bit_VAES) != 0;
        found.avx2 = ymmSaved && (ebx & bit_AVX2) != 0;
        found.vpclmul = pclmul && found.avx2 && (ecx & bit_VPCLMULQDQ) != 0;
        found.avx512 = zmmSaved && found.avx2 && (ebx & bit_AVX512F) != 0;
        found.bmi2 = (ebx & bit_BMI2) != 0;
    }
#endif
    return found;
}

// The limit as bits, so that readers on any thread see a whole value.
constexpr unsigned kAesNi = 1;
constexpr unsigned kShaNi = 2;
constexpr unsigned kVaes = 4;
constexpr unsigned kPclmul = 8;
constexpr unsigned kAvx2 = 16;
constexpr unsigned kAvx512 = 32;
constexpr unsigned kBmi2 = 64;
constexpr unsigned kVpclmul = 128;
// Every feature is allowed until a limit is set.
std::atomic<unsigned> allowedBits{kAesNi | kShaNi | kVaes | kPclmul | kAvx2 | kAvx512 | kBmi2 |
                                  kVpclmul};

unsigned ToBits(CpuFeatures features) {
    return (features.aesNi ? kAesNi : 0) | (features.shaNi ? kShaNi : 0) |
           (features.vaes ? kVaes : 0) | (features.pclmul ? kPclmul : 0) |
           (features.avx2 ? kAvx2 : 0) | (features.avx512 ? kAvx512 : 0) |
           (features.bmi2 ? kBmi2 : 0) | (features.vpclmul ? kVpclmul : 0);
}

CpuFeatures FromBits(unsigned bits) {
    CpuFeatures features;
    features.aesNi = (bits & kAesNi) != 0;
    features.shaNi = (bits & kShaNi) != 0;
    features.vaes = (bits & kVaes) != 0;
    features.pclmul = (bits & kPclmul) != 0;
    features.avx2 = (bits & kAvx2) != 0;
    features.avx512 = (bits & kAvx512) != 0;
    features.bmi2 = (bits & kBmi2) != 0;
    features.vpclmul = (bits & kVpclmul) != 0;
    return features;
}

}  // namespace

CpuFeatures CpuFeatures::Detected() {
    // The static local is initialised once, thread-safely, on first use.
    static const CpuFeatures detected = Probe();
    return detected;
}

CpuFeatures CpuFeatures::Active() {
    // The AND means a limit can only remove features; allowing one the processor lacks has no
    // effect.
    return FromBits(ToBits(Detected()) & allowedBits.load(std::memory_order_relaxed));
}

// exchange installs the new limit and returns the old one in one atomic step. The destructor
// stores the old one back, so nested limits unwind in reverse order.
ScopedCpuFeatureLimit::ScopedCpuFeatureLimit(CpuFeatures allowed)
    : previous_(FromBits(allowedBits.exchange(ToBits(allowed)))) {}

ScopedCpuFeatureLimit::~ScopedCpuFeatureLimit() {
    allowedBits.store(ToBits(previous_));
}
