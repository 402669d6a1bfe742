#include "compress/Crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr size_t kSlices = 16;
using Table = std::array<uint32_t, 256>;
using CrcTables = std::array<Table, kSlices>;

// tables[0] is the classic byte-at-a-time table; tables[k][b] is the CRC of byte b followed by
// k zero bytes. With them sixteen bytes fold into the CRC through sixteen independent lookups,
// so the chain of dependent steps is one per 16 bytes instead of one per byte.
constexpr CrcTables MakeTables() {
    CrcTables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        }
        tables[0][byte] = crc;
    }
    for (size_t k = 1; k < kSlices; ++k) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            const uint32_t previous = tables[k - 1][byte];
            tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables kTables = MakeTables();

// Long inputs go four lanes at a time: four consecutive stretches of kLaneBytes each get a CRC
// of their own, computed side by side in one loop, so that four chains of dependent lookups
// overlap instead of one waiting for the next. The CRC register is linear in its input, so the
// lanes join afterwards: the register after lane A then lane B is the register after A, moved
// on by kLaneBytes zero bytes, XOR the register of B alone (started from zero).
constexpr size_t kLanes = 4;  // as lane0 .. lane3 below
constexpr size_t kLaneBytes = 4096;

// A linear map of the register, as the images of its 32 bits.
using Operator = std::array<uint32_t, 32>;

constexpr uint32_t Apply(const Operator& op, uint32_t crc) {
    uint32_t result = 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (crc >> bit & 1) {
            result ^= op[bit];
        }
    }
    return result;
}

// The register after `count` zero bytes (a power of two), by squaring the one-byte step.
constexpr Operator ZeroBytesOperator(size_t count) {
    Operator op{};
    for (uint32_t bit = 0; bit < 32; ++bit) {
        const uint32_t crc = uint32_t{1} << bit;
        op[bit] = (crc >> 8) ^ kTables[0][crc & 0xFF];
    }
    for (size_t bytes = 1; bytes < count; bytes *= 2) {
        Operator squared{};
        for (uint32_t bit = 0; bit < 32; ++bit) {
            squared[bit] = Apply(op, op[bit]);
        }
        op = squared;
    }
    return op;
}

// The same operator as four byte-indexed tables.
constexpr std::array<Table, 4> MakeLaneShift() {
    static_assert((kLaneBytes & (kLaneBytes - 1)) == 0);
    const Operator columns = ZeroBytesOperator(kLaneBytes);
    std::array<Table, 4> shift{};
    for (uint32_t part = 0; part < 4; ++part) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            for (uint32_t bit = 0; bit < 8; ++bit) {
                if (byte >> bit & 1) {
                    shift[part][byte] ^= columns[8 * part + bit];
                }
            }
        }
    }
    return shift;
}

constexpr std::array<Table, 4> kLaneShift = MakeLaneShift();

uint32_t ShiftOverLane(uint32_t crc) {
    return kLaneShift[0][crc & 0xFF] ^ kLaneShift[1][(crc >> 8) & 0xFF] ^
           kLaneShift[2][(crc >> 16) & 0xFF] ^ kLaneShift[3][crc >> 24];
}

uint32_t LoadLittleEndian32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The lookups for the four bytes of one 32-bit quarter of a 16-byte step; `highestTable` is
// the table of its first byte.
[[gnu::always_inline]] inline uint32_t Fold(uint32_t word, size_t highestTable) {
    return kTables[highestTable][word & 0xFF] ^ kTables[highestTable - 1][(word >> 8) & 0xFF] ^
           kTables[highestTable - 2][(word >> 16) & 0xFF] ^ kTables[highestTable - 3][word >> 24];
}

// The register moved on by the 16 bytes at p (the register is not complemented here). Forced
// inline: the lanes only overlap when their steps sit side by side in one loop body.
[[gnu::always_inline]] inline uint32_t Step16(uint32_t crc, const unsigned char* p) {
    return Fold(LoadLittleEndian32(p) ^ crc, 15) ^ Fold(LoadLittleEndian32(p + 4), 11) ^
           Fold(LoadLittleEndian32(p + 8), 7) ^ Fold(LoadLittleEndian32(p + 12), 3);
}

// ---------------------------------------------------------------- carry-less multiplication
//
// Where the processor multiplies without carries (x86 PCLMULQDQ), 64 bytes fold into the
// register a step: four 128-bit accumulators are each multiplied by x^(4*128+32) and
// x^(4*128-32) modulo the polynomial and the next 64 bytes added, then the four fold into one,
// the last 16-byte steps into that, and 128 bits reduce to the 32-bit register (through 96 and
// 64 bits, then Barrett reduction with floor(x^64 / P)). The constants are those powers of x
// modulo P, bit-reflected (the register is bit-reflected), worked out here from the polynomial.

