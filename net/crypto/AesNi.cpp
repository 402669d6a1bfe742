#include "net/crypto/AesNi.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define AES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// One step of the key expansion: w' = w ^ (w << 32) ^ (w << 64) ^ (w << 96) ^ the word that
// AESKEYGENASSIST produced, broadcast by `Shuffle`.
template <int Shuffle>
AES_TARGET inline __m128i ExpandStep(__m128i key, __m128i assist) {
    assist = _mm_shuffle_epi32(assist, Shuffle);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

AES_TARGET void Expand128(const unsigned char* key, __m128i* rk) {
    rk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
#define AES_EXPAND_128(i, rcon) \
    rk[i] = ExpandStep<0xFF>(rk[i - 1], _mm_aeskeygenassist_si128(rk[i - 1], rcon));
    AES_EXPAND_128(1, 0x01)
    AES_EXPAND_128(2, 0x02)
    AES_EXPAND_128(3, 0x04)
    AES_EXPAND_128(4, 0x08)
    AES_EXPAND_128(5, 0x10)
    AES_EXPAND_128(6, 0x20)
    AES_EXPAND_128(7, 0x40)
    AES_EXPAND_128(8, 0x80)
    AES_EXPAND_128(9, 0x1B)
    AES_EXPAND_128(10, 0x36)
#undef AES_EXPAND_128
}

AES_TARGET void Expand256(const unsigned char* key, __m128i* rk) {
    rk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    rk[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16));
    // Even round keys take RotWord/SubWord with the round constant; odd ones SubWord alone.
#define AES_EXPAND_256(i, rcon)                                                            \
    rk[i] = ExpandStep<0xFF>(rk[i - 2], _mm_aeskeygenassist_si128(rk[i - 1], rcon));       \
    if ((i) + 1 <= 14) {                                                                   \
        rk[(i) + 1] = ExpandStep<0xAA>(rk[i - 1], _mm_aeskeygenassist_si128(rk[i], 0x00)); \
    }
    AES_EXPAND_256(2, 0x01)
    AES_EXPAND_256(4, 0x02)
    AES_EXPAND_256(6, 0x04)
    AES_EXPAND_256(8, 0x08)
    AES_EXPAND_256(10, 0x10)
    AES_EXPAND_256(12, 0x20)
    rk[14] = ExpandStep<0xFF>(rk[12], _mm_aeskeygenassist_si128(rk[13], 0x40));
#undef AES_EXPAND_256
}

template <int Rounds>
AES_TARGET void CbcEncryptRounds(const __m128i* rk, unsigned char chainBytes[16],
                                 const unsigned char* in, unsigned char* out, size_t bytes) {
    __m128i k[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r) {
        k[r] = rk[r];
    }
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chainBytes));
    if (bytes == 0) {
        return;
    }
    // x is the input of round 1: plaintext ^ chain ^ first round key. The last round of block i
    // takes as its key the last round key ^ (plaintext i+1 ^ first round key), so its result
    // is already the next block's x and no XOR sits between the rounds of two blocks; the
    // ciphertext is recovered from it off that chain.
    __m128i x = _mm_xor_si128(
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), k[0]), chain);
    size_t done = 0;
    for (; done + 16 < bytes; done += 16) {
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r) {
            x = _mm_aesenc_si128(x, k[r]);
        }
        const __m128i whitened =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 16)), k[0]);
        x = _mm_aesenclast_si128(x, _mm_xor_si128(k[Rounds], whitened));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_xor_si128(x, whitened));
    }
#pragma GCC unroll 16
    for (int r = 1; r < Rounds; ++r) {
        x = _mm_aesenc_si128(x, k[r]);
    }
    chain = _mm_aesenclast_si128(x, k[Rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), chain);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chainBytes), chain);
    SecureWipeObject(k);  // the copies of the round keys may have been spilled to the stack
}

// CBC decryption with VAES: two blocks per 256-bit register, eight registers (sixteen blocks)
// in flight. The chaining values of a register are the two ciphertext blocks just before its
// own, read straight from the input. Returns the bytes done (whole groups of 256); the caller
// finishes the rest.
#define VAES_TARGET __attribute__((target("vaes,avx2,aes,sse4.1")))
template <int Rounds>
VAES_TARGET size_t CbcDecryptWide(const __m128i* dk, __m128i& chain, const unsigned char* in,
                                  unsigned char* out, size_t bytes) {
    constexpr int kRegisters = 8;
    constexpr size_t kGroup = 32 * kRegisters;
    __m256i k[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r) {
        k[r] = _mm256_broadcastsi128_si256(dk[r]);
    }
    size_t done = 0;
    for (; bytes - done >= kGroup; done += kGroup) {
        const unsigned char* group = in + done;
        __m256i x[kRegisters], previous[kRegisters];
#pragma GCC unroll 16
        for (int i = 0; i < kRegisters; ++i) {
            x[i] = _mm256_xor_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 32 * i)), k[0]);
        }
        previous[0] =
            _mm256_inserti128_si256(_mm256_castsi128_si256(chain),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(group)), 1);
