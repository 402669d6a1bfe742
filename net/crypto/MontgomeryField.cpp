/*
 * Out-of-line definitions of the MontgomeryField members, explicitly instantiated at the end for
 * four and six limbs. The constructor derives the constants every other operation uses: inverse_
 * for Multiply's reduction, one_ (R mod m) as Power's starting value, and rSquared_, by which
 * ToMontgomery multiplies to enter Montgomery form. FromBytes and ToBytes wrap those conversions
 * in big-endian loads and stores. Add, Subtract and Multiply keep results below m by a masked
 * subtraction or addition of m rather than a branch, and Power, with Invert on top of it, is built
 * from Multiply.
 */
#include "net/crypto/MontgomeryField.h"

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"

namespace {

using u128 = unsigned __int128;

// sum = a + b + carry; returns the carry out (0 or 1).
inline uint64_t AddCarry(uint64_t a, uint64_t b, uint64_t carry, uint64_t& sum) {
    // The sum is at most 2 (2^64 - 1) + 1, so bit 64 of the 128-bit result is the whole carry.
    const u128 s = u128(a) + b + carry;
    sum = static_cast<uint64_t>(s);
    return static_cast<uint64_t>(s >> 64);
}

// difference = a - b - borrow; returns the borrow out (0 or 1).
inline uint64_t SubBorrow(uint64_t a, uint64_t b, uint64_t borrow, uint64_t& difference) {
    // When a < b + borrow the 128-bit subtraction wraps and all high bits are set; masking with 1
    // turns that into a borrow of 1.
    const u128 d = u128(a) - b - borrow;
    difference = static_cast<uint64_t>(d);
    return static_cast<uint64_t>(d >> 64) & 1;
}

}  // namespace

template <size_t N>
MontgomeryField<N>::MontgomeryField(const unsigned char* modulusBigEndian)
    : modulus_(LoadBigEndian(modulusBigEndian)) {
    // -m^-1 mod 2^64 by Newton's iteration (each step doubles the correct low bits).
    uint64_t x = 1;
    // x = x (2 - m x): x = 1 is correct mod 2 for odd m, and seven doublings of the number of
    // correct bits reach well past 64.
    for (int i = 0; i < 7; ++i) {
        x *= 2 - modulus_.limb[0] * x;
    }
    // Negating gives -m^-1, so that t[0] + (t[0] inverse_) m[0] is 0 mod 2^64 in Multiply.
    inverse_ = 0 - x;
    // R mod m, then R^2 mod m = R * 2^(64 N) by doubling modulo m.
    Element r{};
    r.limb[0] = 1;
    Element value = r;
    // Each pass doubles a value below m, giving less than 2 m with the carry as bit 64 N, so one
    // conditional subtraction reduces it. For N = 4: after 256 doublings the value is 2^256 mod m,
    // stored as one_ when i reaches 256; after 512 it is R^2 mod m.
    for (size_t i = 0; i < 128 * N; ++i) {
        if (i == 64 * N) {
            one_ = value;
        }
        uint64_t carry = 0;
        Element doubled;
        for (size_t j = 0; j < N; ++j) {
            carry = AddCarry(value.limb[j], value.limb[j], carry, doubled.limb[j]);
        }
        SubtractModulusIfAtLeast(value, doubled, carry);
    }
    rSquared_ = value;
}

template <size_t N>
typename MontgomeryField<N>::Element MontgomeryField<N>::LoadBigEndian(const unsigned char* bytes) {
    Element e;
    // Limb 0 comes from the last eight bytes: for N = 4, limb 0 from bytes 24 to 31 and limb 3
    // from bytes 0 to 7.
    for (size_t i = 0; i < N; ++i) {
        e.limb[i] = cryptobytes::LoadBe64(bytes + 8 * (N - 1 - i));
    }
    return e;
}

