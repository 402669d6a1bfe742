#include "net/crypto/NistCurve.h"

#include <cstring>

#include "core/SecureWipe.h"

template <size_t N>
NistCurve<N>::NistCurve(const unsigned char* p, const unsigned char* n, const unsigned char* b,
                        const unsigned char* gx, const unsigned char* gy)
    : field_(p), order_(n) {
    field_.FromBytes(b, b_);
    field_.FromBytes(gx, generator_.x);
    field_.FromBytes(gy, generator_.y);
    generator_.z = field_.One();
    BuildTable(generatorTable_, generator_);
}

template <size_t N>
typename NistCurve<N>::Point NistCurve<N>::Identity() const {
    return Point{field_.Zero(), field_.One(), field_.Zero()};
}

template <size_t N>
bool NistCurve<N>::OnCurve(const Element& x, const Element& y) const {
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
    if (length != kPointBytes || bytes[0] != 0x04) {
        return false;
    }
    Point p;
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
    if (IsIdentityMask(p) != 0) {
        return false;
    }
    Element zInverse, x, y;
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
    const unsigned byte = scalar[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 15;
}

}  // namespace

template <size_t N>
void NistCurve<N>::MultiplyWithTable(Point& r, const Table& table,
                                     const unsigned char* scalar) const {
    Point q = Identity();
    Point entry;
    for (size_t w = 0; w < 2 * kBytes; ++w) {
        for (int i = 0; i < 4; ++i) {
            Double(q, q);
        }
        const uint64_t window = Window(scalar, w);
        entry = table[0];
        for (uint64_t j = 1; j < 16; ++j) {
            const uint64_t mask = 0 - (((j ^ window) - 1) >> 63);
            Field::Select(entry.x, table[j].x, mask);
            Field::Select(entry.y, table[j].y, mask);
            Field::Select(entry.z, table[j].z, mask);
        }
        Add(q, q, entry);
    }
    r = q;
    SecureWipeObject(q);
    SecureWipeObject(entry);
}

template <size_t N>
void NistCurve<N>::MultiplyConstantTime(Point& r, const Point& p,
                                        const unsigned char* scalar) const {
    Table table;
    BuildTable(table, p);
    MultiplyWithTable(r, table, scalar);
    SecureWipeObject(table);
}

template <size_t N>
void NistCurve<N>::MultiplyBaseConstantTime(Point& r, const unsigned char* scalar) const {
    MultiplyWithTable(r, generatorTable_, scalar);
}

template <size_t N>
void NistCurve<N>::MultiplyTwoPublic(Point& r, const unsigned char* u1, const Point& q,
                                     const unsigned char* u2) const {
    Table table;
    BuildTable(table, q);
    Point sum = Identity();
    bool started = false;
    for (size_t w = 0; w < 2 * kBytes; ++w) {
        if (started) {
            for (int i = 0; i < 4; ++i) {
                Double(sum, sum);
            }
        }
        const unsigned w1 = Window(u1, w), w2 = Window(u2, w);
        if (w1 != 0) {
            Add(sum, sum, generatorTable_[w1]);
            started = true;
        }
        if (w2 != 0) {
            Add(sum, sum, table[w2]);
            started = true;
        }
    }
    r = sum;
}

template class NistCurve<4>;
template class NistCurve<6>;

namespace {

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
    static const P256Curve curve(kP256Prime, kP256Order, kP256B, kP256Gx, kP256Gy);
    return curve;
}

const P384Curve& P384() {
    static const P384Curve curve(kP384Prime, kP384Order, kP384B, kP384Gx, kP384Gy);
    return curve;
}