#pragma GCC unroll 16
        for (int i = 1; i < kRegisters; ++i) {
            previous[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 32 * i - 16));
        }
        chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + kGroup - 16));
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 16
            for (int i = 0; i < kRegisters; ++i) {
                x[i] = _mm256_aesdec_epi128(x[i], k[r]);
            }
        }
#pragma GCC unroll 16
        for (int i = 0; i < kRegisters; ++i) {
            x[i] = _mm256_aesdeclast_epi128(x[i], _mm256_xor_si256(k[Rounds], previous[i]));
        }
        // Every input block has been read (the chaining values above included), so `out` may
        // be `in`.
#pragma GCC unroll 16
        for (int i = 0; i < kRegisters; ++i) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done + 32 * i), x[i]);
        }
    }
    SecureWipeObject(k);
    _mm256_zeroupper();
    return done;
}

template <int Rounds>
AES_TARGET void CbcDecryptRounds(const __m128i* dk, unsigned char chainBytes[16],
                                 const unsigned char* in, unsigned char* out, size_t bytes,
                                 bool wide) {
    constexpr int kLanes = 8;
    __m128i k[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r) {
        k[r] = dk[r];
    }
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chainBytes));
    size_t done = wide ? CbcDecryptWide<Rounds>(dk, chain, in, out, bytes) : 0;
    for (; bytes - done >= 16 * kLanes; done += 16 * kLanes) {
        __m128i c[kLanes], x[kLanes];
#pragma GCC unroll 16
        for (int i = 0; i < kLanes; ++i) {
            c[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 16 * i));
            x[i] = _mm_xor_si128(c[i], k[0]);
        }
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 16
            for (int i = 0; i < kLanes; ++i) {
                x[i] = _mm_aesdec_si128(x[i], k[r]);
            }
        }
        // The last round adds its key; adding the previous ciphertext there too is the CBC step.
        x[0] = _mm_aesdeclast_si128(x[0], _mm_xor_si128(k[Rounds], chain));
#pragma GCC unroll 16
        for (int i = 1; i < kLanes; ++i) {
            x[i] = _mm_aesdeclast_si128(x[i], _mm_xor_si128(k[Rounds], c[i - 1]));
        }
        chain = c[kLanes - 1];
#pragma GCC unroll 16
        for (int i = 0; i < kLanes; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 16 * i), x[i]);
        }
    }
    for (; done < bytes; done += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        __m128i x = _mm_xor_si128(c, k[0]);
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r) {
            x = _mm_aesdec_si128(x, k[r]);
        }
        x = _mm_aesdeclast_si128(x, _mm_xor_si128(k[Rounds], chain));
        chain = c;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), x);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chainBytes), chain);
    SecureWipeObject(k);  // the copies of the round keys may have been spilled to the stack
}

const __m128i* Keys(const unsigned char (*keys)[16]) {
    return reinterpret_cast<const __m128i*>(keys);
}

}  // namespace

AES_TARGET bool AesNi::SetKey(const unsigned char* key, size_t keyBytes) {
    SecureWipeObject(encryptKeys_);
    SecureWipeObject(decryptKeys_);
    rounds_ = 0;
    __m128i rk[kMaxRounds + 1];
    int rounds = 0;
    if (keyBytes == 16) {
        Expand128(key, rk);
        rounds = 10;
    } else if (keyBytes == 32) {
        Expand256(key, rk);
        rounds = 14;
    } else {
        return false;
    }
#pragma GCC unroll 16
    for (int r = 0; r <= rounds; ++r) {
        _mm_store_si128(reinterpret_cast<__m128i*>(encryptKeys_[r]), rk[r]);
        // The equivalent inverse cipher runs the keys backwards, the inner ones through
        // InvMixColumns.
        const __m128i dk =
            (r == 0 || r == rounds) ? rk[rounds - r] : _mm_aesimc_si128(rk[rounds - r]);
        _mm_store_si128(reinterpret_cast<__m128i*>(decryptKeys_[r]), dk);
    }
    SecureWipeObject(rk);
    rounds_ = rounds;
    wide_ = CpuFeatures::Active().vaes;
    return true;
}

void AesNi::CbcEncrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                       size_t bytes) const {
    if (rounds_ == 10) {
        CbcEncryptRounds<10>(Keys(encryptKeys_), chain, in, out, bytes);
    } else {
        CbcEncryptRounds<14>(Keys(encryptKeys_), chain, in, out, bytes);
    }
}

void AesNi::CbcDecrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                       size_t bytes) const {
    if (rounds_ == 10) {
        CbcDecryptRounds<10>(Keys(decryptKeys_), chain, in, out, bytes, wide_);
    } else {
        CbcDecryptRounds<14>(Keys(decryptKeys_), chain, in, out, bytes, wide_);
    }
}

#else

// No AES instructions on this architecture; CpuFeatures never reports them.
bool AesNi::SetKey(const unsigned char*, size_t) {
    return false;
}
void AesNi::CbcEncrypt(unsigned char*, const unsigned char*, unsigned char*, size_t) const {}
void AesNi::CbcDecrypt(unsigned char*, const unsigned char*, unsigned char*, size_t) const {}

#endif

AesNi::~AesNi() {
    SecureWipeObject(encryptKeys_);
    SecureWipeObject(decryptKeys_);
}
