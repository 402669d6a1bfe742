// ChaCha20 on 256-bit registers: eight blocks at once, register i holding word i of all eight
// (the counters differ by lane). After the rounds the words are transposed back into blocks.
// Only called when CpuFeatures reports AVX2 (ChaCha20::Xor checks).

#include "net/crypto/ChaCha20.h"

#include "core/SecureWipe.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Functions marked with this are compiled for AVX2 whatever the build's baseline, so they must
// only be called where the processor has it.
#define AVX2_TARGET __attribute__((target("avx2")))

namespace {

AVX2_TARGET inline __m256i Rotl16(__m256i x) {
    // Rotating a 32-bit word by 16 swaps its two halves, which one byte shuffle can do; the
    // pattern is repeated because the shuffle works within each 128-bit half.
    const __m256i shuffle = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                             2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    return _mm256_shuffle_epi8(x, shuffle);
}

AVX2_TARGET inline __m256i Rotl8(__m256i x) {
    // Rotating by 8 also moves whole bytes: byte i of each word takes byte (i - 1) mod 4, hence
    // the index 3, 0, 1, 2.
    const __m256i shuffle = _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14,
                                             3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
    return _mm256_shuffle_epi8(x, shuffle);
}

template <int N>
AVX2_TARGET inline __m256i Rotl(__m256i x) {
    // Rotations by 12 and 7 are not byte-aligned, so they need two shifts and an OR.
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

AVX2_TARGET inline void QuarterRound(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    a = _mm256_add_epi32(a, b);
    d = Rotl16(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = Rotl<12>(_mm256_xor_si256(b, c));
    a = _mm256_add_epi32(a, b);
    d = Rotl8(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = Rotl<7>(_mm256_xor_si256(b, c));
}

// Transposes eight registers of eight words (a[k] lane j = word k of block j) so that out[j]
// holds words 0..7 of block j.
AVX2_TARGET inline void Transpose(const __m256i a[8], __m256i out[8]) {
    // Interleaving 32-bit words of each pair, then 64-bit pairs, forms 4 x 4 transposes inside
    // each 128-bit half.
    const __m256i t0 = _mm256_unpacklo_epi32(a[0], a[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(a[0], a[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(a[2], a[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(a[2], a[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(a[4], a[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(a[4], a[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(a[6], a[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(a[6], a[7]);
    // u0: block 0 words 0-3 | block 4 words 0-3, u1: blocks 1 | 5, u2: 2 | 6, u3: 3 | 7.
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    // 0x20 joins the low halves of both sources and 0x31 the high halves, so out[0..3] hold blocks
    // 0-3 and out[4..7] blocks 4-7.
    out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

}  // namespace

AVX2_TARGET size_t ChaCha20XorAvx2(const uint32_t state[16], const unsigned char* in,
                                   unsigned char* out, size_t length) {
    __m256i initial[16];
    for (int i = 0; i < 16; ++i) {
        initial[i] = _mm256_set1_epi32(static_cast<int>(state[i]));
    }
    // Lane j starts at counter + j, so one group covers blocks counter through counter + 7.
    initial[12] = _mm256_add_epi32(initial[12], _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i eight = _mm256_set1_epi32(8);
    size_t done = 0;
    // Only whole 512-byte groups are done; a length under 512 returns 0 and leaves every byte to
    // the caller.
    for (; length - done >= 512; done += 512) {
        __m256i x[16];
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
            // The starting words are added back per lane, each lane with its own counter.
            x[i] = _mm256_add_epi32(x[i], initial[i]);
        }
        __m256i low[8], high[8];
        // low holds words 0-7 and high words 8-15 of each block, so block j is 32 bytes of low[j]
        // followed by 32 of high[j].
        Transpose(x, low);
        Transpose(x + 8, high);
        const unsigned char* src = in + done;
        unsigned char* dst = out + done;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            // Unaligned loads and stores mean the buffers need no alignment; each 32 bytes are
            // read before they are written, so `out` may be `in`.
            const __m256i* p = reinterpret_cast<const __m256i*>(src + 64 * j);
            __m256i* q = reinterpret_cast<__m256i*>(dst + 64 * j);
            _mm256_storeu_si256(q, _mm256_xor_si256(_mm256_loadu_si256(p), low[j]));
            _mm256_storeu_si256(q + 1, _mm256_xor_si256(_mm256_loadu_si256(p + 1), high[j]));
        }
        // Each lane's counter advances by eight per group, wrapping modulo 2^32.
        initial[12] = _mm256_add_epi32(initial[12], eight);
    }
    // The key words may have been spilled to the stack.
    SecureWipeObject(initial);
    return done;
}

#else

// Builds for other processors report no bytes done, leaving the whole length to the other paths.
size_t ChaCha20XorAvx2(const uint32_t*, const unsigned char*, unsigned char*, size_t) {
    return 0;
}

#endif