template <size_t N>
void MontgomeryField<N>::SubtractModulusIfAtLeast(Element& r, const Element& a,
                                                  uint64_t carry) const {
    // Expects a below 2 m, counting the carry. The difference is complete before r is written, so
    // r may be the same object as a, as ReduceOnce needs.
    Element difference;
    uint64_t borrow = 0;
    for (size_t i = 0; i < N; ++i) {
        borrow = SubBorrow(a.limb[i], modulus_.limb[i], borrow, difference.limb[i]);
    }
    // Take the difference when the subtraction did not go below zero (counting the carry).
    const uint64_t takeDifference = 0 - ((carry | (borrow ^ 1)) & 1);
    for (size_t i = 0; i < N; ++i) {
        r.limb[i] = (difference.limb[i] & takeDifference) | (a.limb[i] & ~takeDifference);
    }
}

template <size_t N>
void MontgomeryField<N>::ReduceOnce(Element& a) const {
    // Brings a value in [m, 2 m) below m; a larger value stays at or above m.
    SubtractModulusIfAtLeast(a, a, 0);
}

template <size_t N>
bool MontgomeryField<N>::FromBytes(const unsigned char* bytes, Element& out) const {
    Element plain = LoadBigEndian(bytes);
    Element difference;
    uint64_t borrow = 0;
    // A trial subtraction kept only for its borrow: borrow 1 means the loaded value is below m,
    // and the difference is discarded.
    for (size_t i = 0; i < N; ++i) {
        borrow = SubBorrow(plain.limb[i], modulus_.limb[i], borrow, difference.limb[i]);
    }
    const bool below = borrow == 1;
    // The value is reduced whatever `below` is, so valid and invalid inputs take the same path.
    ReduceOnce(plain);
    // Multiplying by R^2 mod m, with Multiply's division by R, gives x R mod m.
    ToMontgomery(out, plain);
    SecureWipeObject(plain);
    return below;
}

template <size_t N>
void MontgomeryField<N>::ToBytes(const Element& a, unsigned char* bytes) const {
    Element plain;
    // Multiplying by a plain 1 leaves x R R^-1 = x.
    FromMontgomery(plain, a);
    for (size_t i = 0; i < N; ++i) {
        // Limb N - 1 goes to the first eight bytes, mirroring LoadBigEndian.
        cryptobytes::StoreBe64(bytes + 8 * (N - 1 - i), plain.limb[i]);
    }
    SecureWipeObject(plain);
}

template <size_t N>
void MontgomeryField<N>::ToMontgomery(Element& r, const Element& plain) const {
    Multiply(r, plain, rSquared_);
}

template <size_t N>
void MontgomeryField<N>::FromMontgomery(Element& plain, const Element& a) const {
    Element one{};
    one.limb[0] = 1;
    Multiply(plain, a, one);
}

template <size_t N>
void MontgomeryField<N>::Add(Element& r, const Element& a, const Element& b) const {
    // With both inputs below m the sum is below 2 m, and its carry reaches the conditional
    // subtraction as the top bit.
    Element sum;
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
        carry = AddCarry(a.limb[i], b.limb[i], carry, sum.limb[i]);
    }
    SubtractModulusIfAtLeast(r, sum, carry);
}

template <size_t N>
void MontgomeryField<N>::Subtract(Element& r, const Element& a, const Element& b) const {
    Element difference;
    uint64_t borrow = 0;
    for (size_t i = 0; i < N; ++i) {
        borrow = SubBorrow(a.limb[i], b.limb[i], borrow, difference.limb[i]);
    }
    // Add the modulus back when the difference went below zero.
    const uint64_t mask = 0 - borrow;
    // Example m = 7, a = 2, b = 5: the difference wraps to 2^(64 N) - 3 with borrow 1, adding 7
    // gives 2^(64 N) + 4, and the dropped carry out of the last limb leaves 4. With no borrow the
    // mask zeroes every added limb.
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
        carry = AddCarry(difference.limb[i], modulus_.limb[i] & mask, carry, r.limb[i]);
    }
}

