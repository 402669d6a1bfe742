#pragma once
// MontgomeryField<N>: arithmetic modulo an odd prime of up to 64 N bits, in Montgomery form
// (a value x is held as x R mod m with R = 2^(64 N)), for the NIST curves: their coordinate
// fields (P-256: N = 4, P-384: N = 6) and their group orders (ECDSA's scalar arithmetic).
//
// Every operation is constant time: the loops run a fixed number of times, carries are
// propagated with integer arithmetic, and reductions choose their result with masks, never a
// branch on a value. Inputs and outputs are fully reduced (below the modulus). Exponentiation
// walks a public exponent (Invert uses m - 2; the input stays secret).
//
//   const MontgomeryField<4>& f = ...;         // made once per modulus
//   MontgomeryField<4>::Element a, b, c;
//   f.FromBytes(bytes, a);                      // false when the value is not below the modulus
//   f.Multiply(c, a, b);  f.ToBytes(c, out);

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"

template <size_t N>
class MontgomeryField {
public:
    static constexpr size_t kBytes = 8 * N;

    struct Element {
        uint64_t limb[N];  // least significant first
    };

    // `modulusBigEndian`: kBytes bytes, odd, with its top limb non-zero.
    explicit MontgomeryField(const unsigned char* modulusBigEndian);

    const Element& Modulus() const { return modulus_; }
    const Element& One() const { return one_; }  // 1 in Montgomery form
    Element Zero() const { return Element{}; }

    // Big-endian bytes (kBytes of them) to Montgomery form; false when the value is not below
    // the modulus (`out` is then the value reduced, for callers that want that).
    bool FromBytes(const unsigned char* bytes, Element& out) const;
    // Montgomery form to kBytes big-endian bytes.
    void ToBytes(const Element& a, unsigned char* bytes) const;
    // Plain (not Montgomery) integers: limbs of a value below the modulus, both ways.
    void ToMontgomery(Element& r, const Element& plain) const;
    void FromMontgomery(Element& plain, const Element& a) const;

    void Add(Element& r, const Element& a, const Element& b) const;
    void Subtract(Element& r, const Element& a, const Element& b) const;
    void Multiply(Element& r, const Element& a, const Element& b) const;
    // A dedicated squaring (fewer products) measured no faster here than the multiplication,
    // whose latency the point formulas wait on.
    void Square(Element& r, const Element& a) const { Multiply(r, a, a); }
    // a^-1 (0 for 0), by Fermat's little theorem.
    void Invert(Element& r, const Element& a) const;

    // All ones when a is zero, else 0.
    static uint64_t IsZeroMask(const Element& a);
    // All ones when equal, else 0.
    static uint64_t EqualMask(const Element& a, const Element& b);
    // r = mask ? a : r, with mask all ones or 0.
    static void Select(Element& r, const Element& a, uint64_t mask);

    // Plain limbs from big-endian bytes, and the reduction of a value below 2 m by one
    // conditional subtraction (for hash values and x-coordinates taken modulo the order).
    static Element LoadBigEndian(const unsigned char* bytes);
    void ReduceOnce(Element& a) const;

private:
    // Montgomery multiplication for a modulus of the P-256 prime's shape, 2^256 - 2^224 + 2^192
    // + 2^96 - 1: -m^-1 mod 2^64 is 1 and the low limbs of m are all ones or zero, so each
    // reduction step is additions and shifts and one product with the top limb.
    void MultiplyP256Shape(Element& r, const Element& a, const Element& b) const;
    // Reduces the 512-bit t (t[8] zero) to r.
    void ReduceP256Shape(Element& r, uint64_t t[9]) const;
    // r = a - m when a (with `carry` as bit 64 N) is at least m, else a.
    void SubtractModulusIfAtLeast(Element& r, const Element& a, uint64_t carry) const;
    void Power(Element& r, const Element& a, const Element& exponent) const;

