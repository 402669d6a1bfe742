/*
 * Computes X25519 scalar multiplication on Curve25519, using field elements of five 51-bit limbs
 * and 128-bit products. X25519 clamps the scalar and runs a Montgomery ladder over bits 254 down
 * to 0, with constant-time swaps. It then turns the projective result into a u coordinate with one
 * inversion. Load and Store convert between 32 little-endian bytes and limbs. Add leaves limbs
 * unreduced, while Sub, Mul, Sq and Mul121665 bring them back near 51 bits, so the ladder can
 * chain steps without a full reduction after each one.
 */
#include "net/crypto/X25519.h"

#include <cstdint>
#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"

namespace {

using u128 = unsigned __int128;
// 2^51 - 1, the low 51 bits set.
constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

// An element of GF(2^255 - 19) as five limbs of 51 bits (limbs may run a few bits over
// between operations; every multiplication input stays below 2^54).
struct Fe {
    uint64_t v[5];
};

// Limb i starts at bit 51*i. For example, limb 3 begins at bit 153, which is byte 19 bit 1, hence
// LoadLe64(s + 19) >> 1. The last read covers bytes 24 to 31, so it stays inside the input.
Fe Load(const unsigned char s[32]) {
    Fe h;
    h.v[0] = cryptobytes::LoadLe64(s) & kMask51;
    h.v[1] = (cryptobytes::LoadLe64(s + 6) >> 3) & kMask51;
    h.v[2] = (cryptobytes::LoadLe64(s + 12) >> 6) & kMask51;
    h.v[3] = (cryptobytes::LoadLe64(s + 19) >> 1) & kMask51;
    h.v[4] = (cryptobytes::LoadLe64(s + 24) >> 12) & kMask51;  // drops bit 255
    return h;
}

// One pass that carries each limb's excess into the next. The excess out of limb 4 is worth 2^255,
// which is 19 mod p, so it re-enters limb 0 multiplied by 19. Limb 0 may therefore still be over
// 51 bits afterwards.
inline void Carry(Fe& h) {
    uint64_t c = h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[1] += c;
    c = h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[2] += c;
    c = h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[3] += c;
    c = h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[4] += c;
    c = h.v[4] >> 51;
    h.v[4] &= kMask51;
    h.v[0] += c * 19;
}

// The unique representative below p, as 32 little-endian bytes.
void Store(unsigned char s[32], Fe h) {
    Carry(h);
    Carry(h);
    // q = 1 exactly when h >= p: h + 19 then reaches 2^255.
    uint64_t q = (h.v[0] + 19) >> 51;
    q = (h.v[1] + q) >> 51;
    q = (h.v[2] + q) >> 51;
    q = (h.v[3] + q) >> 51;
    q = (h.v[4] + q) >> 51;
    // Worked case h = p, with limbs 2^51 - 19 and four of 2^51 - 1. Adding 19 carries through
    // every limb, so q = 1. Adding 19*q and then masking limb 4 drops the 2^255, which leaves 0.
    h.v[0] += 19 * q;
    uint64_t c = h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[1] += c;
    c = h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[2] += c;
    c = h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[3] += c;
    c = h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[4] += c;
    h.v[4] &= kMask51;
    // Packs the 255 bits into four 64-bit words. Limb 1 starts at bit 51, so its low 13 bits
    // finish the first word and its rest opens the second.
    cryptobytes::StoreLe64(s, h.v[0] | (h.v[1] << 51));
    cryptobytes::StoreLe64(s + 8, (h.v[1] >> 13) | (h.v[2] << 38));
    cryptobytes::StoreLe64(s + 16, (h.v[2] >> 26) | (h.v[3] << 25));
    cryptobytes::StoreLe64(s + 24, (h.v[3] >> 39) | (h.v[4] << 12));
    SecureWipeObject(h);
}

// No carry is done here; the sums go straight into Sq or Mul, which accept limbs a few bits over
// 51.
inline Fe Add(const Fe& a, const Fe& b) {
    Fe r;
    for (int i = 0; i < 5; ++i) {
        r.v[i] = a.v[i] + b.v[i];
    }
    return r;
}

// a - b + 4p, so no limb goes below zero for inputs below 2^53.
inline Fe Sub(const Fe& a, const Fe& b) {
    Fe r;
    // 0x1fffffffffffb4 is 4*(2^51 - 19) and 0x1ffffffffffffc is 4*(2^51 - 1), the limbs of 4p, so
    // adding them does not change the value mod p.
    r.v[0] = a.v[0] + 0x1fffffffffffb4 - b.v[0];
    for (int i = 1; i < 5; ++i) {
        r.v[i] = a.v[i] + 0x1ffffffffffffc - b.v[i];
    }
    Carry(r);
    return r;
}

// Carries each 128-bit column into the next and folds the carry out of the top column into limb 0,
// multiplied by 19. Limb 0 is then carried once more into limb 1.
inline Fe ReduceProducts(u128 t0, u128 t1, u128 t2, u128 t3, u128 t4) {
    Fe r;
    t1 += static_cast<uint64_t>(t0 >> 51);
    r.v[0] = static_cast<uint64_t>(t0) & kMask51;
    t2 += static_cast<uint64_t>(t1 >> 51);
    r.v[1] = static_cast<uint64_t>(t1) & kMask51;
    t3 += static_cast<uint64_t>(t2 >> 51);
    r.v[2] = static_cast<uint64_t>(t2) & kMask51;
    t4 += static_cast<uint64_t>(t3 >> 51);
    r.v[3] = static_cast<uint64_t>(t3) & kMask51;
    const uint64_t c = static_cast<uint64_t>(t4 >> 51);
    r.v[4] = static_cast<uint64_t>(t4) & kMask51;
    r.v[0] += c * 19;
    r.v[1] += r.v[0] >> 51;
    r.v[0] &= kMask51;
    return r;
}

inline Fe Mul(const Fe& a, const Fe& b) {
    // Limbs past the fifth wrap round multiplied by 19 (2^255 = 19 mod p).
    const uint64_t b1 = b.v[1] * 19, b2 = b.v[2] * 19, b3 = b.v[3] * 19, b4 = b.v[4] * 19;
    // Column i collects a_j*b_(i-j). Pairs whose weights reach 2^255 use the premultiplied b*19;
    // for example, t0 takes a1*b4*19.
    const u128 t0 = u128(a.v[0]) * b.v[0] + u128(a.v[1]) * b4 + u128(a.v[2]) * b3 +
                    u128(a.v[3]) * b2 + u128(a.v[4]) * b1;
    const u128 t1 = u128(a.v[0]) * b.v[1] + u128(a.v[1]) * b.v[0] + u128(a.v[2]) * b4 +
                    u128(a.v[3]) * b3 + u128(a.v[4]) * b2;
    const u128 t2 = u128(a.v[0]) * b.v[2] + u128(a.v[1]) * b.v[1] + u128(a.v[2]) * b.v[0] +
                    u128(a.v[3]) * b4 + u128(a.v[4]) * b3;
    const u128 t3 = u128(a.v[0]) * b.v[3] + u128(a.v[1]) * b.v[2] + u128(a.v[2]) * b.v[1] +
                    u128(a.v[3]) * b.v[0] + u128(a.v[4]) * b4;
    const u128 t4 = u128(a.v[0]) * b.v[4] + u128(a.v[1]) * b.v[3] + u128(a.v[2]) * b.v[2] +
                    u128(a.v[3]) * b.v[1] + u128(a.v[4]) * b.v[0];
    return ReduceProducts(t0, t1, t2, t3, t4);
}

inline Fe Sq(const Fe& a) {
    // Cross terms appear twice, so one factor is doubled, and d419 combines that doubling with the
    // 19 for a4. For example, t0 = a0^2 + 2*19*a4*a1 + 2*19*a2*a3.
    const uint64_t d0 = a.v[0] * 2, d1 = a.v[1] * 2, d2 = a.v[2] * 2 * 19, d4 = a.v[4] * 19,
                   d419 = a.v[4] * 19 * 2, d3 = a.v[3] * 19;
    const u128 t0 = u128(a.v[0]) * a.v[0] + u128(d419) * a.v[1] + u128(d2) * a.v[3];
    const u128 t1 = u128(d0) * a.v[1] + u128(d419) * a.v[2] + u128(d3) * a.v[3];
    const u128 t2 = u128(d0) * a.v[2] + u128(a.v[1]) * a.v[1] + u128(d419) * a.v[3];
    const u128 t3 = u128(d0) * a.v[3] + u128(d1) * a.v[2] + u128(d4) * a.v[4];
    const u128 t4 = u128(d0) * a.v[4] + u128(d1) * a.v[3] + u128(a.v[2]) * a.v[2];
    return ReduceProducts(t0, t1, t2, t3, t4);
}

inline Fe SqTimes(Fe a, int n) {
    for (int i = 0; i < n; ++i) {
        a = Sq(a);
    }
    return a;
}

// Each limb times 121665 stays far below 2^128, so ReduceProducts can carry it like a product
// column.
inline Fe Mul121665(const Fe& a) {
    return ReduceProducts(u128(a.v[0]) * 121665, u128(a.v[1]) * 121665, u128(a.v[2]) * 121665,
                          u128(a.v[3]) * 121665, u128(a.v[4]) * 121665);
}

// z^(p - 2) = z^(2^255 - 21), by the usual chain of 254 squarings and 11 multiplications.
Fe Invert(const Fe& z) {
    const Fe z2 = Sq(z);
    const Fe z9 = Mul(SqTimes(z2, 2), z);
    const Fe z11 = Mul(z9, z2);
    // Each z2_k_0 holds z^(2^k - 1). Here Sq(z11) = z^22, and multiplying by z9 gives z^31 =
    // z^(2^5 - 1).
    const Fe z2_5_0 = Mul(Sq(z11), z9);
    const Fe z2_10_0 = Mul(SqTimes(z2_5_0, 5), z2_5_0);
    const Fe z2_20_0 = Mul(SqTimes(z2_10_0, 10), z2_10_0);
    const Fe z2_40_0 = Mul(SqTimes(z2_20_0, 20), z2_20_0);
    const Fe z2_50_0 = Mul(SqTimes(z2_40_0, 10), z2_10_0);
    const Fe z2_100_0 = Mul(SqTimes(z2_50_0, 50), z2_50_0);
    const Fe z2_200_0 = Mul(SqTimes(z2_100_0, 100), z2_100_0);
    const Fe z2_250_0 = Mul(SqTimes(z2_200_0, 50), z2_50_0);
    // z2_250_0 is z^(2^250 - 1). Five squarings give exponent 2^255 - 32, and multiplying by z11
    // adds 11, giving 2^255 - 21.
    return Mul(SqTimes(z2_250_0, 5), z11);
}

inline void ConditionalSwap(Fe& a, Fe& b, uint64_t swap) {
    // 0 - swap is all ones when swap is 1 and zero when it is 0, so the exchange is done by
    // masking, without a branch on the scalar bit.
    const uint64_t mask = 0 - swap;
    for (int i = 0; i < 5; ++i) {
        const uint64_t x = mask & (a.v[i] ^ b.v[i]);
        a.v[i] ^= x;
        b.v[i] ^= x;
    }
}

}  // namespace