// Coarsely integrated operand scanning: one row of a * b[i] added, then one reduction step
// that clears the lowest limb, N times. The result is below 2 m and is reduced once.
template <size_t N>
void MontgomeryField<N>::Multiply(Element& r, const Element& a, const Element& b) const {
    // t holds one running row: N limbs plus two for what overflows them.
    uint64_t t[N + 2] = {};
    for (size_t i = 0; i < N; ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < N; ++j) {
            // The largest a_j b_i + t_j + carry is (2^64 - 1)^2 + 2 (2^64 - 1) = 2^128 - 1, so it
            // never overflows 128 bits.
            const u128 product = u128(a.limb[j]) * b.limb[i] + t[j] + carry;
            t[j] = static_cast<uint64_t>(product);
            carry = static_cast<uint64_t>(product >> 64);
        }
        u128 top = u128(t[N]) + carry;
        t[N] = static_cast<uint64_t>(top);
        t[N + 1] = static_cast<uint64_t>(top >> 64);

        // This m makes t[0] + m modulus[0] zero mod 2^64, so adding m times the modulus clears the
        // low limb; the loop writes each limb one place lower, dividing the row by 2^64.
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
    // t[N] is the bit above limb N - 1 and goes in as the carry for the final reduction.
    SubtractModulusIfAtLeast(r, result, t[N]);
}

template <size_t N>
void MontgomeryField<N>::Power(Element& r, const Element& a, const Element& exponent) const {
    // Left to right over the public exponent's bits; `a` stays secret (no branch on it).
    Element result = one_;
    // Exponent limbs run from N - 1 down and bits from 63 to 0: one Square per bit and a Multiply
    // only for a set bit, so timing depends on the exponent alone. Starting at one_, leading zero
    // bits leave the result unchanged.
    for (size_t i = N; i-- > 0;) {
        for (int bit = 63; bit >= 0; --bit) {
            Square(result, result);
            if ((exponent.limb[i] >> bit) & 1) {
                Multiply(result, result, a);
            }
        }
    }
    // result stays separate from r until here, so r may be the same object as a.
    r = result;
    SecureWipeObject(result);
}

template <size_t N>
void MontgomeryField<N>::Invert(Element& r, const Element& a) const {
    Element exponent = modulus_;
    // Example m = 7: the exponent is 5, 3^5 = 243 = 5 mod 7, and 3 times 5 = 15 = 1 mod 7.
    exponent.limb[0] -= 2;  // m is odd and above 2: no borrow
    Power(r, a, exponent);
}

template <size_t N>
uint64_t MontgomeryField<N>::IsZeroMask(const Element& a) {
    uint64_t any = 0;
    for (size_t i = 0; i < N; ++i) {
        any |= a.limb[i];
    }
    // (any | -any) has its top bit set exactly when any != 0.
    return ((any | (0 - any)) >> 63) - 1;
}

template <size_t N>
uint64_t MontgomeryField<N>::EqualMask(const Element& a, const Element& b) {
    Element difference;
    for (size_t i = 0; i < N; ++i) {
        // The XOR is zero in every limb only when all limbs are equal, and IsZeroMask tests that
        // without a comparison.
        difference.limb[i] = a.limb[i] ^ b.limb[i];
    }
    return IsZeroMask(difference);
}

template <size_t N>
void MontgomeryField<N>::Select(Element& r, const Element& a, uint64_t mask) {
    for (size_t i = 0; i < N; ++i) {
        // mask must be all ones or 0; any other value mixes bits of a and r.
        r.limb[i] = (a.limb[i] & mask) | (r.limb[i] & ~mask);
    }
}

// Explicit instantiation emits these definitions for the four- and six-limb fields in this
// translation unit.
template class MontgomeryField<4>;
template class MontgomeryField<6>;
