#include "net/crypto/AesGcmNi.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/AesNi.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define GCM_TARGET __attribute__((target("aes,pclmul,sse4.1,ssse3")))
#define GCM_WIDE_TARGET __attribute__((target("vaes,vpclmulqdq,avx2,aes,pclmul,sse4.1,ssse3")))

namespace {

GCM_TARGET inline __m128i ByteSwap(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

GCM_TARGET inline __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

GCM_TARGET inline void Store(unsigned char* p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

// An unreduced 256-bit product (hi:lo) being summed over several blocks.
struct Product {
    __m128i lo, mid, hi;
};

GCM_TARGET inline Product Multiply(__m128i a, __m128i b) {
    Product p;
    p.lo = _mm_clmulepi64_si128(a, b, 0x00);
    p.hi = _mm_clmulepi64_si128(a, b, 0x11);
    p.mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x01), _mm_clmulepi64_si128(a, b, 0x10));
    return p;
}

GCM_TARGET inline void Accumulate(Product& sum, __m128i a, __m128i b) {
    sum.lo = _mm_xor_si128(sum.lo, _mm_clmulepi64_si128(a, b, 0x00));
    sum.hi = _mm_xor_si128(sum.hi, _mm_clmulepi64_si128(a, b, 0x11));
    sum.mid = _mm_xor_si128(sum.mid, _mm_clmulepi64_si128(a, b, 0x01));
    sum.mid = _mm_xor_si128(sum.mid, _mm_clmulepi64_si128(a, b, 0x10));
}

// Reduces a product of byte-reversed operands: shift the 256 bits left by one (the product of
// bit-reflected values comes out one place short), then reduce modulo x^128 + x^7 + x^2 + x + 1
// in reflected form.
GCM_TARGET inline __m128i Reduce(const Product& p) {
    __m128i lo = _mm_xor_si128(p.lo, _mm_slli_si128(p.mid, 8));
    __m128i hi = _mm_xor_si128(p.hi, _mm_srli_si128(p.mid, 8));

    __m128i carryLo = _mm_srli_epi32(lo, 31);
    __m128i carryHi = _mm_srli_epi32(hi, 31);
    lo = _mm_slli_epi32(lo, 1);
    hi = _mm_slli_epi32(hi, 1);
    const __m128i across = _mm_srli_si128(carryLo, 12);
    carryHi = _mm_slli_si128(carryHi, 4);
    carryLo = _mm_slli_si128(carryLo, 4);
    lo = _mm_or_si128(lo, carryLo);
    hi = _mm_or_si128(_mm_or_si128(hi, carryHi), across);

    __m128i a = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)),
                              _mm_slli_epi32(lo, 25));
    const __m128i aHigh = _mm_srli_si128(a, 4);
    a = _mm_slli_si128(a, 12);
    lo = _mm_xor_si128(lo, a);
    __m128i b = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)),
                              _mm_srli_epi32(lo, 7));
    b = _mm_xor_si128(b, aHigh);
    lo = _mm_xor_si128(lo, b);
    return _mm_xor_si128(hi, lo);
}

// Y = (Y + X1) H^n + X2 H^(n-1) + ... + Xn H for n (1 to 8) byte-reversed blocks.
GCM_TARGET inline __m128i HashBlocks(const AesGcmNiKey& key, __m128i y, const __m128i* x, int n) {
    const auto* powers = reinterpret_cast<const __m128i*>(key.hPowers);
    Product sum = Multiply(_mm_xor_si128(y, x[0]), powers[n - 1]);
    for (int i = 1; i < n; ++i) {
        Accumulate(sum, x[i], powers[n - 1 - i]);
    }
    return Reduce(sum);
}

