/*
 * SHA-384 and SHA-512 share this code. One always-inlined compression routine is emitted as a
 * portable function and as a BMI2-targeted one, and Init stores whichever CpuFeatures allows.
 * Update keeps a 128-bit byte count in two words. Final turns that count into the 16-byte
 * bit-length field and keeps the first 48 or 64 bytes of the eight words.
 */
#include "net/crypto/Sha512.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/CpuFeatures.h"
#include "net/crypto/HashBlockBuffer.h"

namespace {

constexpr uint64_t kRoundConstants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

constexpr uint64_t kInitial512[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                     0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                     0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
constexpr uint64_t kInitial384[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                     0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                     0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};

// n runs from 1 to 61, so neither shift reaches 64.
inline uint64_t Rotr(uint64_t x, int n) {
    return (x >> n) | (x << (64 - n));
}

}  // namespace

namespace {

// The compression, inlined into each path so that the BMI2 one gets RORX (rotations that
// leave the flags and their source alone) from the same source.
__attribute__((always_inline)) inline void Compress(uint64_t state[8], const unsigned char* data,
                                                    size_t blocks) {
    uint64_t w[16];
    for (; blocks > 0; --blocks, data += 128) {
        uint64_t v[8];
        for (int i = 0; i < 8; ++i) {
            v[i] = state[i];
        }
#pragma GCC unroll 80
        // For t >= 16 the ring still holds w[t-16] at w[t & 15] before the write; t = 16 reads
        // slots 1, 14, 9 and 0.
        for (int t = 0; t < 80; ++t) {
            uint64_t word;
            if (t < 16) {
                word = cryptobytes::LoadBe64(data + 8 * t);
            } else {
                const uint64_t w15 = w[(t - 15) & 15];
                const uint64_t w2 = w[(t - 2) & 15];
                const uint64_t s0 = Rotr(w15, 1) ^ Rotr(w15, 8) ^ (w15 >> 7);
                const uint64_t s1 = Rotr(w2, 19) ^ Rotr(w2, 61) ^ (w2 >> 6);
                word = w[t & 15] + s0 + w[(t - 7) & 15] + s1;
            }
            w[t & 15] = word;
            // The working variables rotate by renaming: v[(0 - t) & 7] is a, and so on.
            const uint64_t a = v[(0 - t) & 7];
            const uint64_t b = v[(1 - t) & 7];
            const uint64_t c = v[(2 - t) & 7];
            uint64_t& d = v[(3 - t) & 7];
            const uint64_t e = v[(4 - t) & 7];
            const uint64_t f = v[(5 - t) & 7];
            const uint64_t g = v[(6 - t) & 7];
            uint64_t& h = v[(7 - t) & 7];
            const uint64_t t1 = h + (Rotr(e, 14) ^ Rotr(e, 18) ^ Rotr(e, 41)) +
                                ((e & f) ^ (~e & g)) + kRoundConstants[t] + word;
            const uint64_t t2 =
                (Rotr(a, 28) ^ Rotr(a, 34) ^ Rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
            d += t1;
            h = t1 + t2;
        }
        // 80 rounds are ten full turns of the eight names, so v[i] holds role i again.
        for (int i = 0; i < 8; ++i) {
            state[i] += v[i];
        }
        SecureWipeObject(v);
    }
    SecureWipeObject(w);
}

}  // namespace

void Sha512CompressPortable(uint64_t state[8], const unsigned char* data, size_t blocks) {
    Compress(state, data, blocks);
}

#if defined(__x86_64__)
// The bmi2 target lets the compiler use RORX in this inlined copy; Init picks it only when
// CpuFeatures reports BMI2.
__attribute__((target("bmi2"))) void Sha512CompressBmi2(uint64_t state[8],
                                                        const unsigned char* data, size_t blocks) {
    Compress(state, data, blocks);
}
#else
// Off x86-64 this is the same code as the portable function, so either pointer gives the same
// result.
void Sha512CompressBmi2(uint64_t state[8], const unsigned char* data, size_t blocks) {
    Compress(state, data, blocks);
}
#endif

template <size_t DigestBytes>
Sha512Family<DigestBytes>::~Sha512Family() {
    SecureWipeObject(state_);
    SecureWipeObject(buffer_);
}

template <size_t DigestBytes>
void Sha512Family<DigestBytes>::Init() {
    // SHA-384 differs from SHA-512 here only in its starting words; the shorter output is cut in
    // Final.
    std::memcpy(state_, DigestBytes == 48 ? kInitial384 : kInitial512, sizeof(state_));
    byteCountLow_ = 0;
    byteCountHigh_ = 0;
    buffered_ = 0;
    compress_ = CpuFeatures::Active().bmi2 ? Sha512CompressBmi2 : Sha512CompressPortable;
}

template <size_t DigestBytes>
void Sha512Family<DigestBytes>::Update(const void* bytes, size_t count) {
    // An unsigned wrap of the low word shows as a result below its old value and carries one into
    // the high word. For example, low 2^64 - 3 plus 5 gives 2, which is below, so high gains 1.
    const uint64_t before = byteCountLow_;
    byteCountLow_ += count;
    byteCountHigh_ += byteCountLow_ < before ? 1 : 0;
    AbsorbIntoBlocks(
        buffer_, buffered_, bytes, count,
        [this](const unsigned char* blocks, size_t n) { compress_(state_, blocks, n); });
}

template <size_t DigestBytes>
void Sha512Family<DigestBytes>::Final(unsigned char digest[kDigestSize]) {
    CompressFinalPadding<16>(
        buffer_, buffered_,
        [this](unsigned char* field) {
            // Bits = bytes × 8 across both words, so the low word's top three bits move into the
            // high word. For 2^61 bytes (low = 2^61, high = 0) the field holds high 1 and low 0,
            // which is 2^64 bits.
            cryptobytes::StoreBe64(field, (byteCountHigh_ << 3) | (byteCountLow_ >> 61));
            cryptobytes::StoreBe64(field + 8, byteCountLow_ << 3);
        },
        [this](const unsigned char* blocks, size_t n) { compress_(state_, blocks, n); });
    // All eight words are serialised and the first kDigestSize bytes kept: 48 (six words) for
    // SHA-384, 64 for SHA-512. The scratch copy also holds the words SHA-384 leaves out, so it is
    // wiped.
    unsigned char full[64];
    for (int i = 0; i < 8; ++i) {
        cryptobytes::StoreBe64(full + 8 * i, state_[i]);
    }
    std::memcpy(digest, full, kDigestSize);
    SecureWipeObject(full);
    SecureWipeObject(buffer_);
    // Reinitialises with this size's starting words and a freshly chosen path.
    Init();
}

template <size_t DigestBytes>
void Sha512Family<DigestBytes>::CopyFrom(const Sha512Family& other) {
    if (this == &other) {
        return;
    }
    std::memcpy(state_, other.state_, sizeof(state_));
    byteCountLow_ = other.byteCountLow_;
    byteCountHigh_ = other.byteCountHigh_;
    std::memcpy(buffer_, other.buffer_, sizeof(buffer_));
    buffered_ = other.buffered_;
    compress_ = other.compress_;
}

template <size_t DigestBytes>
void Sha512Family<DigestBytes>::Digest(const void* bytes, size_t count,
                                       unsigned char digest[kDigestSize]) {
    Sha512Family hash;
    hash.Update(bytes, count);
    hash.Final(digest);
}

// These are the two sizes the static_assert allows; the header's extern template declarations make
// other files use these instantiations.
template class Sha512Family<48>;
template class Sha512Family<64>;