    Element modulus_;
    Element rSquared_;  // R^2 mod m
    Element one_;       // R mod m
    uint64_t inverse_;  // -m^-1 mod 2^64
    bool p256Shape_ = false;
};

// --- Implementation (in the header so that the curve arithmetic inlines it)

namespace montgomerydetail {

using u128 = unsigned __int128;

// sum = a + b + carry; returns the carry out (0 or 1). On x86-64 the add-with-carry intrinsics
// become one ADC each; elsewhere 128-bit arithmetic does the same.
inline uint64_t AddCarry(uint64_t a, uint64_t b, uint64_t carry, uint64_t& sum) {
#if defined(__x86_64__)
    unsigned long long out;
    const unsigned char c = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &out);
    sum = out;
    return c;
#else
    const u128 s = u128(a) + b + carry;
    sum = static_cast<uint64_t>(s);
    return static_cast<uint64_t>(s >> 64);
#endif
}

// difference = a - b - borrow; returns the borrow out (0 or 1).
inline uint64_t SubBorrow(uint64_t a, uint64_t b, uint64_t borrow, uint64_t& difference) {
#if defined(__x86_64__)
    unsigned long long out;
    const unsigned char c = _subborrow_u64(static_cast<unsigned char>(borrow), a, b, &out);
    difference = out;
    return c;
#else
    const u128 d = u128(a) - b - borrow;
    difference = static_cast<uint64_t>(d);
    return static_cast<uint64_t>(d >> 64) & 1;
#endif
}

}  // namespace montgomerydetail

template <size_t N>
inline MontgomeryField<N>::MontgomeryField(const unsigned char* modulusBigEndian)
    : modulus_(LoadBigEndian(modulusBigEndian)) {
    // -m^-1 mod 2^64 by Newton's iteration (each step doubles the correct low bits).
    uint64_t x = 1;
    for (int i = 0; i < 7; ++i) {
        x *= 2 - modulus_.limb[0] * x;
    }
    inverse_ = 0 - x;
    // R mod m, then R^2 mod m = R * 2^(64 N) by doubling modulo m.
    Element r{};
    r.limb[0] = 1;
    Element value = r;
    for (size_t i = 0; i < 128 * N; ++i) {
        if (i == 64 * N) {
            one_ = value;
        }
        uint64_t carry = 0;
        Element doubled;
        for (size_t j = 0; j < N; ++j) {
            carry =
                montgomerydetail::AddCarry(value.limb[j], value.limb[j], carry, doubled.limb[j]);
        }
        SubtractModulusIfAtLeast(value, doubled, carry);
    }
    rSquared_ = value;
    p256Shape_ = N == 4 && modulus_.limb[0] == ~uint64_t{0} &&
                 modulus_.limb[1] == 0x00000000ffffffff && modulus_.limb[2] == 0 &&
                 modulus_.limb[3] == 0xffffffff00000001;
}

template <size_t N>
inline typename MontgomeryField<N>::Element MontgomeryField<N>::LoadBigEndian(
    const unsigned char* bytes) {
    Element e;
    for (size_t i = 0; i < N; ++i) {
        e.limb[i] = cryptobytes::LoadBe64(bytes + 8 * (N - 1 - i));
    }
    return e;
}

template <size_t N>
inline void MontgomeryField<N>::SubtractModulusIfAtLeast(Element& r, const Element& a,
                                                         uint64_t carry) const {
    Element difference;
    uint64_t borrow = 0;
    for (size_t i = 0; i < N; ++i) {
        borrow =
            montgomerydetail::SubBorrow(a.limb[i], modulus_.limb[i], borrow, difference.limb[i]);
    }
    // Take the difference when the subtraction did not go below zero (counting the carry).
    const uint64_t takeDifference = 0 - ((carry | (borrow ^ 1)) & 1);
    for (size_t i = 0; i < N; ++i) {
        r.limb[i] = (difference.limb[i] & takeDifference) | (a.limb[i] & ~takeDifference);
    }
}

