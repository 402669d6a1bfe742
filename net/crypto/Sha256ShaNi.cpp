// SHA-256 compression with the processor's SHA instructions. SHA256RNDS2 does two rounds on the
// state kept as two registers (A B E F and C D G H); the message schedule runs alongside with
// SHA256MSG1/SHA256MSG2, four words at a time. Only called when CpuFeatures reports the
// instructions (Sha256::Init checks).

#include "net/crypto/Sha256.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

SHA_TARGET void Sha256CompressShaNi(uint32_t state[8], const unsigned char* data, size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i* constants = reinterpret_cast<const __m128i*>(kSha256RoundConstants);

    // From the state words a..h to the register layout the instructions use.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        // w[g & 3] holds message words 4g .. 4g+3.
        __m128i w[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i words;
            if (g < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            } else {
                const __m128i previous = w[(g - 1) & 3];
                words = _mm_sha256msg1_epu32(w[(g - 4) & 3], w[(g - 3) & 3]);
                words = _mm_add_epi32(words, _mm_alignr_epi8(previous, w[(g - 2) & 3], 4));
                words = _mm_sha256msg2_epu32(words, previous);
            }
            w[g & 3] = words;
            __m128i sum = _mm_add_epi32(words, _mm_loadu_si128(constants + g));
            // Two rounds make the old A B E F the new C D G H, so writing each register in
            // turn leaves the roles where they were after four rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
            sum = _mm_shuffle_epi32(sum, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, sum);
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

void Sha256CompressShaNi(uint32_t state[8], const unsigned char* data, size_t blocks) {
    Sha256CompressPortable(state, data, blocks);
}

#endif
