// Poly1305 on 256-bit registers: four blocks at a time, one per 64-bit lane, in radix 2^26 so
// that VPMULUDQ's 32 x 32-bit products and their sums stay below 2^64. Lane j accumulates blocks
// j, j + 4, j + 8, ...: each step is H = (H + M) r^4, and the last step multiplies the lanes by
// r^4, r^3, r^2 and r instead, so that their sum is the sequential result. Only called when
// CpuFeatures reports AVX2 (Poly1305 checks).

#include "net/crypto/Poly1305.h"

#include "core/SecureWipe.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define AVX2_TARGET __attribute__((target("avx2")))

namespace {

constexpr uint64_t kMask26 = (1u << 26) - 1;

// A 130-bit value as five 26-bit limbs in each of four lanes.
struct Lanes {
    __m256i limb[5];
};

// Five limbs of one value (each below 2^26, the top one a little more) from a fully carried
// value in the 44/44/42-bit form.
void ToRadix26(const uint64_t h[3], uint64_t out[5]) {
    const uint64_t low = h[0] | (h[1] << 44);
    const uint64_t middle = (h[1] >> 20) | (h[2] << 24);
    const uint64_t top = h[2] >> 40;
    out[0] = low & kMask26;
    out[1] = (low >> 26) & kMask26;
    out[2] = ((low >> 52) | (middle << 12)) & kMask26;
    out[3] = (middle >> 14) & kMask26;
    out[4] = (middle >> 40) | (top << 24);
}

AVX2_TARGET inline __m256i Mask26() {
    return _mm256_set1_epi64x(static_cast<long long>(kMask26));
}

// Four blocks of 16 bytes as limbs, each with 2^128 added.
AVX2_TARGET inline Lanes LoadBlocks(const unsigned char* data) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    // Low and high 8 bytes of blocks 0, 1, 2, 3 in lanes 0, 1, 2, 3.
    const __m256i low = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
    const __m256i high = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
    const __m256i mask = Mask26();
    Lanes m;
    m.limb[0] = _mm256_and_si256(low, mask);
    m.limb[1] = _mm256_and_si256(_mm256_srli_epi64(low, 26), mask);
    m.limb[2] = _mm256_and_si256(
        _mm256_or_si256(_mm256_srli_epi64(low, 52), _mm256_slli_epi64(high, 12)), mask);
    m.limb[3] = _mm256_and_si256(_mm256_srli_epi64(high, 14), mask);
    m.limb[4] = _mm256_or_si256(_mm256_srli_epi64(high, 40), _mm256_set1_epi64x(1 << 24));
    return m;
}

// The five column sums of H R before carrying, R given with its limbs and 5 times them.
AVX2_TARGET inline void MultiplySums(const Lanes& h, const Lanes& r, const Lanes& r5,
                                     __m256i d[5]) {
#define MUL(a, b) _mm256_mul_epu32(a, b)
    d[0] = MUL(h.limb[0], r.limb[0]);
    d[1] = MUL(h.limb[0], r.limb[1]);
    d[2] = MUL(h.limb[0], r.limb[2]);
    d[3] = MUL(h.limb[0], r.limb[3]);
    d[4] = MUL(h.limb[0], r.limb[4]);
    d[0] = _mm256_add_epi64(d[0], MUL(h.limb[1], r5.limb[4]));
    d[1] = _mm256_add_epi64(d[1], MUL(h.limb[1], r.limb[0]));
    d[2] = _mm256_add_epi64(d[2], MUL(h.limb[1], r.limb[1]));
    d[3] = _mm256_add_epi64(d[3], MUL(h.limb[1], r.limb[2]));
    d[4] = _mm256_add_epi64(d[4], MUL(h.limb[1], r.limb[3]));
    d[0] = _mm256_add_epi64(d[0], MUL(h.limb[2], r5.limb[3]));
    d[1] = _mm256_add_epi64(d[1], MUL(h.limb[2], r5.limb[4]));
    d[2] = _mm256_add_epi64(d[2], MUL(h.limb[2], r.limb[0]));
    d[3] = _mm256_add_epi64(d[3], MUL(h.limb[2], r.limb[1]));
    d[4] = _mm256_add_epi64(d[4], MUL(h.limb[2], r.limb[2]));
    d[0] = _mm256_add_epi64(d[0], MUL(h.limb[3], r5.limb[2]));
    d[1] = _mm256_add_epi64(d[1], MUL(h.limb[3], r5.limb[3]));
    d[2] = _mm256_add_epi64(d[2], MUL(h.limb[3], r5.limb[4]));
    d[3] = _mm256_add_epi64(d[3], MUL(h.limb[3], r.limb[0]));
    d[4] = _mm256_add_epi64(d[4], MUL(h.limb[3], r.limb[1]));
    d[0] = _mm256_add_epi64(d[0], MUL(h.limb[4], r5.limb[1]));
    d[1] = _mm256_add_epi64(d[1], MUL(h.limb[4], r5.limb[2]));
    d[2] = _mm256_add_epi64(d[2], MUL(h.limb[4], r5.limb[3]));
    d[3] = _mm256_add_epi64(d[3], MUL(h.limb[4], r5.limb[4]));
    d[4] = _mm256_add_epi64(d[4], MUL(h.limb[4], r.limb[0]));
#undef MUL
}