// Hashes whole and partial blocks of `data` (the last one padded with zeros).
GCM_TARGET __m128i HashBytes(const AesGcmNiKey& key, __m128i y, const unsigned char* data,
                             size_t count) {
    __m128i x[8];
    while (count >= 16) {
        int n = 0;
        for (; n < 8 && count >= 16; ++n, data += 16, count -= 16) {
            x[n] = ByteSwap(Load(data));
        }
        y = HashBlocks(key, y, x, n);
    }
    if (count > 0) {
        alignas(16) unsigned char last[16] = {};
        std::memcpy(last, data, count);
        x[0] = ByteSwap(Load(last));
        y = HashBlocks(key, y, x, 1);
    }
    return y;
}

// The counter is kept byte-reversed, so its 32-bit big-endian count is lane 0: adding in that
// lane alone wraps it modulo 2^32 as GCM's inc32 does.
GCM_TARGET inline __m128i CounterBlock(__m128i counterReversed, int add) {
    return ByteSwap(_mm_add_epi32(counterReversed, _mm_setr_epi32(add, 0, 0, 0)));
}

// Eight counter blocks through the cipher, XORed with eight input blocks.
template <int Rounds>
GCM_TARGET inline void CryptEight(const __m128i* rk, __m128i counter, const unsigned char* in,
                                  __m128i out[8]) {
    __m128i b[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm_xor_si128(CounterBlock(counter, i), rk[0]);
    }
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            b[i] = _mm_aesenc_si128(b[i], rk[r]);
        }
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        out[i] = _mm_xor_si128(_mm_aesenclast_si128(b[i], rk[Rounds]), Load(in + 16 * i));
    }
}

template <int Rounds>
GCM_TARGET inline __m128i EncryptBlock(const __m128i* rk, __m128i block) {
    block = _mm_xor_si128(block, rk[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) {
        block = _mm_aesenc_si128(block, rk[r]);
    }
    return _mm_aesenclast_si128(block, rk[Rounds]);
}

// Decrypts the whole groups of sixteen blocks at the start of `in` with VAES and VPCLMULQDQ,
// two blocks per 256-bit register: the counter blocks of a group through the cipher while its
// ciphertext is hashed, Y' = (Y + C1) H^16 + C2 H^15 + ... + C16 H, with one reduction per
// group. Moves `y` and `counter` on; returns the bytes done (a multiple of 256). Kept out of
// line: its instructions must not reach the code of processors without them.
template <int Rounds>
GCM_WIDE_TARGET __attribute__((noinline)) size_t DecryptWide(const AesGcmNiKey& key,
                                                             const unsigned char* in, size_t length,
                                                             unsigned char* out, __m128i& y,
                                                             __m128i& counter) {
    __m256i rk[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r) {
        rk[r] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(key.roundKeys[r])));
    }
    // powers[j]: H^(16-2j) in the low lane, H^(15-2j) in the high one.
    __m256i powers[8];
    const auto* h = reinterpret_cast<const __m128i*>(key.hPowers);
    for (int j = 0; j < 8; ++j) {
        powers[j] =
            _mm256_set_m128i(_mm_load_si128(h + 14 - 2 * j), _mm_load_si128(h + 15 - 2 * j));
    }
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // The byte-reversed counters of blocks 2i and 2i+1 of a group, in the low and high lane.
    __m256i pair = _mm256_add_epi32(_mm256_broadcastsi128_si256(counter),
                                    _mm256_setr_epi32(0, 0, 0, 0, 1, 0, 0, 0));
    const __m256i nextGroup = _mm256_setr_epi32(16, 0, 0, 0, 16, 0, 0, 0);

    size_t done = 0;
    __m256i blocks[8];
    for (; length - done >= 256; done += 256) {
        __m256i cipher[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            cipher[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done + 32 * i));
            const __m256i count =
                _mm256_add_epi32(pair, _mm256_setr_epi32(2 * i, 0, 0, 0, 2 * i, 0, 0, 0));
            blocks[i] = _mm256_xor_si256(_mm256_shuffle_epi8(count, reverse), rk[0]);
        }
