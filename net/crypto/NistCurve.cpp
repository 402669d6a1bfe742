/*
 * Implements point arithmetic on curves of the form y^2 = x^3 - 3x + b for two field sizes, with
 * uncompressed point encoding and decoding. Points are kept in homogeneous projective form (X:Y:Z)
 * with the identity as (0:1:0). Scalar multiplication by secret scalars uses branch-free formulas
 * and fixed 4-bit windows read through a masked table scan. For the generator, a comb table is
 * built once under call_once and then shared. The variable-time path computes u1·G + u2·Q with
 * width-w NAF digits in Jacobian coordinates, then converts the result back to homogeneous form.
 */
#include "net/crypto/NistCurve.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/SecureWipe.h"

template <size_t N>
NistCurve<N>::NistCurve(const unsigned char* p, const unsigned char* n, const unsigned char* b,
                        const unsigned char* gx, const unsigned char* gy)
    : field_(p), order_(n) {
    // b_ must be in field form before BuildTable runs, because Add and Double read b_.
    field_.FromBytes(b, b_);
    field_.FromBytes(gx, generator_.x);
    field_.FromBytes(gy, generator_.y);
    generator_.z = field_.One();
    BuildTable(generatorTable_, generator_);
}

template <size_t N>
typename NistCurve<N>::Point NistCurve<N>::Identity() const {
    // Z = 0 marks the identity; IsIdentityMask is how the encoders detect it.
    return Point{field_.Zero(), field_.One(), field_.Zero()};
}

template <size_t N>
bool NistCurve<N>::OnCurve(const Element& x, const Element& y) const {
    // Checks y^2 == x^3 - 3x + b on affine coordinates; t builds 3x from two additions.
    Element left, right, t;
    field_.Square(left, y);
    field_.Square(right, x);
    field_.Multiply(right, right, x);
    field_.Add(t, x, x);
    field_.Add(t, t, x);
    field_.Subtract(right, right, t);
    field_.Add(right, right, b_);
    return Field::EqualMask(left, right) != 0;
}

template <size_t N>
bool NistCurve<N>::DecodePoint(const unsigned char* bytes, size_t length, Point& out) const {
    // Only the uncompressed form is accepted: the length must match exactly, with a 0x04 tag
    // followed by x and then y, each kBytes big-endian.
    if (length != kPointBytes || bytes[0] != 0x04) {
        return false;
    }
    Point p;
    // A coordinate rejected by FromBytes, or a point off the curve, fails the decode; out is
    // written only after every check passes.
    if (!field_.FromBytes(bytes + 1, p.x) || !field_.FromBytes(bytes + 1 + kBytes, p.y) ||
        !OnCurve(p.x, p.y)) {
        return false;
    }
    p.z = field_.One();
    out = p;
    return true;
}

template <size_t N>
bool NistCurve<N>::EncodePoint(const Point& p, unsigned char out[kPointBytes]) const {
    // The identity has no affine form, so it cannot be encoded; out is left untouched and false is
    // returned.
    if (IsIdentityMask(p) != 0) {
        return false;
    }
    Element zInverse, x, y;
    // In homogeneous coordinates the affine point is (X/Z, Y/Z), so one inversion serves both
    // coordinates.
    field_.Invert(zInverse, p.z);
    field_.Multiply(x, p.x, zInverse);
    field_.Multiply(y, p.y, zInverse);
    out[0] = 0x04;
    field_.ToBytes(x, out + 1);
    field_.ToBytes(y, out + 1 + kBytes);
    SecureWipeObject(zInverse);
    SecureWipeObject(x);
    SecureWipeObject(y);
    return true;
}

template <size_t N>
bool NistCurve<N>::AffineX(const Point& p, unsigned char out[kBytes]) const {
    if (IsIdentityMask(p) != 0) {
        return false;
    }
    Element zInverse, x;
    field_.Invert(zInverse, p.z);
    field_.Multiply(x, p.x, zInverse);
    field_.ToBytes(x, out);
    SecureWipeObject(zInverse);
    SecureWipeObject(x);
    return true;
}

