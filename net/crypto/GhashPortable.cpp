#include "net/crypto/GhashPortable.h"

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"

namespace {

// The low 64 bits of the carry-less product of x and y. Each operand is split into four parts
// whose set bits are four places apart; an integer product of two parts then sums at most 16
// terms into each position that matters, which fits in the 3 free bits above it except at
// bit 64, which is dropped. Masking keeps each position's parity: the carry-less result.
inline uint64_t ClMulLow(uint64_t x, uint64_t y) {
    constexpr uint64_t m0 = 0x1111111111111111, m1 = 0x2222222222222222, m2 = 0x4444444444444444,
                       m3 = 0x8888888888888888;
    const uint64_t x0 = x & m0, x1 = x & m1, x2 = x & m2, x3 = x & m3;
    const uint64_t y0 = y & m0, y1 = y & m1, y2 = y & m2, y3 = y & m3;
    uint64_t z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
    uint64_t z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
    uint64_t z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
    uint64_t z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
    return (z0 & m0) | (z1 & m1) | (z2 & m2) | (z3 & m3);
}

inline uint64_t Reverse64(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555) | ((x & 0x5555555555555555) << 1);
    x = ((x >> 2) & 0x3333333333333333) | ((x & 0x3333333333333333) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0F) | ((x & 0x0F0F0F0F0F0F0F0F) << 4);
    return __builtin_bswap64(x);
}

}  // namespace

GhashPortable::~GhashPortable() {
    SecureWipe(&h1_, sizeof(h1_));
    SecureWipe(&h0_, sizeof(h0_));
    SecureWipe(&y1_, sizeof(y1_));
    SecureWipe(&y0_, sizeof(y0_));
}

void GhashPortable::SetKey(const unsigned char h[16]) {
    h1_ = cryptobytes::LoadBe64(h);
    h0_ = cryptobytes::LoadBe64(h + 8);
    Restart();
}

// Y = (Y xor X) * H in GCM's bit-reflected field. The bits of a block read as a polynomial run
// from the most significant bit of byte 0 (x^0); products of reflected operands come out
// reflected and one place short, hence the shift by one before the reduction by
// x^128 + x^7 + x^2 + x + 1.
void GhashPortable::MultiplyBlock(uint64_t x1, uint64_t x0) {
    const uint64_t a1 = y1_ ^ x1, a0 = y0_ ^ x0;
    const uint64_t a1r = Reverse64(a1), a0r = Reverse64(a0);
    const uint64_t h1r = Reverse64(h1_), h0r = Reverse64(h0_);
    const uint64_t a2 = a0 ^ a1, a2r = a0r ^ a1r;
    const uint64_t h2 = h0_ ^ h1_, h2r = h0r ^ h1r;

    uint64_t z0 = ClMulLow(a0, h0_), z1 = ClMulLow(a1, h1_), z2 = ClMulLow(a2, h2);
    uint64_t z0h = ClMulLow(a0r, h0r), z1h = ClMulLow(a1r, h1r), z2h = ClMulLow(a2r, h2r);
    z2 ^= z0 ^ z1;
    z2h ^= z0h ^ z1h;
    z0h = Reverse64(z0h) >> 1;
    z1h = Reverse64(z1h) >> 1;
    z2h = Reverse64(z2h) >> 1;

    uint64_t v0 = z0, v1 = z0h ^ z2, v2 = z1 ^ z2h, v3 = z1h;
    v3 = (v3 << 1) | (v2 >> 63);
    v2 = (v2 << 1) | (v1 >> 63);
    v1 = (v1 << 1) | (v0 >> 63);
    v0 = v0 << 1;

    v2 ^= v0 ^ (v0 >> 1) ^ (v0 >> 2) ^ (v0 >> 7);
    v1 ^= (v0 << 63) ^ (v0 << 62) ^ (v0 << 57);
    v3 ^= v1 ^ (v1 >> 1) ^ (v1 >> 2) ^ (v1 >> 7);
    v2 ^= (v1 << 63) ^ (v1 << 62) ^ (v1 << 57);
    y0_ = v2;
    y1_ = v3;
}

void GhashPortable::Absorb(const unsigned char* data, size_t count) {
    for (; count >= 16; count -= 16, data += 16) {
        MultiplyBlock(cryptobytes::LoadBe64(data), cryptobytes::LoadBe64(data + 8));
    }
    if (count > 0) {
        unsigned char last[16] = {};
        for (size_t i = 0; i < count; ++i) {
            last[i] = data[i];
        }
        MultiplyBlock(cryptobytes::LoadBe64(last), cryptobytes::LoadBe64(last + 8));
        SecureWipeObject(last);
    }
}

void GhashPortable::Result(unsigned char out[16]) const {
    cryptobytes::StoreBe64(out, y1_);
    cryptobytes::StoreBe64(out + 8, y0_);
}
