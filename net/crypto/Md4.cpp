#include "net/crypto/Md4.h"

#include <bit>
#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/HashBlockBuffer.h"

namespace {

// The three rounds of RFC 1320, each 16 steps of a = (a + f(b, c, d) + x[k] + t) <<< s over the
// message words in the round's own order.
inline uint32_t RoundF(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z));  // (x AND y) OR (NOT x AND z)
}
inline uint32_t RoundG(uint32_t x, uint32_t y, uint32_t z) {
    return (x & y) | (z & (x | y));  // the majority of x, y, z
}
inline uint32_t RoundH(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}

constexpr uint32_t kRound2 = 0x5a827999;  // the square root of 2, as the RFC gives it
constexpr uint32_t kRound3 = 0x6ed9eba1;  // the square root of 3

// Runs the compression function over `blocks` whole 64-byte blocks.
void CompressBlocks(uint32_t state[4], const unsigned char* data, size_t blocks) {
    static constexpr int kShift1[4] = {3, 7, 11, 19};
    static constexpr int kShift2[4] = {3, 5, 9, 13};
    static constexpr int kShift3[4] = {3, 9, 11, 15};
    static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    uint32_t x[16];
    for (; blocks > 0; --blocks, data += 64) {
        for (int i = 0; i < 16; ++i) {
            x[i] = cryptobytes::LoadLe32(data + 4 * i);
        }
        // v[0..3] are a, b, c, d; step i writes word (4 - i % 4) % 4: a, d, c, b, a, ...
        uint32_t v[4] = {state[0], state[1], state[2], state[3]};
        for (int i = 0; i < 16; ++i) {
            const int a = (4 - i % 4) % 4;
            v[a] = std::rotl(v[a] + RoundF(v[(a + 1) % 4], v[(a + 2) % 4], v[(a + 3) % 4]) + x[i],
                             kShift1[i % 4]);
        }
        for (int i = 0; i < 16; ++i) {
            const int a = (4 - i % 4) % 4;
            v[a] = std::rotl(v[a] + RoundG(v[(a + 1) % 4], v[(a + 2) % 4], v[(a + 3) % 4]) +
                                 x[kOrder2[i]] + kRound2,
                             kShift2[i % 4]);
        }
        for (int i = 0; i < 16; ++i) {
            const int a = (4 - i % 4) % 4;
            v[a] = std::rotl(v[a] + RoundH(v[(a + 1) % 4], v[(a + 2) % 4], v[(a + 3) % 4]) +
                                 x[kOrder3[i]] + kRound3,
                             kShift3[i % 4]);
        }
        for (int i = 0; i < 4; ++i) {
            state[i] += v[i];
        }
        SecureWipeObject(v);
    }
    SecureWipeObject(x);
}

}  // namespace

Md4::~Md4() {
    SecureWipeObject(state_);
    SecureWipeObject(buffer_);
}

void Md4::Init() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    bitCount_ = 0;
    buffered_ = 0;
}

void Md4::Update(const void* bytes, size_t count) {
    bitCount_ += static_cast<uint64_t>(count) << 3;
    AbsorbIntoBlocks(
        buffer_, buffered_, bytes, count,
        [this](const unsigned char* blocks, size_t n) { CompressBlocks(state_, blocks, n); });
}

void Md4::Final(unsigned char digest[kDigestSize]) {
    CompressFinalPadding<8>(
        buffer_, buffered_,
        [this](unsigned char* field) { cryptobytes::StoreLe64(field, bitCount_); },
        [this](const unsigned char* blocks, size_t n) { CompressBlocks(state_, blocks, n); });
    for (int i = 0; i < 4; ++i) {
        cryptobytes::StoreLe32(digest + 4 * i, state_[i]);
    }
    SecureWipeObject(buffer_);
    Init();
}

void Md4::Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]) {
    Md4 md4;
    md4.Update(bytes, count);
    md4.Final(digest);
}