template <size_t N>
void NistCurve<N>::Add(Point& r, const Point& a, const Point& b) const {
    // This code has no branches on the inputs, so the same sequence of field operations runs for
    // every pair of points. Results go to temporaries and are copied to r only at the end, so r
    // may alias a or b, as in Add(q, q, entry).
    const Field& f = field_;
    Element t0, t1, t2, t3, t4, x3, y3, z3;
    f.Multiply(t0, a.x, b.x);
    f.Multiply(t1, a.y, b.y);
    f.Multiply(t2, a.z, b.z);
    f.Add(t3, a.x, a.y);
    f.Add(t4, b.x, b.y);
    f.Multiply(t3, t3, t4);
    f.Add(t4, t0, t1);
    f.Subtract(t3, t3, t4);
    f.Add(t4, a.y, a.z);
    f.Add(x3, b.y, b.z);
    f.Multiply(t4, t4, x3);
    f.Add(x3, t1, t2);
    f.Subtract(t4, t4, x3);
    f.Add(x3, a.x, a.z);
    f.Add(y3, b.x, b.z);
    f.Multiply(x3, x3, y3);
    f.Add(y3, t0, t2);
    f.Subtract(y3, x3, y3);
    f.Multiply(z3, b_, t2);
    f.Subtract(x3, y3, z3);
    f.Add(z3, x3, x3);
    f.Add(x3, x3, z3);
    f.Subtract(z3, t1, x3);
    f.Add(x3, t1, x3);
    f.Multiply(y3, b_, y3);
    f.Add(t1, t2, t2);
    f.Add(t2, t1, t2);
    f.Subtract(y3, y3, t2);
    f.Subtract(y3, y3, t0);
    f.Add(t1, y3, y3);
    f.Add(y3, t1, y3);
    f.Add(t1, t0, t0);
    f.Add(t0, t1, t0);
    f.Subtract(t0, t0, t2);
    f.Multiply(t1, t4, y3);
    f.Multiply(t2, t0, y3);
    f.Multiply(y3, x3, z3);
    f.Add(y3, y3, t2);
    f.Multiply(x3, t3, x3);
    f.Subtract(x3, x3, t1);
    f.Multiply(z3, t4, z3);
    f.Multiply(t1, t3, t0);
    f.Add(z3, z3, t1);
    r.x = x3;
    r.y = y3;
    r.z = z3;
}

template <size_t N>
void NistCurve<N>::Double(Point& r, const Point& a) const {
    // Like Add, it has no branches and copies to r last, so Double(q, q) is allowed.
    const Field& f = field_;
    Element t0, t1, t2, t3, x3, y3, z3;
    f.Square(t0, a.x);
    f.Square(t1, a.y);
    f.Square(t2, a.z);
    f.Multiply(t3, a.x, a.y);
    f.Add(t3, t3, t3);
    f.Multiply(z3, a.x, a.z);
    f.Add(z3, z3, z3);
    f.Multiply(y3, b_, t2);
    f.Subtract(y3, y3, z3);
    f.Add(x3, y3, y3);
    f.Add(y3, x3, y3);
    f.Subtract(x3, t1, y3);
    f.Add(y3, t1, y3);
    f.Multiply(y3, x3, y3);
    f.Multiply(x3, x3, t3);
    f.Add(t3, t2, t2);
    f.Add(t2, t2, t3);
    f.Multiply(z3, b_, z3);
    f.Subtract(z3, z3, t2);
    f.Subtract(z3, z3, t0);
    f.Add(t3, z3, z3);
    f.Add(z3, z3, t3);
    f.Add(t3, t0, t0);
    f.Add(t0, t3, t0);
    f.Subtract(t0, t0, t2);
    f.Multiply(t0, t0, z3);
    f.Add(y3, y3, t0);
    f.Multiply(t0, a.y, a.z);
    f.Add(t0, t0, t0);
    f.Multiply(z3, t0, z3);
    f.Subtract(x3, x3, z3);
    f.Multiply(z3, t0, t1);
    f.Add(z3, z3, z3);
    f.Add(z3, z3, z3);
    r.x = x3;
    r.y = y3;
    r.z = z3;
}

template <size_t N>
void NistCurve<N>::BuildTable(Table& table, const Point& p) const {
    // Fills table[i] = i·p for i in 0..15, in ascending order so each input already exists. For
    // example, table[6] = Double(table[3]) and table[7] = table[6] + p.
    table[0] = Identity();
    table[1] = p;
    for (int i = 2; i < 16; ++i) {
        if (i % 2 == 0) {
            Double(table[i], table[i / 2]);
        } else {
            Add(table[i], table[i - 1], p);
        }
    }
}

