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
    // r = a - m when a (with `carry` as bit 64 N) is at least m, else a.
    void SubtractModulusIfAtLeast(Element& r, const Element& a, uint64_t carry) const;
    void Power(Element& r, const Element& a, const Element& exponent) const;

    Element modulus_;
    Element rSquared_;  // R^2 mod m
    Element one_;       // R mod m
    uint64_t inverse_;  // -m^-1 mod 2^64
};

extern template class MontgomeryField<4>;
extern template class MontgomeryField<6>;