#pragma GCC unroll 14
        for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                blocks[i] = _mm256_aesenc_epi128(blocks[i], rk[r]);
            }
        }
        // GHASH of the ciphertext, the running hash added to the first block.
        __m256i x =
            _mm256_xor_si256(_mm256_shuffle_epi8(cipher[0], reverse), _mm256_zextsi128_si256(y));
        __m256i lo = _mm256_clmulepi64_epi128(x, powers[0], 0x00);
        __m256i hi = _mm256_clmulepi64_epi128(x, powers[0], 0x11);
        __m256i mid = _mm256_xor_si256(_mm256_clmulepi64_epi128(x, powers[0], 0x01),
                                       _mm256_clmulepi64_epi128(x, powers[0], 0x10));
#pragma GCC unroll 7
        for (int i = 1; i < 8; ++i) {
            x = _mm256_shuffle_epi8(cipher[i], reverse);
            lo = _mm256_xor_si256(lo, _mm256_clmulepi64_epi128(x, powers[i], 0x00));
            hi = _mm256_xor_si256(hi, _mm256_clmulepi64_epi128(x, powers[i], 0x11));
            mid = _mm256_xor_si256(mid, _mm256_clmulepi64_epi128(x, powers[i], 0x01));
            mid = _mm256_xor_si256(mid, _mm256_clmulepi64_epi128(x, powers[i], 0x10));
        }
        Product sum;
        sum.lo = _mm_xor_si128(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
        sum.hi = _mm_xor_si128(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
        sum.mid = _mm_xor_si128(_mm256_castsi256_si128(mid), _mm256_extracti128_si256(mid, 1));
        y = Reduce(sum);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            blocks[i] =
                _mm256_xor_si256(_mm256_aesenclast_epi128(blocks[i], rk[Rounds]), cipher[i]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done + 32 * i), blocks[i]);
        }
        pair = _mm256_add_epi32(pair, nextGroup);
    }
    counter = _mm_add_epi32(counter, _mm_setr_epi32(static_cast<int>(done / 16), 0, 0, 0));
    SecureWipeObject(rk);
    SecureWipeObject(powers);  // the hash key's powers: with them, tags can be forged
    SecureWipeObject(blocks);
    return done;
}