namespace {

// The 4-bit window `index` (0 = most significant) of a big-endian scalar.
inline unsigned Window(const unsigned char* scalar, size_t index) {
    // Index 0 is the high nibble of byte 0. For example, index 3 is the low nibble of byte 1.
    const unsigned byte = scalar[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 15;
}

}  // namespace

template <size_t N>
void NistCurve<N>::SelectEntry(Point& entry, const Table& table, uint64_t index) {
    // Every entry is read whatever the index, so memory access does not depend on the scalar.
    // Index 0 keeps the identity from table[0].
    entry = table[0];
    for (uint64_t j = 1; j < 16; ++j) {
        // For j and index below 16, (j ^ index) - 1 wraps to all ones only when they are equal, so
        // the shift gives 1 and the negation gives an all-ones mask. For example, with index 5: j
        // = 5 gives mask ~0, while j = 4 gives 0 - 0 = 0.
        const uint64_t mask = 0 - (((j ^ index) - 1) >> 63);
        Field::Select(entry.x, table[j].x, mask);
        Field::Select(entry.y, table[j].y, mask);
        Field::Select(entry.z, table[j].z, mask);
    }
}

template <size_t N>
void NistCurve<N>::MultiplyWithTable(Point& r, const Table& table,
                                     const unsigned char* scalar) const {
    // Processes the scalar as 2 kBytes big-endian nibbles from the most significant end, computing
    // q = 16 q + table[nibble]. For example, nibbles 2 then 5 give 2P and then 32P + 5P = 37P =
    // 0x25 P. Zero nibbles still perform an Add with the identity.
    Point q = Identity();
    Point entry;
    for (size_t w = 0; w < 2 * kBytes; ++w) {
        for (int i = 0; i < 4; ++i) {
            Double(q, q);
        }
        SelectEntry(entry, table, Window(scalar, w));
        Add(q, q, entry);
    }
    r = q;
    SecureWipeObject(q);
    SecureWipeObject(entry);
}

template <size_t N>
void NistCurve<N>::MultiplyConstantTime(Point& r, const Point& p,
                                        const unsigned char* scalar) const {
    // The table is built per call from p and is wiped after use.
    Table table;
    BuildTable(table, p);
    MultiplyWithTable(r, table, scalar);
    SecureWipeObject(table);
}

template <size_t N>
const typename NistCurve<N>::Table* NistCurve<N>::GeneratorComb() const {
    // comb_[i] holds j·16^i·G for j in 0..15, because base is multiplied by 16 with four doublings
    // after each table. call_once builds it a single time, and later calls return the same array.
    std::call_once(combOnce_, [this] {
        comb_ = std::make_unique<Table[]>(2 * kBytes);
        Point base = generator_;
        for (size_t i = 0; i < 2 * kBytes; ++i) {
            BuildTable(comb_[i], base);
            for (int d = 0; d < 4; ++d) {
                Double(base, base);
            }
        }
    });
    return comb_.get();
}

template <size_t N>
void NistCurve<N>::MultiplyBaseConstantTime(Point& r, const unsigned char* scalar) const {
    const Table* comb = GeneratorComb();
    // Needs no doublings: the weight of each window is already folded into the comb table it
    // indexes. Each of the 2 kBytes windows costs one scan and one Add, even when the nibble is
    // zero.
    Point q = Identity();
    Point entry;
    for (size_t w = 0; w < 2 * kBytes; ++w) {
        // Window w (from the most significant) weighs 16^(2 kBytes - 1 - w).
        SelectEntry(entry, comb[2 * kBytes - 1 - w], Window(scalar, w));
        Add(q, q, entry);
    }
    r = q;
    SecureWipeObject(q);
    SecureWipeObject(entry);
}

// --- The variable-time path (public inputs only)

namespace {

// Width-w digits are odd with |d| < 2^(w-1), so a digit d selects table entry |d| / 2, which holds
// |d| times the point.
constexpr int kGeneratorWidth = 7;  // 32 odd multiples of G
constexpr int kPointWidth = 5;      // 8 odd multiples of Q

}  // namespace

// Writes signed digits least significant first, each zero or odd, and returns their count. For
// example, 31 at width 5 becomes -1, 0, 0, 0, 0, 1, which is 32 - 1. That is six digits for a
// five-bit value, because the carry from a negative digit can add one.
size_t NonAdjacentForm(const unsigned char* scalar, size_t bytes, int width, int8_t* digits) {
    // The scalar as little-endian 64-bit limbs with room for the carry of a negative digit.
    uint64_t k[10] = {};
    const size_t limbs = (bytes + 7) / 8;
    for (size_t i = 0; i < bytes; ++i) {
        // Packs big-endian bytes into little-endian limbs, so the last scalar byte lands in the
        // low byte of k[0].
        k[(bytes - 1 - i) / 8] |= uint64_t{scalar[i]} << (8 * ((bytes - 1 - i) % 8));
    }
    const int64_t window = int64_t{1} << width;
    size_t count = 0;
    auto isZero = [&] {
        for (size_t i = 0; i <= limbs; ++i) {
            if (k[i] != 0) {
                return false;
            }
        }
        return true;
    };
    while (!isZero()) {
        int64_t digit = 0;
        if (k[0] & 1) {
            digit = static_cast<int64_t>(k[0] & static_cast<uint64_t>(window - 1));
            // Digits of half the window or more become negative. For example, at width 5, 17
            // becomes -15, which keeps digits in the symmetric range.
            if (digit >= window / 2) {
                digit -= window;
            }
            // k -= digit (a negative digit adds).
            if (digit > 0) {
                uint64_t borrow = static_cast<uint64_t>(digit);
                for (size_t i = 0; i <= limbs && borrow != 0; ++i) {
                    const uint64_t before = k[i];
                    k[i] -= borrow;
                    borrow = before < borrow ? 1 : 0;
                }
            } else {
                uint64_t carry = static_cast<uint64_t>(-digit);
                for (size_t i = 0; i <= limbs && carry != 0; ++i) {
                    k[i] += carry;
                    carry = k[i] < carry ? 1 : 0;
                }
            }
        }
        // After an odd digit is removed, k is a multiple of 2^width, so the next width - 1 digits
        // come out zero.
        digits[count++] = static_cast<int8_t>(digit);
        // Shifts the whole value right by one bit, including the carry limb k[limbs].
        for (size_t i = 0; i < limbs; ++i) {
            k[i] = (k[i] >> 1) | (k[i + 1] << 63);
        }
        k[limbs] >>= 1;
    }
    return count;
}

// dbl-2001-b for a = -3: 3M + 5S.
template <size_t N>
void NistCurve<N>::DoubleJacobian(Jacobian& p) const {
    // A Jacobian point stands for (X/Z^2, Y/Z^3). The infinity flag, not Z, marks the identity,
    // and the coordinates are ignored while it is set.
    if (p.infinity) {
        return;
    }
    const Field& f = field_;
    Element delta, gamma, beta, alpha, t, u;
    f.Square(delta, p.z);
    f.Square(gamma, p.y);
    f.Multiply(beta, p.x, gamma);
    f.Subtract(t, p.x, delta);
    f.Add(u, p.x, delta);
    f.Multiply(alpha, t, u);
    f.Add(t, alpha, alpha);
    f.Add(alpha, alpha, t);  // 3 (x - delta)(x + delta)
    // Z3 = (Y + Z)^2 - gamma - delta
    f.Add(t, p.y, p.z);
    f.Square(t, t);
    f.Subtract(t, t, gamma);
    f.Subtract(p.z, t, delta);
    // X3 = alpha^2 - 8 beta
    f.Add(beta, beta, beta);
    f.Add(beta, beta, beta);  // 4 beta
    f.Square(t, alpha);
    f.Subtract(t, t, beta);
    f.Subtract(p.x, t, beta);
    // Y3 = alpha (4 beta - X3) - 8 gamma^2
    f.Subtract(t, beta, p.x);
    f.Multiply(t, alpha, t);
    f.Square(gamma, gamma);
    f.Add(gamma, gamma, gamma);
    f.Add(gamma, gamma, gamma);
    f.Add(gamma, gamma, gamma);
    f.Subtract(p.y, t, gamma);
}

// add-2007-bl: 11M + 5S; equal inputs are doubled, opposite ones give the identity.
template <size_t N>
void NistCurve<N>::AddJacobian(Jacobian& p, const Jacobian& q) const {
    // This path branches on point values, which is acceptable here only because its inputs are
    // public.
    if (q.infinity) {
        return;
    }
    if (p.infinity) {
        p = q;
        return;
    }
    const Field& f = field_;
    Element z1z1, z2z2, u1, u2, s1, s2, h, i, j, r, v, t;
    f.Square(z1z1, p.z);
    f.Square(z2z2, q.z);
    f.Multiply(u1, p.x, z2z2);
    f.Multiply(u2, q.x, z1z1);
    f.Multiply(s1, p.y, q.z);
    f.Multiply(s1, s1, z2z2);
    f.Multiply(s2, q.y, p.z);
    f.Multiply(s2, s2, z1z1);
    f.Subtract(h, u2, u1);
    f.Subtract(r, s2, s1);
    // h = 0 means equal x. The general formula does not cover equal points, so they go to
    // DoubleJacobian, while opposite points (r != 0) give the identity.
    if (Field::IsZeroMask(h) != 0) {
        if (Field::IsZeroMask(r) != 0) {
            DoubleJacobian(p);
        } else {
            p.infinity = true;
        }
        return;
    }
    f.Add(r, r, r);
    f.Add(i, h, h);
    f.Square(i, i);
    f.Multiply(j, h, i);
    f.Multiply(v, u1, i);
    // X3 = r^2 - J - 2 V
    f.Square(t, r);
    f.Subtract(t, t, j);
    f.Subtract(t, t, v);
    f.Subtract(p.x, t, v);
    // Y3 = r (V - X3) - 2 S1 J
    f.Subtract(t, v, p.x);
    f.Multiply(t, r, t);
    // s1 is reused to hold 2 S1 J, since S1 is not needed after this.
    f.Multiply(s1, s1, j);
    f.Add(s1, s1, s1);
    f.Subtract(p.y, t, s1);
    // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H
    f.Add(t, p.z, q.z);
    f.Square(t, t);
    f.Subtract(t, t, z1z1);
    f.Subtract(t, t, z2z2);
    f.Multiply(p.z, t, h);
}

// madd-2007-bl (the second point affine): 7M + 4S.
template <size_t N>
void NistCurve<N>::AddAffine(Jacobian& p, const Affine& q, bool negate) const {
    // q has an implicit Z = 1, so U1 = X1 and S1 = Y1, which saves the Z2 work. negate adds -q,
    // which serves negative NAF digits. q must be a finite point, since Affine has no infinity
    // flag.
    const Field& f = field_;
    Element qy = q.y;
    if (negate) {
        f.Subtract(qy, f.Zero(), q.y);
    }
    if (p.infinity) {
        // Adding to the identity lifts q to Jacobian form with Z = 1.
        p = Jacobian{q.x, qy, f.One(), false};
        return;
    }
    Element z1z1, u2, s2, h, hh, i, j, r, v, t;
    f.Square(z1z1, p.z);
    f.Multiply(u2, q.x, z1z1);
    f.Multiply(s2, qy, p.z);
    f.Multiply(s2, s2, z1z1);
    f.Subtract(h, u2, p.x);
    f.Subtract(r, s2, p.y);
    if (Field::IsZeroMask(h) != 0) {
        if (Field::IsZeroMask(r) != 0) {
            DoubleJacobian(p);
        } else {
            p.infinity = true;
        }
        return;
    }
    f.Add(r, r, r);
    f.Square(hh, h);
    f.Add(i, hh, hh);
    f.Add(i, i, i);
    f.Multiply(j, h, i);
    f.Multiply(v, p.x, i);
    f.Square(t, r);
    f.Subtract(t, t, j);
    f.Subtract(t, t, v);
    f.Subtract(p.x, t, v);
    f.Subtract(t, v, p.x);
    f.Multiply(t, r, t);
    // j is reused as Y1·J; p.y still holds Y1 here because it is overwritten only on the next
    // line.
    f.Multiply(j, p.y, j);
    f.Add(j, j, j);
    f.Subtract(p.y, t, j);
    // Z3 = (Z1 + H)^2 - Z1Z1 - HH
    f.Add(t, p.z, h);
    f.Square(t, t);
    f.Subtract(t, t, z1z1);
    f.Subtract(p.z, t, hh);
}

template <size_t N>
const typename NistCurve<N>::Affine* NistCurve<N>::GeneratorOddMultiples() const {
    std::call_once(oddMultiplesOnce_, [this] {
        // out[i] = (2i + 1)·G, reached by repeatedly adding 2G. For example, i = 2 gives G + 2G +
        // 2G = 5G. Each entry is made affine with one inversion, x = X/Z^2 and y = Y/Z^3, so
        // AddAffine can skip the Z multiplications.
        constexpr size_t kCount = size_t{1} << (kGeneratorWidth - 2);
        std::vector<Affine>& out = oddMultiples_;
        out.resize(kCount);
        Jacobian g{generator_.x, generator_.y, field_.One(), false};
        Jacobian twice = g;
        DoubleJacobian(twice);
        Jacobian current = g;
        for (size_t i = 0; i < kCount; ++i) {
            Element zInverse, zInverse2;
            field_.Invert(zInverse, current.z);
            field_.Square(zInverse2, zInverse);
            field_.Multiply(out[i].x, current.x, zInverse2);
            field_.Multiply(zInverse2, zInverse2, zInverse);
            field_.Multiply(out[i].y, current.y, zInverse2);
            AddJacobian(current, twice);
        }
    });
    return oddMultiples_.data();
}

template <size_t N>
void NistCurve<N>::MultiplyTwoPublic(Point& r, const unsigned char* u1, const Point& q,
                                     const unsigned char* u2) const {
    // Q, 3 Q, ..., 15 Q in Jacobian form (Q's projective Z is 1 after DecodePoint, but any
    // homogeneous point is taken: (X Z, Y Z^2, Z) is the same point in Jacobian form).
    Jacobian qJacobian{q.x, q.y, q.z, IsIdentityMask(q) != 0};
    field_.Multiply(qJacobian.x, q.x, q.z);
    field_.Multiply(qJacobian.y, q.y, q.z);
    field_.Multiply(qJacobian.y, qJacobian.y, q.z);
    // qMultiples[i] = (2i + 1)·Q, built per call because Q changes on each call.
    constexpr size_t kQCount = size_t{1} << (kPointWidth - 2);
    Jacobian qMultiples[kQCount];
    Jacobian twice = qJacobian;
    DoubleJacobian(twice);
    qMultiples[0] = qJacobian;
    for (size_t i = 1; i < kQCount; ++i) {
        qMultiples[i] = qMultiples[i - 1];
        AddJacobian(qMultiples[i], twice);
    }
    const Affine* gMultiples = GeneratorOddMultiples();

    // Each NAF can be one digit longer than the scalar's bit length, because a final negative
    // digit carries.
    int8_t naf1[64 * N + 2], naf2[64 * N + 2];
    const size_t length1 = NonAdjacentForm(u1, kBytes, kGeneratorWidth, naf1);
    const size_t length2 = NonAdjacentForm(u2, kBytes, kPointWidth, naf2);
    Jacobian sum{field_.Zero(), field_.One(), field_.Zero(), true};
    // Horner's scheme from the top digit down: double, then add each nonzero digit at position i.
    // The shorter expansion is padded with zeros.
    for (size_t i = std::max(length1, length2); i-- > 0;) {
        DoubleJacobian(sum);
        const int d1 = i < length1 ? naf1[i] : 0;
        const int d2 = i < length2 ? naf2[i] : 0;
        if (d1 != 0) {
            AddAffine(sum, gMultiples[(d1 < 0 ? -d1 : d1) / 2], d1 < 0);
        }
        if (d2 != 0) {
            // Negation is applied to a copy, so qMultiples stays intact. For example, d2 = -3
            // picks index 1 (3Q) and flips y to get -3Q.
            Jacobian term = qMultiples[(d2 < 0 ? -d2 : d2) / 2];
            if (d2 < 0) {
                field_.Subtract(term.y, field_.Zero(), term.y);
            }
            AddJacobian(sum, term);
        }
    }
    // The Jacobian identity maps back to the homogeneous identity (0:1:0).
    if (sum.infinity) {
        r = Identity();
        return;
    }
    // Jacobian to homogeneous projective: (X Z, Y, Z^3).
    field_.Multiply(r.x, sum.x, sum.z);
    r.y = sum.y;
    field_.Square(r.z, sum.z);
    field_.Multiply(r.z, r.z, sum.z);
}

// Explicit instantiation emits the template definitions in this file for N = 4 and N = 6 only.
template class NistCurve<4>;
template class NistCurve<6>;

namespace {

// These are big-endian curve parameters passed unchanged to the NistCurve constructor.
const unsigned char kP256Prime[32] = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const unsigned char kP256Order[32] = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};
const unsigned char kP256B[32] = {0x5a, 0xc6, 0x35, 0xd8, 0xaa, 0x3a, 0x93, 0xe7, 0xb3, 0xeb, 0xbd,
                                  0x55, 0x76, 0x98, 0x86, 0xbc, 0x65, 0x1d, 0x06, 0xb0, 0xcc, 0x53,
                                  0xb0, 0xf6, 0x3b, 0xce, 0x3c, 0x3e, 0x27, 0xd2, 0x60, 0x4b};
const unsigned char kP256Gx[32] = {0x6b, 0x17, 0xd1, 0xf2, 0xe1, 0x2c, 0x42, 0x47, 0xf8, 0xbc, 0xe6,
                                   0xe5, 0x63, 0xa4, 0x40, 0xf2, 0x77, 0x03, 0x7d, 0x81, 0x2d, 0xeb,
                                   0x33, 0xa0, 0xf4, 0xa1, 0x39, 0x45, 0xd8, 0x98, 0xc2, 0x96};
const unsigned char kP256Gy[32] = {0x4f, 0xe3, 0x42, 0xe2, 0xfe, 0x1a, 0x7f, 0x9b, 0x8e, 0xe7, 0xeb,
                                   0x4a, 0x7c, 0x0f, 0x9e, 0x16, 0x2b, 0xce, 0x33, 0x57, 0x6b, 0x31,
                                   0x5e, 0xce, 0xcb, 0xb6, 0x40, 0x68, 0x37, 0xbf, 0x51, 0xf5};

const unsigned char kP384Prime[48] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe,
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff};
const unsigned char kP384Order[48] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xc7, 0x63, 0x4d, 0x81, 0xf4, 0x37, 0x2d, 0xdf,
    0x58, 0x1a, 0x0d, 0xb2, 0x48, 0xb0, 0xa7, 0x7a, 0xec, 0xec, 0x19, 0x6a, 0xcc, 0xc5, 0x29, 0x73};