constexpr uint64_t kPolynomialNormal = 0x104C11DB7;  // x^32 + ... + 1, the unreflected form

constexpr uint64_t Reflect33(uint64_t value) {
    uint64_t reflected = 0;
    for (int bit = 0; bit < 33; ++bit) {
        reflected |= ((value >> bit) & 1) << (32 - bit);
    }
    return reflected;
}

constexpr uint64_t PowerOfXModP(int exponent) {
    uint64_t remainder = 1;
    for (int i = 0; i < exponent; ++i) {
        remainder <<= 1;
        if (remainder & (uint64_t{1} << 32)) {
            remainder ^= kPolynomialNormal;
        }
    }
    return Reflect33(remainder);
}

constexpr uint64_t QuotientOfX64ByP() {
    uint64_t quotient = 0;
    unsigned __int128 remainder = static_cast<unsigned __int128>(1) << 64;
    for (int shift = 64 - 32; shift >= 0; --shift) {
        if ((remainder >> (shift + 32)) & 1) {
            quotient |= uint64_t{1} << shift;
            remainder ^= static_cast<unsigned __int128>(kPolynomialNormal) << shift;
        }
    }
    return Reflect33(quotient);
}

constexpr uint64_t kFold8Low = PowerOfXModP(8 * 128 + 32);
constexpr uint64_t kFold8High = PowerOfXModP(8 * 128 - 32);
constexpr uint64_t kFold2Low = PowerOfXModP(2 * 128 + 32);
constexpr uint64_t kFold2High = PowerOfXModP(2 * 128 - 32);
constexpr uint64_t kFold4Low = PowerOfXModP(4 * 128 + 32);
constexpr uint64_t kFold4High = PowerOfXModP(4 * 128 - 32);
constexpr uint64_t kFold1Low = PowerOfXModP(128 + 32);
constexpr uint64_t kFold1High = PowerOfXModP(128 - 32);
constexpr uint64_t kFold96 = PowerOfXModP(64);
constexpr uint64_t kMu = QuotientOfX64ByP();
constexpr uint64_t kPolynomialReflected = Reflect33(kPolynomialNormal);
static_assert(kFold4Low == 0x154442bd4 && kPolynomialReflected == 0x1DB710641);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_CRC32_CARRYLESS 1

[[gnu::target("pclmul,sse4.1")]] inline __m128i FoldInto(__m128i accumulator, __m128i constants,
                                                         __m128i data) {
    const __m128i low = _mm_clmulepi64_si128(accumulator, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(accumulator, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i Load128(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The register (not complemented) after the bytes folded into `x0` and then `count` more
// bytes at p (a multiple of 16): they fold in 16 bytes a step, then 128 bits reduce to 32.
[[gnu::target("pclmul,sse4.1")]] inline uint32_t FinishCarryless(__m128i x0, const unsigned char* p,
                                                                 size_t count) {
    const __m128i fold1 =
        _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
    for (; count >= 16; p += 16, count -= 16) {
        x0 = FoldInto(x0, fold1, Load128(p));
    }
    // 128 bits to 64, 96 to 64, then Barrett reduction to 32.
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x0, fold1, 0x10), _mm_srli_si128(x0, 8));
    x = _mm_xor_si128(
        _mm_clmulepi64_si128(_mm_and_si128(x, low32),
                             _mm_set_epi64x(0, static_cast<long long>(kFold96)), 0x00),
        _mm_srli_si128(x, 4));
    const __m128i barrett =
        _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPolynomialReflected));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
}

// The register (not complemented) moved on by `count` bytes: at least 64, a multiple of 16.
[[gnu::target("pclmul,sse4.1")]] uint32_t FoldCarryless(uint32_t crc, const unsigned char* p,
                                                        size_t count) {
    const __m128i fold4 =
        _mm_set_epi64x(static_cast<long long>(kFold4High), static_cast<long long>(kFold4Low));
    const __m128i fold1 =
        _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load128(p + 16);
    __m128i x2 = Load128(p + 32);
    __m128i x3 = Load128(p + 48);
    for (p += 64, count -= 64; count >= 64; p += 64, count -= 64) {
        x0 = FoldInto(x0, fold4, Load128(p));
        x1 = FoldInto(x1, fold4, Load128(p + 16));
        x2 = FoldInto(x2, fold4, Load128(p + 32));
        x3 = FoldInto(x3, fold4, Load128(p + 48));
    }
    x0 = FoldInto(FoldInto(FoldInto(x0, fold1, x1), fold1, x2), fold1, x3);
    return FinishCarryless(x0, p, count);
}

