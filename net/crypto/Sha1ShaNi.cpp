// SHA-1 compression with the processor's SHA instructions. Four steps per SHA1RNDS4; the
// message schedule runs alongside with SHA1MSG1/SHA1MSG2 four words at a time. Only called when
// CpuFeatures reports the instructions (Sha1::Init checks).

#include "net/crypto/Sha1.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// Message words 4i to 4i+3 of the block, W[4i] in the highest lane.
SHA_TARGET inline __m128i LoadWords(const unsigned char* block, int i, __m128i byteSwap) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)),
                            byteSwap);
}

}  // namespace

SHA_TARGET void Sha1CompressShaNi(uint32_t state[5], const unsigned char* data, size_t blocks) {
    // The words are big-endian in the message and A is kept in the highest lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i m0 = LoadWords(data, 0, byteSwap);
        __m128i m1 = LoadWords(data, 1, byteSwap);
        __m128i m2 = LoadWords(data, 2, byteSwap);
        __m128i m3 = LoadWords(data, 3, byteSwap);

        // Steps 0-3: E enters by a plain addition; later groups fold in rotl(A, 30) with
        // SHA1NEXTE, taking A from the state before the previous four steps.
        e0 = _mm_add_epi32(e0, m0);
        __m128i e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // Steps 4-7
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        m0 = _mm_sha1msg1_epu32(m0, m1);
        // Steps 8-11
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        m1 = _mm_sha1msg1_epu32(m1, m2);
        m0 = _mm_xor_si128(m0, m2);

// Four steps from the schedule word group `cur`, finishing group `next` (w[t+4..t+7]) and
// starting group `later`, in the rotating pattern of the SHA message instructions.
#define SHA1_NI_STEP4(F, eIn, eOut, cur, next, prev, later) \
    eIn = _mm_sha1nexte_epu32(eIn, cur);                    \
    eOut = abcd;                                            \
    next = _mm_sha1msg2_epu32(next, cur);                   \
    abcd = _mm_sha1rnds4_epu32(abcd, eIn, F);               \
    later = _mm_sha1msg1_epu32(later, cur);                 \
    prev = _mm_xor_si128(prev, cur);

        // Steps 12-15 .. 64-67: the schedule is made four words ahead of its use.
        SHA1_NI_STEP4(0, e1, e0, m3, m0, m1, m2)  // 12-15
        SHA1_NI_STEP4(0, e0, e1, m0, m1, m2, m3)  // 16-19
        SHA1_NI_STEP4(1, e1, e0, m1, m2, m3, m0)  // 20-23
        SHA1_NI_STEP4(1, e0, e1, m2, m3, m0, m1)  // 24-27
        SHA1_NI_STEP4(1, e1, e0, m3, m0, m1, m2)  // 28-31
        SHA1_NI_STEP4(1, e0, e1, m0, m1, m2, m3)  // 32-35
        SHA1_NI_STEP4(1, e1, e0, m1, m2, m3, m0)  // 36-39
        SHA1_NI_STEP4(2, e0, e1, m2, m3, m0, m1)  // 40-43
        SHA1_NI_STEP4(2, e1, e0, m3, m0, m1, m2)  // 44-47
        SHA1_NI_STEP4(2, e0, e1, m0, m1, m2, m3)  // 48-51
        SHA1_NI_STEP4(2, e1, e0, m1, m2, m3, m0)  // 52-55
        SHA1_NI_STEP4(2, e0, e1, m2, m3, m0, m1)  // 56-59
        SHA1_NI_STEP4(3, e1, e0, m3, m0, m1, m2)  // 60-63
        SHA1_NI_STEP4(3, e0, e1, m0, m1, m2, m3)  // 64-67
#undef SHA1_NI_STEP4

        // Steps 68-71
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        m2 = _mm_sha1msg2_epu32(m2, m1);
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        m3 = _mm_xor_si128(m3, m1);
        // Steps 72-75
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        m3 = _mm_sha1msg2_epu32(m3, m2);
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
        // Steps 76-79
        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);

        // Add this block's result to the chaining value.
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

// No SHA instructions on this architecture; CpuFeatures never reports them.
void Sha1CompressShaNi(uint32_t state[5], const unsigned char* data, size_t blocks) {
    Sha1CompressPortable(state, data, blocks);
}

#endif