const unsigned char kP384B[48] = {
    0xb3, 0x31, 0x2f, 0xa7, 0xe2, 0x3e, 0xe7, 0xe4, 0x98, 0x8e, 0x05, 0x6b, 0xe3, 0xf8, 0x2d, 0x19,
    0x18, 0x1d, 0x9c, 0x6e, 0xfe, 0x81, 0x41, 0x12, 0x03, 0x14, 0x08, 0x8f, 0x50, 0x13, 0x87, 0x5a,
    0xc6, 0x56, 0x39, 0x8d, 0x8a, 0x2e, 0xd1, 0x9d, 0x2a, 0x85, 0xc8, 0xed, 0xd3, 0xec, 0x2a, 0xef};
const unsigned char kP384Gx[48] = {
    0xaa, 0x87, 0xca, 0x22, 0xbe, 0x8b, 0x05, 0x37, 0x8e, 0xb1, 0xc7, 0x1e, 0xf3, 0x20, 0xad, 0x74,
    0x6e, 0x1d, 0x3b, 0x62, 0x8b, 0xa7, 0x9b, 0x98, 0x59, 0xf7, 0x41, 0xe0, 0x82, 0x54, 0x2a, 0x38,
    0x55, 0x02, 0xf2, 0x5d, 0xbf, 0x55, 0x29, 0x6c, 0x3a, 0x54, 0x5e, 0x38, 0x72, 0x76, 0x0a, 0xb7};
const unsigned char kP384Gy[48] = {
    0x36, 0x17, 0xde, 0x4a, 0x96, 0x26, 0x2c, 0x6f, 0x5d, 0x9e, 0x98, 0xbf, 0x92, 0x92, 0xdc, 0x29,
    0xf8, 0xf4, 0x1d, 0xbd, 0x28, 0x9a, 0x14, 0x7c, 0xe9, 0xda, 0x31, 0x13, 0xb5, 0xf0, 0xb8, 0xc0,
    0x0a, 0x60, 0xb1, 0xce, 0x1d, 0x7e, 0x81, 0x9d, 0x7a, 0x43, 0x1d, 0x7c, 0x90, 0xea, 0x0e, 0x5f};

}  // namespace

const P256Curve& P256() {
    // The function-local static is constructed once, with thread-safe initialization, on the first
    // call; that construction also builds the generator table.
    static const P256Curve curve(kP256Prime, kP256Order, kP256B, kP256Gx, kP256Gy);
    return curve;
}

const P384Curve& P384() {
    // Same pattern as P256: one shared instance built on the first call.
    static const P384Curve curve(kP384Prime, kP384Order, kP384B, kP384Gx, kP384Gy);
    return curve;
}