bool X25519(unsigned char out[kX25519KeySize], const unsigned char scalar[kX25519KeySize],
            const unsigned char u[kX25519KeySize]) {
    unsigned char k[32];
    std::memcpy(k, scalar, sizeof(k));
    // Clears the three low bits and bit 255 and sets bit 254, so the ladder always starts at bit
    // 254 with a set bit.
    k[0] &= 248;
    k[31] &= 127;
    k[31] |= 64;

    // Load drops bit 255 of u, so a u with its top bit set is read as if that bit were clear.
    const Fe x1 = Load(u);
    // (x2:z2) = (1:0) is the point at infinity, and (x3:z3) = (u:1) is the input point.
    Fe x2{{1, 0, 0, 0, 0}}, z2{{0, 0, 0, 0, 0}}, x3 = x1, z3{{1, 0, 0, 0, 0}};
    uint64_t swap = 0;
    for (int t = 254; t >= 0; --t) {
        const uint64_t bit = (k[t >> 3] >> (t & 7)) & 1;
        // swap keeps the previous bit, so the pair is exchanged only when this bit differs from
        // it; the swap after the loop settles the last pending one.
        swap ^= bit;
        ConditionalSwap(x2, x3, swap);
        ConditionalSwap(z2, z3, swap);
        swap = bit;

        // One combined doubling of (x2:z2) and differential addition with (x3:z3), with x1 as the
        // known difference.
        const Fe a = Add(x2, z2);
        const Fe aa = Sq(a);
        const Fe b = Sub(x2, z2);
        const Fe bb = Sq(b);
        const Fe e = Sub(aa, bb);
        const Fe c = Add(x3, z3);
        const Fe d = Sub(x3, z3);
        const Fe da = Mul(d, a);
        const Fe cb = Mul(c, b);
        x3 = Sq(Add(da, cb));
        z3 = Mul(x1, Sq(Sub(da, cb)));
        x2 = Mul(aa, bb);
        z2 = Mul(e, Add(aa, Mul121665(e)));
    }
    ConditionalSwap(x2, x3, swap);
    ConditionalSwap(z2, z3, swap);

    // u = x2/z2, computed by multiplying with z2^(p-2); a zero z2 therefore gives a zero result.
    Store(out, Mul(x2, Invert(z2)));
    SecureWipeObject(k);
    SecureWipeObject(x2);
    SecureWipeObject(z2);
    SecureWipeObject(x3);
    SecureWipeObject(z3);

    // An all-zero output, as produced by a low-order input point, makes the call return false. The
    // bytes are OR-ed without an early exit.
    unsigned char any = 0;
    for (size_t i = 0; i < kX25519KeySize; ++i) {
        any |= out[i];
    }
    return any != 0;
}

void X25519PublicKey(unsigned char out[kX25519KeySize],
                     const unsigned char scalar[kX25519KeySize]) {
    // The base point u = 9, zero-padded to 32 bytes.
    static const unsigned char kBasePoint[kX25519KeySize] = {9};
    // X25519's return value is dropped; out is written either way.
    X25519(out, scalar, kBasePoint);
}
