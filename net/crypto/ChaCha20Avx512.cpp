// ChaCha20 on 512-bit registers: sixteen blocks at once, register i holding word i of all
// sixteen (the counters differ by lane), with the processor's own 32-bit rotations. After the
// rounds, a 4 x 4 transpose within each 128-bit lane and a 4 x 4 transpose of the lanes give the
// blocks back. Only called when CpuFeatures reports AVX-512 (ChaCha20::Xor checks).

#include "core/SecureWipe.h"
#include "net/crypto/ChaCha20.h"

#if defined(__x86_64__)

// GCC 12's AVX-512 header fills the unused source operand of several intrinsics (VPROLD,
// VPUNPCK*) with an undefined value, which its own -Wmaybe-uninitialized then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define AVX512_TARGET __attribute__((target("avx512f")))

namespace {

template <int N>
AVX512_TARGET inline __m512i Rotl(__m512i x) {
    return _mm512_rol_epi32(x, N);
}

AVX512_TARGET inline void QuarterRound(__m512i& a, __m512i& b, __m512i& c, __m512i& d) {
    a = _mm512_add_epi32(a, b);
    d = Rotl<16>(_mm512_xor_si512(d, a));
    c = _mm512_add_epi32(c, d);
    b = Rotl<12>(_mm512_xor_si512(b, c));
    a = _mm512_add_epi32(a, b);
    d = Rotl<8>(_mm512_xor_si512(d, a));
    c = _mm512_add_epi32(c, d);
    b = Rotl<7>(_mm512_xor_si512(b, c));
}

// a[0..3]: words 4g .. 4g+3 of the sixteen blocks. Afterwards t[k] holds, in 128-bit lane L,
// those four words of block 4 L + k.
AVX512_TARGET inline void TransposeWithinLanes(const __m512i* a, __m512i t[4]) {
    const __m512i t0 = _mm512_unpacklo_epi32(a[0], a[1]);
    const __m512i t1 = _mm512_unpackhi_epi32(a[0], a[1]);
    const __m512i t2 = _mm512_unpacklo_epi32(a[2], a[3]);
    const __m512i t3 = _mm512_unpackhi_epi32(a[2], a[3]);
    t[0] = _mm512_unpacklo_epi64(t0, t2);
    t[1] = _mm512_unpackhi_epi64(t0, t2);
    t[2] = _mm512_unpacklo_epi64(t1, t3);
    t[3] = _mm512_unpackhi_epi64(t1, t3);
}

}  // namespace

AVX512_TARGET size_t ChaCha20XorAvx512(const uint32_t state[16], const unsigned char* in,
                                       unsigned char* out, size_t length) {
    __m512i initial[16];
    for (int i = 0; i < 16; ++i) {
        initial[i] = _mm512_set1_epi32(static_cast<int>(state[i]));
    }
    initial[12] = _mm512_add_epi32(
        initial[12], _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m512i sixteen = _mm512_set1_epi32(16);
    size_t done = 0;
    for (; length - done >= 1024; done += 1024) {
        __m512i x[16];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            x[i] = initial[i];
        }
        for (int round = 0; round < 10; ++round) {
            QuarterRound(x[0], x[4], x[8], x[12]);
            QuarterRound(x[1], x[5], x[9], x[13]);
            QuarterRound(x[2], x[6], x[10], x[14]);
            QuarterRound(x[3], x[7], x[11], x[15]);
            QuarterRound(x[0], x[5], x[10], x[15]);
            QuarterRound(x[1], x[6], x[11], x[12]);
            QuarterRound(x[2], x[7], x[8], x[13]);
            QuarterRound(x[3], x[4], x[9], x[14]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            x[i] = _mm512_add_epi32(x[i], initial[i]);
        }
        // groups[g][k]: words 4g .. 4g+3 of block 4 L + k in lane L.
        __m512i groups[4][4];
#pragma GCC unroll 4
        for (int g = 0; g < 4; ++g) {
            TransposeWithinLanes(x + 4 * g, groups[g]);
        }
        const unsigned char* src = in + done;
        unsigned char* dst = out + done;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m512i u0 = _mm512_shuffle_i32x4(groups[0][k], groups[1][k], 0x44);
            const __m512i u1 = _mm512_shuffle_i32x4(groups[0][k], groups[1][k], 0xEE);
            const __m512i u2 = _mm512_shuffle_i32x4(groups[2][k], groups[3][k], 0x44);
            const __m512i u3 = _mm512_shuffle_i32x4(groups[2][k], groups[3][k], 0xEE);
            const __m512i blocks[4] = {
                _mm512_shuffle_i32x4(u0, u2, 0x88), _mm512_shuffle_i32x4(u0, u2, 0xDD),
                _mm512_shuffle_i32x4(u1, u3, 0x88), _mm512_shuffle_i32x4(u1, u3, 0xDD)};
#pragma GCC unroll 4
            for (int lane = 0; lane < 4; ++lane) {
                const size_t offset = 64 * (4 * lane + k);
                _mm512_storeu_si512(
                    dst + offset, _mm512_xor_si512(_mm512_loadu_si512(src + offset), blocks[lane]));
            }
        }
        initial[12] = _mm512_add_epi32(initial[12], sixteen);
    }
    // The key words may have been spilled to the stack.
    SecureWipeObject(initial);
    return done;
}

#else

size_t ChaCha20XorAvx512(const uint32_t*, const unsigned char*, unsigned char*, size_t) {
    return 0;
}

#endif
