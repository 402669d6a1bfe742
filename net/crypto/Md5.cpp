/*
 * Implements the MD5 digest. Update adds the message length in bits and hands the bytes to
 * AbsorbIntoBlocks, which keeps a partial block in buffer_ and passes whole 64-byte blocks to
 * CompressBlocks. Final closes the message with a little-endian 64-bit length field, writes the
 * four chaining words as the digest, then wipes the buffer and calls Init, so one object serves
 * message after message. CopyFrom clones every field, which lets a caller fork a running hash, and
 * scratch words holding message data are wiped after use.
 */
#include "net/crypto/Md5.h"

#include <bit>
#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/HashBlockBuffer.h"

namespace {

// The four auxiliary functions, written so that the term with `b` (the word the previous step
// just produced) is the last one formed: everything else is ready in advance and the chain of
// dependent operations per step stays short. G adds its two disjoint terms instead of OR-ing
// them, which lets the term without `b` be added early.
#define MD5_STEP_F(a, b, c, d, x, t, s) \
    a += (x) + (t);                     \
    a += (d) ^ ((b) & ((c) ^ (d)));     \
    a = std::rotl(a, s) + (b);
#define MD5_STEP_G(a, b, c, d, x, t, s) \
    a += (x) + (t);                     \
    a += (c) & ~(d);                    \
    a += (b) & (d);                     \
    a = std::rotl(a, s) + (b);
// H is the parity of b, c and d.
#define MD5_STEP_H(a, b, c, d, x, t, s) \
    a += (x) + (t);                     \
    a += (b) ^ ((c) ^ (d));             \
    a = std::rotl(a, s) + (b);
#define MD5_STEP_I(a, b, c, d, x, t, s) \
    a += (x) + (t);                     \
    a += (c) ^ ((b) | ~(d));            \
    a = std::rotl(a, s) + (b);

// Runs the compression function over `blocks` whole 64-byte blocks.
void CompressBlocks(uint32_t state[4], const unsigned char* data, size_t blocks) {
    // The chaining words stay in locals across all blocks and are written back to `state` once,
    // after the last block.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t x[16];
    for (; blocks > 0; --blocks, data += 64) {
        // Each block's sixteen words are read little-endian: byte 0 of the block is the lowest
        // byte of x[0].
        for (int i = 0; i < 16; ++i) {
            x[i] = cryptobytes::LoadLe32(data + 4 * i);
        }
        // Copies for the feed-forward: after the 64 steps each chaining word is added to its value
        // from before the block.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Sixty-four steps in four rounds of 16. The argument order rotates a, d, c, b, so each
        // step updates the word written four steps earlier. The message word for step i is i in
        // round 1, (1 + 5 i) mod 16 in round 2, (5 + 3 i) mod 16 in round 3 and 7 i mod 16 in
        // round 4; the shifts cycle through 7, 12, 17, 22, then 5, 9, 14, 20, then 4, 11, 16, 23,
        // then 6, 10, 15, 21.
        MD5_STEP_F(a, b, c, d, x[0], 0xd76aa478, 7)
        MD5_STEP_F(d, a, b, c, x[1], 0xe8c7b756, 12)
        MD5_STEP_F(c, d, a, b, x[2], 0x242070db, 17)
        MD5_STEP_F(b, c, d, a, x[3], 0xc1bdceee, 22)
        MD5_STEP_F(a, b, c, d, x[4], 0xf57c0faf, 7)
        MD5_STEP_F(d, a, b, c, x[5], 0x4787c62a, 12)
        MD5_STEP_F(c, d, a, b, x[6], 0xa8304613, 17)
        MD5_STEP_F(b, c, d, a, x[7], 0xfd469501, 22)
        MD5_STEP_F(a, b, c, d, x[8], 0x698098d8, 7)
        MD5_STEP_F(d, a, b, c, x[9], 0x8b44f7af, 12)
        MD5_STEP_F(c, d, a, b, x[10], 0xffff5bb1, 17)
        MD5_STEP_F(b, c, d, a, x[11], 0x895cd7be, 22)
        MD5_STEP_F(a, b, c, d, x[12], 0x6b901122, 7)
        MD5_STEP_F(d, a, b, c, x[13], 0xfd987193, 12)
        MD5_STEP_F(c, d, a, b, x[14], 0xa679438e, 17)
        MD5_STEP_F(b, c, d, a, x[15], 0x49b40821, 22)

        MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5)
        MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9)
        MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14)
        MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
        MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5)
        MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9)
        MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14)
        MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
        MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5)
        MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9)
        MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14)
        MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20)
        MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5)
        MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
        MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14)
        MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

        MD5_STEP_H(a, b, c, d, x[5], 0xfffa3942, 4)
        MD5_STEP_H(d, a, b, c, x[8], 0x8771f681, 11)
        MD5_STEP_H(c, d, a, b, x[11], 0x6d9d6122, 16)
        MD5_STEP_H(b, c, d, a, x[14], 0xfde5380c, 23)
        MD5_STEP_H(a, b, c, d, x[1], 0xa4beea44, 4)
        MD5_STEP_H(d, a, b, c, x[4], 0x4bdecfa9, 11)
        MD5_STEP_H(c, d, a, b, x[7], 0xf6bb4b60, 16)
        MD5_STEP_H(b, c, d, a, x[10], 0xbebfbc70, 23)
        MD5_STEP_H(a, b, c, d, x[13], 0x289b7ec6, 4)
        MD5_STEP_H(d, a, b, c, x[0], 0xeaa127fa, 11)
        MD5_STEP_H(c, d, a, b, x[3], 0xd4ef3085, 16)
        MD5_STEP_H(b, c, d, a, x[6], 0x04881d05, 23)
        MD5_STEP_H(a, b, c, d, x[9], 0xd9d4d039, 4)
        MD5_STEP_H(d, a, b, c, x[12], 0xe6db99e5, 11)
        MD5_STEP_H(c, d, a, b, x[15], 0x1fa27cf8, 16)
        MD5_STEP_H(b, c, d, a, x[2], 0xc4ac5665, 23)

        MD5_STEP_I(a, b, c, d, x[0], 0xf4292244, 6)
        MD5_STEP_I(d, a, b, c, x[7], 0x432aff97, 10)
        MD5_STEP_I(c, d, a, b, x[14], 0xab9423a7, 15)
        MD5_STEP_I(b, c, d, a, x[5], 0xfc93a039, 21)
        MD5_STEP_I(a, b, c, d, x[12], 0x655b59c3, 6)
        MD5_STEP_I(d, a, b, c, x[3], 0x8f0ccc92, 10)
        MD5_STEP_I(c, d, a, b, x[10], 0xffeff47d, 15)
        MD5_STEP_I(b, c, d, a, x[1], 0x85845dd1, 21)
        MD5_STEP_I(a, b, c, d, x[8], 0x6fa87e4f, 6)
        MD5_STEP_I(d, a, b, c, x[15], 0xfe2ce6e0, 10)
        MD5_STEP_I(c, d, a, b, x[6], 0xa3014314, 15)
        MD5_STEP_I(b, c, d, a, x[13], 0x4e0811a1, 21)
        MD5_STEP_I(a, b, c, d, x[4], 0xf7537e82, 6)
        MD5_STEP_I(d, a, b, c, x[11], 0xbd3af235, 10)
        MD5_STEP_I(c, d, a, b, x[2], 0x2ad7d2bb, 15)
        MD5_STEP_I(b, c, d, a, x[9], 0xeb86d391, 21)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    // Only the message words are wiped here; the chaining words leave through `state`.
    SecureWipeObject(x);
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP_F
#undef MD5_STEP_G
#undef MD5_STEP_H
#undef MD5_STEP_I

}  // namespace