// The same with 256-bit carry-less multiplication (VPCLMULQDQ), 128 bytes a step: four 256-bit
// accumulators of two 128-bit lanes each, every lane moved on by 128 bytes a step; then the
// four fold into one (32 bytes apart), its two lanes into one, and the rest as above.
// `count`: at least 128, a multiple of 16.
constexpr size_t kWideFoldMinimum = 256;  // below this the narrow road is as fast

[[gnu::target("vpclmulqdq,avx2,pclmul,sse4.1")]] inline __m256i FoldWide(__m256i accumulator,
                                                                         __m256i constants,
                                                                         __m256i data) {
    const __m256i low = _mm256_clmulepi64_epi128(accumulator, constants, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(accumulator, constants, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), data);
}

[[gnu::target("vpclmulqdq,avx2,pclmul,sse4.1")]] inline __m256i Load256(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("vpclmulqdq,avx2,pclmul,sse4.1")]] uint32_t FoldCarrylessWide(uint32_t crc,
                                                                            const unsigned char* p,
                                                                            size_t count) {
    const __m256i fold8 =
        _mm256_set_epi64x(static_cast<long long>(kFold8High), static_cast<long long>(kFold8Low),
                          static_cast<long long>(kFold8High), static_cast<long long>(kFold8Low));
    const __m256i fold2 =
        _mm256_set_epi64x(static_cast<long long>(kFold2High), static_cast<long long>(kFold2Low),
                          static_cast<long long>(kFold2High), static_cast<long long>(kFold2Low));
    __m256i y0 = _mm256_xor_si256(Load256(p),
                                  _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m256i y1 = Load256(p + 32);
    __m256i y2 = Load256(p + 64);
    __m256i y3 = Load256(p + 96);
    for (p += 128, count -= 128; count >= 128; p += 128, count -= 128) {
        y0 = FoldWide(y0, fold8, Load256(p));
        y1 = FoldWide(y1, fold8, Load256(p + 32));
        y2 = FoldWide(y2, fold8, Load256(p + 64));
        y3 = FoldWide(y3, fold8, Load256(p + 96));
    }
    const __m256i y = FoldWide(FoldWide(FoldWide(y0, fold2, y1), fold2, y2), fold2, y3);
    const __m128i fold1 =
        _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
    const __m128i x0 = FoldInto(_mm256_castsi256_si128(y), fold1, _mm256_extracti128_si256(y, 1));
    return FinishCarryless(x0, p, count);
}

bool HasWideCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("vpclmulqdq") &&
                            __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
                            __builtin_cpu_supports("sse4.1");
    return has;
}

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

}  // namespace

uint32_t Crc32::UpdatePortable(uint32_t crc, const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    crc = ~crc;
    for (; count >= kLanes * kLaneBytes; count -= kLanes * kLaneBytes, p += kLanes * kLaneBytes) {
        // Four named registers rather than an array, so that they stay in registers.
        uint32_t lane0 = crc, lane1 = 0, lane2 = 0, lane3 = 0;
        for (size_t offset = 0; offset < kLaneBytes; offset += kSlices) {
            lane0 = Step16(lane0, p + offset);
            lane1 = Step16(lane1, p + kLaneBytes + offset);
            lane2 = Step16(lane2, p + 2 * kLaneBytes + offset);
            lane3 = Step16(lane3, p + 3 * kLaneBytes + offset);
        }
        crc = ShiftOverLane(ShiftOverLane(ShiftOverLane(lane0) ^ lane1) ^ lane2) ^ lane3;
    }
    for (; count >= kSlices; count -= kSlices, p += kSlices) {
        crc = Step16(crc, p);
    }
    for (; count; --count, ++p) {
        crc = (crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFF];
    }
    return ~crc;
}

uint32_t Crc32::Update(uint32_t crc, const void* bytes, size_t count) {
#if QV_CRC32_CARRYLESS
    if (count >= kWideFoldMinimum && HasWideCarrylessMultiply()) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        const size_t folded = count & ~size_t{15};
        const uint32_t reg = FoldCarrylessWide(~crc, p, folded);
        return UpdatePortable(~reg, p + folded, count - folded);
    }
#endif
    return UpdateNarrow(crc, bytes, count);
}

uint32_t Crc32::UpdateNarrow(uint32_t crc, const void* bytes, size_t count) {
#if QV_CRC32_CARRYLESS
    if (count >= 64 && HasCarrylessMultiply()) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        const size_t folded = count & ~size_t{15};
        const uint32_t reg = FoldCarryless(~crc, p, folded);
        return UpdatePortable(~reg, p + folded, count - folded);
    }
#endif
    return UpdatePortable(crc, bytes, count);
}