// Carries the column sums back into limbs of about 26 bits (2^130 = 5).
AVX2_TARGET inline Lanes Carry(__m256i d[5]) {
    const __m256i mask = Mask26();
    Lanes h;
    __m256i c = _mm256_srli_epi64(d[0], 26);
    h.limb[0] = _mm256_and_si256(d[0], mask);
    d[1] = _mm256_add_epi64(d[1], c);
    c = _mm256_srli_epi64(d[3], 26);
    h.limb[3] = _mm256_and_si256(d[3], mask);
    d[4] = _mm256_add_epi64(d[4], c);
    c = _mm256_srli_epi64(d[1], 26);
    h.limb[1] = _mm256_and_si256(d[1], mask);
    d[2] = _mm256_add_epi64(d[2], c);
    c = _mm256_srli_epi64(d[4], 26);
    h.limb[4] = _mm256_and_si256(d[4], mask);
    h.limb[0] = _mm256_add_epi64(h.limb[0], _mm256_add_epi64(c, _mm256_slli_epi64(c, 2)));
    c = _mm256_srli_epi64(d[2], 26);
    h.limb[2] = _mm256_and_si256(d[2], mask);
    h.limb[3] = _mm256_add_epi64(h.limb[3], c);
    c = _mm256_srli_epi64(h.limb[0], 26);
    h.limb[0] = _mm256_and_si256(h.limb[0], mask);
    h.limb[1] = _mm256_add_epi64(h.limb[1], c);
    c = _mm256_srli_epi64(h.limb[3], 26);
    h.limb[3] = _mm256_and_si256(h.limb[3], mask);
    h.limb[4] = _mm256_add_epi64(h.limb[4], c);
    return h;
}

AVX2_TARGET inline Lanes Broadcast(const uint64_t limbs[5]) {
    Lanes out;
    for (int k = 0; k < 5; ++k) {
        out.limb[k] = _mm256_set1_epi64x(static_cast<long long>(limbs[k]));
    }
    return out;
}

AVX2_TARGET inline Lanes TimesFive(const Lanes& r) {
    Lanes out;
    for (int k = 0; k < 5; ++k) {
        out.limb[k] = _mm256_add_epi64(r.limb[k], _mm256_slli_epi64(r.limb[k], 2));
    }
    return out;
}

}  // namespace

AVX2_TARGET size_t Poly1305BlocksAvx2(uint64_t h[3], const uint64_t powers[4][3],
                                      const unsigned char* data, size_t blocks) {
    const size_t groups = blocks / 4;
    if (groups == 0) {
        return 0;
    }
    uint64_t limbs[4][5];
    for (int i = 0; i < 4; ++i) {
        ToRadix26(powers[i], limbs[i]);  // r^1 .. r^4
    }
    const Lanes r4 = Broadcast(limbs[3]);
    const Lanes r4Five = TimesFive(r4);
    Lanes last;  // lane j gets r^(4 - j)
    for (int k = 0; k < 5; ++k) {
        last.limb[k] = _mm256_setr_epi64x(
            static_cast<long long>(limbs[3][k]), static_cast<long long>(limbs[2][k]),
            static_cast<long long>(limbs[1][k]), static_cast<long long>(limbs[0][k]));
    }
    const Lanes lastFive = TimesFive(last);

    // The running value enters lane 0 with the first group.
    uint64_t start[5];
    ToRadix26(h, start);
    Lanes acc;
    for (int k = 0; k < 5; ++k) {
        acc.limb[k] = _mm256_setr_epi64x(static_cast<long long>(start[k]), 0, 0, 0);
    }
    __m256i d[5];
    for (size_t g = 0; g < groups; ++g, data += 64) {
        const Lanes m = LoadBlocks(data);
        for (int k = 0; k < 5; ++k) {
            acc.limb[k] = _mm256_add_epi64(acc.limb[k], m.limb[k]);
        }
        if (g + 1 < groups) {
            MultiplySums(acc, r4, r4Five, d);
        } else {
            MultiplySums(acc, last, lastFive, d);
        }
        acc = Carry(d);
    }
    // Sum the lanes, then carry fully into the 44/44/42-bit form.
    uint64_t sum[5];
    for (int k = 0; k < 5; ++k) {
        alignas(32) uint64_t lane[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane), acc.limb[k]);
        sum[k] = lane[0] + lane[1] + lane[2] + lane[3];
    }
    uint64_t c = sum[0] >> 26;
    sum[0] &= kMask26;
    for (int k = 1; k < 5; ++k) {
        sum[k] += c;
        c = sum[k] >> 26;
        sum[k] &= kMask26;
    }
    sum[0] += c * 5;
    c = sum[0] >> 26;
    sum[0] &= kMask26;
    sum[1] += c;
    h[0] = (sum[0] | (sum[1] << 26)) & 0xfffffffffff;
    h[1] = ((sum[1] >> 18) | (sum[2] << 8) | (sum[3] << 34)) & 0xfffffffffff;
    h[2] = (sum[3] >> 10) | (sum[4] << 16);
    SecureWipeObject(limbs);
    SecureWipeObject(start);
    SecureWipeObject(sum);
    return groups * 4;
}

#else

size_t Poly1305BlocksAvx2(uint64_t*, const uint64_t (*)[3], const unsigned char*, size_t) {
    return 0;
}

#endif