template <size_t N>
inline void MontgomeryField<N>::ReduceOnce(Element& a) const {
    SubtractModulusIfAtLeast(a, a, 0);
}

template <size_t N>
inline bool MontgomeryField<N>::FromBytes(const unsigned char* bytes, Element& out) const {
    Element plain = LoadBigEndian(bytes);
    Element difference;
    uint64_t borrow = 0;
    for (size_t i = 0; i < N; ++i) {
        borrow = montgomerydetail::SubBorrow(plain.limb[i], modulus_.limb[i], borrow,
                                             difference.limb[i]);
    }
    const bool below = borrow == 1;
    ReduceOnce(plain);
    ToMontgomery(out, plain);
    SecureWipeObject(plain);
    return below;
}

template <size_t N>
inline void MontgomeryField<N>::ToBytes(const Element& a, unsigned char* bytes) const {
    Element plain;
    FromMontgomery(plain, a);
    for (size_t i = 0; i < N; ++i) {
        cryptobytes::StoreBe64(bytes + 8 * (N - 1 - i), plain.limb[i]);
    }
    SecureWipeObject(plain);
}

template <size_t N>
inline void MontgomeryField<N>::ToMontgomery(Element& r, const Element& plain) const {
    Multiply(r, plain, rSquared_);
}

template <size_t N>
inline void MontgomeryField<N>::FromMontgomery(Element& plain, const Element& a) const {
    Element one{};
    one.limb[0] = 1;
    Multiply(plain, a, one);
}

template <size_t N>
inline void MontgomeryField<N>::Add(Element& r, const Element& a, const Element& b) const {
    Element sum;
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
        carry = montgomerydetail::AddCarry(a.limb[i], b.limb[i], carry, sum.limb[i]);
    }
    SubtractModulusIfAtLeast(r, sum, carry);
}

template <size_t N>
inline void MontgomeryField<N>::Subtract(Element& r, const Element& a, const Element& b) const {
    Element difference;
    uint64_t borrow = 0;
    for (size_t i = 0; i < N; ++i) {
        borrow = montgomerydetail::SubBorrow(a.limb[i], b.limb[i], borrow, difference.limb[i]);
    }
    // Add the modulus back when the difference went below zero.
    const uint64_t mask = 0 - borrow;
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
        carry = montgomerydetail::AddCarry(difference.limb[i], modulus_.limb[i] & mask, carry,
                                           r.limb[i]);
    }
}

// Coarsely integrated operand scanning: one row of a * b[i] added, then one reduction step
// that clears the lowest limb, N times. The result is below 2 m and is reduced once.
template <size_t N>
inline void MontgomeryField<N>::ReduceP256Shape(Element& r, uint64_t t[9]) const {
    using montgomerydetail::u128;
    // Each step adds q m 2^(64 i) with q = t[i]: limb i becomes zero and carries q, which with
    // q (2^32 - 1) from the next limb of m makes q 2^32.
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
        const uint64_t q = t[i];
        u128 sum = u128(t[i + 1]) + (u128(q) << 32);
        t[i + 1] = static_cast<uint64_t>(sum);
        sum = u128(t[i + 2]) + static_cast<uint64_t>(sum >> 64);
        t[i + 2] = static_cast<uint64_t>(sum);
        sum = u128(t[i + 3]) + u128(q) * 0xffffffff00000001 + static_cast<uint64_t>(sum >> 64);
        t[i + 3] = static_cast<uint64_t>(sum);
        uint64_t carry = static_cast<uint64_t>(sum >> 64);
#pragma GCC unroll 5
        for (size_t k = i + 4; k <= 8; ++k) {
            sum = u128(t[k]) + carry;
            t[k] = static_cast<uint64_t>(sum);
            carry = static_cast<uint64_t>(sum >> 64);
        }
    }
    Element result;
    for (size_t i = 0; i < 4 && i < N; ++i) {
        result.limb[i] = t[4 + i];
    }
    SubtractModulusIfAtLeast(r, result, t[8]);
}