template <int Rounds>
GCM_TARGET void Crypt(const AesGcmNiKey& key, const unsigned char nonce[12],
                      const unsigned char* aad, size_t aadLength, const unsigned char* in,
                      size_t length, unsigned char* out, bool decrypt, unsigned char tag[16]) {
    __m128i rk[Rounds + 1];
#pragma GCC unroll 16
    for (int r = 0; r <= Rounds; ++r) {
        rk[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(key.roundKeys[r]));
    }
    alignas(16) unsigned char j0Bytes[16];
    std::memcpy(j0Bytes, nonce, 12);
    j0Bytes[12] = j0Bytes[13] = j0Bytes[14] = 0;
    j0Bytes[15] = 1;
    const __m128i j0 = Load(j0Bytes);
    __m128i counter = _mm_add_epi32(ByteSwap(j0), _mm_setr_epi32(1, 0, 0, 0));

    __m128i y = HashBytes(key, _mm_setzero_si128(), aad, aadLength);

    size_t done = 0;
    __m128i blocks[8];
    if (decrypt && key.wide) {
        done = DecryptWide<Rounds>(key, in, length, out, y, counter);
    }
    if (decrypt) {
        // Hash the ciphertext as it is read; the two halves are independent work.
        for (; length - done >= 128; done += 128) {
            __m128i x[8];
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                x[i] = ByteSwap(Load(in + done + 16 * i));
            }
            CryptEight<Rounds>(rk, counter, in + done, blocks);
            y = HashBlocks(key, y, x, 8);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                Store(out + done + 16 * i, blocks[i]);
            }
            counter = _mm_add_epi32(counter, _mm_setr_epi32(8, 0, 0, 0));
        }
    } else if (length >= 128) {
        // The ciphertext of one group is hashed while the next group is encrypted.
        __m128i pending[8];
        CryptEight<Rounds>(rk, counter, in, pending);
        counter = _mm_add_epi32(counter, _mm_setr_epi32(8, 0, 0, 0));
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            Store(out + 16 * i, pending[i]);
        }
        for (done = 128; length - done >= 128; done += 128) {
            CryptEight<Rounds>(rk, counter, in + done, blocks);
            __m128i x[8];
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                x[i] = ByteSwap(pending[i]);
            }
            y = HashBlocks(key, y, x, 8);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                Store(out + done + 16 * i, blocks[i]);
                pending[i] = blocks[i];
            }
            counter = _mm_add_epi32(counter, _mm_setr_epi32(8, 0, 0, 0));
        }
        __m128i x[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            x[i] = ByteSwap(pending[i]);
        }
        y = HashBlocks(key, y, x, 8);
    }

    // The rest, block by block (the last one may be short). Ciphertext is hashed before it is
    // decrypted, since `out` may be `in`.
    const size_t tailStart = done;
    if (decrypt) {
        y = HashBytes(key, y, in + tailStart, length - tailStart);
    }
    for (; done < length; done += 16) {
        const size_t take = length - done < 16 ? length - done : 16;
        alignas(16) unsigned char buffer[16] = {};
        std::memcpy(buffer, in + done, take);
        const __m128i keystream = EncryptBlock<Rounds>(rk, ByteSwap(counter));
        Store(buffer, _mm_xor_si128(Load(buffer), keystream));
        std::memcpy(out + done, buffer, take);
        counter = _mm_add_epi32(counter, _mm_setr_epi32(1, 0, 0, 0));
        SecureWipeObject(buffer);
    }
    if (!decrypt) {
        y = HashBytes(key, y, out + tailStart, length - tailStart);
    }

    // The lengths block: bit lengths of the additional data and the ciphertext, big-endian.
    const __m128i lengths =
        _mm_set_epi64x(static_cast<long long>(aadLength) * 8, static_cast<long long>(length) * 8);
    y = HashBlocks(key, y, &lengths, 1);
    Store(tag, _mm_xor_si128(ByteSwap(y), EncryptBlock<Rounds>(rk, j0)));
    SecureWipeObject(rk);
    SecureWipeObject(blocks);
}

}  // namespace

GCM_TARGET void AesGcmNiSetKey(AesGcmNiKey& key, const AesNi& aes, bool wide) {
    key.rounds = aes.Rounds();
    key.wide = wide;
    std::memcpy(key.roundKeys, aes.EncryptKeys(), sizeof(key.roundKeys[0]) * (key.rounds + 1));
    __m128i h;
    if (key.rounds == 10) {
        h = EncryptBlock<10>(reinterpret_cast<const __m128i*>(key.roundKeys), _mm_setzero_si128());
    } else {
        h = EncryptBlock<14>(reinterpret_cast<const __m128i*>(key.roundKeys), _mm_setzero_si128());
    }
    h = ByteSwap(h);
    __m128i power = h;
    for (int i = 0; i < AesGcmNiKey::kPowers; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(key.hPowers[i]), power);
        power = Reduce(Multiply(power, h));
    }
}

void AesGcmNiCrypt(const AesGcmNiKey& key, const unsigned char nonce[12], const unsigned char* aad,
                   size_t aadLength, const unsigned char* in, size_t length, unsigned char* out,
                   bool decrypt, unsigned char tag[16]) {
    if (key.rounds == 10) {
        Crypt<10>(key, nonce, aad, aadLength, in, length, out, decrypt, tag);
    } else {
        Crypt<14>(key, nonce, aad, aadLength, in, length, out, decrypt, tag);
    }
}

#else

void AesGcmNiSetKey(AesGcmNiKey& key, const AesNi&, bool) {
    key.wide = false;
}
void AesGcmNiCrypt(const AesGcmNiKey&, const unsigned char*, const unsigned char*, size_t,
                   const unsigned char*, size_t, unsigned char*, bool, unsigned char*) {}

#endif
