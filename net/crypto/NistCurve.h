#pragma once
// NistCurve<N>: the short Weierstrass curves y^2 = x^3 - 3x + b over a prime field, P-256 (N = 4)
// and P-384 (N = 6), with their group arithmetic. Used by P256KeyPair (key generation and ECDH)
// and EcdsaVerify.
//
// Points are held in homogeneous projective coordinates (X : Y : Z) in Montgomery form; the
// identity is (0 : 1 : 0). Addition and doubling use the complete formulas of Renes, Costello
// and Batina (2016, algorithms 4 and 6 for a = -3): one branch-free sequence of field operations
// that is right for every pair of inputs, the identity and equal points included.
//
// - MultiplyConstantTime (our own secret scalar, a peer's point): fixed 4-bit windows, four
//   doublings and one addition per window. MultiplyBaseConstantTime (key generation): one
//   addition per 4-bit window from a table of j 16^i G made once per process, no doublings.
//   Table entries are read by a masked scan of all sixteen; no branch or memory index depends
//   on the scalar or the point.
// - MultiplyTwoPublic (signature verification, all inputs public): u1 G + u2 Q in Jacobian
//   coordinates (cheaper doublings), both scalars in width-w non-adjacent form sharing one
//   chain of doublings, with odd multiples of G (made once, affine) and of Q. Its time depends
//   on the scalars and points, which is fine for public data only.
// - DecodePoint accepts only the uncompressed form 04 || X || Y with X, Y below p and the point
//   on the curve (the identity has no encoding); EncodePoint writes that form.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/crypto/MontgomeryField.h"

template <size_t N>
class NistCurve {
public:
    using Field = MontgomeryField<N>;
    using Element = typename Field::Element;
    static constexpr size_t kBytes = 8 * N;
    static constexpr size_t kPointBytes = 1 + 2 * kBytes;

    struct Point {
        Element x, y, z;
    };

    // All values kBytes big-endian bytes.
    NistCurve(const unsigned char* p, const unsigned char* n, const unsigned char* b,
              const unsigned char* gx, const unsigned char* gy);

    const Field& Coordinates() const { return field_; }
    const Field& Order() const { return order_; }
    const Point& Generator() const { return generator_; }
    Point Identity() const;
    // All ones when `p` is the identity (Z = 0), else 0.
    static uint64_t IsIdentityMask(const Point& p) { return Field::IsZeroMask(p.z); }

    bool DecodePoint(const unsigned char* bytes, size_t length, Point& out) const;
    // False (nothing written) for the identity.
    bool EncodePoint(const Point& p, unsigned char out[kPointBytes]) const;
    // The affine x-coordinate as kBytes big-endian bytes; false for the identity.
    bool AffineX(const Point& p, unsigned char out[kBytes]) const;

    void Add(Point& r, const Point& a, const Point& b) const;
    void Double(Point& r, const Point& a) const;

    // scalar: kBytes big-endian bytes (any value; reduced modulo n by the group itself).
    void MultiplyConstantTime(Point& r, const Point& p, const unsigned char* scalar) const;
    void MultiplyBaseConstantTime(Point& r, const unsigned char* scalar) const;
    void MultiplyTwoPublic(Point& r, const unsigned char* u1, const Point& q,
                           const unsigned char* u2) const;

private:
    using Table = Point[16];
    // Jacobian coordinates (x = X / Z^2, y = Y / Z^3) for the variable-time path.
    struct Jacobian {
        Element x, y, z;
        bool infinity;
    };
    struct Affine {
        Element x, y;
    };

    void BuildTable(Table& table, const Point& p) const;
    void MultiplyWithTable(Point& r, const Table& table, const unsigned char* scalar) const;
    static void SelectEntry(Point& entry, const Table& table, uint64_t index);
    // The comb of MultiplyBaseConstantTime: table i holds j 16^i G, j = 0 .. 15.
    const Table* GeneratorComb() const;
    // G, 3 G, 5 G, ... (2^(kGeneratorWidth - 1) - 1) G, affine.
    const Affine* GeneratorOddMultiples() const;

    void DoubleJacobian(Jacobian& p) const;
    void AddJacobian(Jacobian& p, const Jacobian& q) const;
    void AddAffine(Jacobian& p, const Affine& q, bool negate) const;
    // y^2 == x^3 - 3x + b for affine x, y in Montgomery form.
    bool OnCurve(const Element& x, const Element& y) const;

    Field field_;
    Field order_;
    Element b_;
    Point generator_;
    Table generatorTable_;  // 0 G .. 15 G
    // Made on first use, once per curve object.
    mutable std::once_flag combOnce_;
    mutable std::unique_ptr<Table[]> comb_;
    mutable std::once_flag oddMultiplesOnce_;
    mutable std::vector<Affine> oddMultiples_;
};

// Width-w non-adjacent form of a big-endian scalar of `bytes` bytes: digits[i] (odd, below
// 2^(w-1) in size, or 0) weighs 2^i; returns the number of digits, at most 8 bytes + 1 (so
// `digits` needs room for that many).
size_t NonAdjacentForm(const unsigned char* scalar, size_t bytes, int width, int8_t* digits);

extern template class NistCurve<4>;
extern template class NistCurve<6>;

using P256Curve = NistCurve<4>;
using P384Curve = NistCurve<6>;

// The curves, made on first use.
const P256Curve& P256();
const P384Curve& P384();