template <size_t N>
inline void MontgomeryField<N>::MultiplyP256Shape(Element& r, const Element& a,
                                                  const Element& b) const {
    using montgomerydetail::u128;
    uint64_t t[9] = {};
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
        uint64_t carry = 0;
#pragma GCC unroll 4
        for (size_t j = 0; j < 4; ++j) {
            const u128 product = u128(a.limb[j]) * b.limb[i] + t[i + j] + carry;
            t[i + j] = static_cast<uint64_t>(product);
            carry = static_cast<uint64_t>(product >> 64);
        }
        t[i + 4] = carry;
    }
    ReduceP256Shape(r, t);
}

template <size_t N>
inline void MontgomeryField<N>::Multiply(Element& r, const Element& a, const Element& b) const {
    using montgomerydetail::u128;
    if constexpr (N == 4) {
        if (p256Shape_) {
            MultiplyP256Shape(r, a, b);
            return;
        }
    }
    uint64_t t[N + 2] = {};
#pragma GCC unroll 8
    for (size_t i = 0; i < N; ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < N; ++j) {
            const u128 product = u128(a.limb[j]) * b.limb[i] + t[j] + carry;
            t[j] = static_cast<uint64_t>(product);
            carry = static_cast<uint64_t>(product >> 64);
        }
        u128 top = u128(t[N]) + carry;
        t[N] = static_cast<uint64_t>(top);
        t[N + 1] = static_cast<uint64_t>(top >> 64);

        const uint64_t m = t[0] * inverse_;
        u128 product = u128(m) * modulus_.limb[0] + t[0];
        carry = static_cast<uint64_t>(product >> 64);
        for (size_t j = 1; j < N; ++j) {
            product = u128(m) * modulus_.limb[j] + t[j] + carry;
            t[j - 1] = static_cast<uint64_t>(product);
            carry = static_cast<uint64_t>(product >> 64);
        }
        top = u128(t[N]) + carry;
        t[N - 1] = static_cast<uint64_t>(top);
        t[N] = t[N + 1] + static_cast<uint64_t>(top >> 64);
    }
    Element result;
    for (size_t i = 0; i < N; ++i) {
        result.limb[i] = t[i];
    }
    SubtractModulusIfAtLeast(r, result, t[N]);
}

template <size_t N>
inline void MontgomeryField<N>::Power(Element& r, const Element& a, const Element& exponent) const {
    // Left to right over the public exponent's bits; `a` stays secret (no branch on it).
    Element result = one_;
    for (size_t i = N; i-- > 0;) {
        for (int bit = 63; bit >= 0; --bit) {
            Square(result, result);
            if ((exponent.limb[i] >> bit) & 1) {
                Multiply(result, result, a);
            }
        }
    }
    r = result;
    SecureWipeObject(result);
}

template <size_t N>
inline void MontgomeryField<N>::Invert(Element& r, const Element& a) const {
    Element exponent = modulus_;
    exponent.limb[0] -= 2;  // m is odd and above 2: no borrow
    Power(r, a, exponent);
}

template <size_t N>
inline uint64_t MontgomeryField<N>::IsZeroMask(const Element& a) {
    uint64_t any = 0;
    for (size_t i = 0; i < N; ++i) {
        any |= a.limb[i];
    }
    // (any | -any) has its top bit set exactly when any != 0.
    return ((any | (0 - any)) >> 63) - 1;
}

template <size_t N>
inline uint64_t MontgomeryField<N>::EqualMask(const Element& a, const Element& b) {
    Element difference;
    for (size_t i = 0; i < N; ++i) {
        difference.limb[i] = a.limb[i] ^ b.limb[i];
    }
    return IsZeroMask(difference);
}

template <size_t N>
inline void MontgomeryField<N>::Select(Element& r, const Element& a, uint64_t mask) {
    for (size_t i = 0; i < N; ++i) {
        r.limb[i] = (a.limb[i] & mask) | (r.limb[i] & ~mask);
    }
}