// Wipes the chaining words and buffered bytes; the bit count and fill level are left as they are.
Md5::~Md5() {
    SecureWipeObject(state_);
    SecureWipeObject(buffer_);
}

// Besides setting the starting words, zeroing buffered_ and bitCount_ discards any partial block,
// so Init also abandons a message in progress.
void Md5::Init() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    bitCount_ = 0;
    buffered_ = 0;
}

void Md5::Update(const void* bytes, size_t count) {
    // The length is kept in bits and wraps modulo 2^64: a 3-byte update adds 24.
    bitCount_ += static_cast<uint64_t>(count) << 3;
    AbsorbIntoBlocks(
        buffer_, buffered_, bytes, count,
        [this](const unsigned char* blocks, size_t n) { CompressBlocks(state_, blocks, n); });
}

void Md5::Final(unsigned char digest[kDigestSize]) {
    // The buffered tail and its padding go through CompressBlocks; the 8-byte length field is
    // filled by the lambda with bitCount_ in little-endian order.
    CompressFinalPadding<8>(
        buffer_, buffered_,
        [this](unsigned char* field) { cryptobytes::StoreLe64(field, bitCount_); },
        [this](const unsigned char* blocks, size_t n) { CompressBlocks(state_, blocks, n); });
    // Word 0 supplies digest bytes 0 to 3, lowest byte first, and so on through word 3.
    for (int i = 0; i < 4; ++i) {
        cryptobytes::StoreLe32(digest + 4 * i, state_[i]);
    }
    // Init after the wipe leaves the object ready for a fresh message without a separate Init
    // call.
    SecureWipeObject(buffer_);
    Init();
}

void Md5::CopyFrom(const Md5& other) {
    // Self-copy returns early; otherwise all four fields are copied, including the partial block
    // and its fill level, so the copy's next Update or Final continues exactly where `other`
    // stands. Hmac uses this to restore its keyed states.
    if (this == &other) {
        return;
    }
    std::memcpy(state_, other.state_, sizeof(state_));
    bitCount_ = other.bitCount_;
    std::memcpy(buffer_, other.buffer_, sizeof(buffer_));
    buffered_ = other.buffered_;
}

// The temporary's destructor wipes its state when the call returns.
void Md5::Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]) {
    Md5 md5;
    md5.Update(bytes, count);
    md5.Final(digest);
}
