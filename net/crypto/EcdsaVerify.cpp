#include "net/crypto/EcdsaVerify.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "net/crypto/BigInt.h"
#include "net/crypto/EcdsaSignatureDer.h"
#include "net/crypto/NistCurve.h"

namespace {

// An unsigned big-endian integer of any length as exactly `size` bytes; false when it does not
// fit.
bool FixedWidth(const unsigned char* bytes, size_t length, unsigned char* out, size_t size) {
    while (length > 0 && bytes[0] == 0) {
        ++bytes;
        --length;
    }
    if (length > size) {
        return false;
    }
    std::memset(out, 0, size - length);
    std::memcpy(out + size - length, bytes, length);
    return true;
}

// s^-1 mod n by the extended Euclidean algorithm (LibTomMath): s is public, so its variable
// time is fine, and it is far quicker than exponentiation.
bool InvertPublic(const unsigned char* s, const unsigned char* n, size_t size, unsigned char* out) {
    BigInt value, modulus, inverse;
    DataBuffer bytes;
    if (!value.FromBytes(s, size) || !modulus.FromBytes(n, size) ||
        mp_invmod(value.Get(), modulus.Get(), inverse.Get()) != MP_OKAY ||
        !inverse.AppendBytes(bytes) || bytes.GetSize() > size) {
        return false;
    }
    std::memset(out, 0, size - bytes.GetSize());
    std::memcpy(out + size - bytes.GetSize(), bytes.GetData(), bytes.GetSize());
    return true;
}

// Plain limbs to big-endian bytes.
template <size_t N>
void StoreBigEndian(const typename MontgomeryField<N>::Element& e, unsigned char* out) {
    for (size_t i = 0; i < N; ++i) {
        for (size_t b = 0; b < 8; ++b) {
            out[8 * (N - 1 - i) + 7 - b] = static_cast<unsigned char>(e.limb[i] >> (8 * b));
        }
    }
}

// Whether the affine x of the projective point `sum` (X / Z), taken modulo n, is r: X = r Z,
// or X = (r + n) Z when r + n is still below p. No inversion needed.
template <size_t N>
bool XMatches(const NistCurve<N>& curve, const typename NistCurve<N>::Point& sum,
              const unsigned char* rBytes) {
    using Field = typename NistCurve<N>::Field;
    using Element = typename Field::Element;
    const Field& field = curve.Coordinates();
    if (NistCurve<N>::IsIdentityMask(sum) != 0) {
        return false;
    }
    Element candidate, product;
    field.FromBytes(rBytes, candidate);  // r < n < p
    field.Multiply(product, candidate, sum.z);
    if (Field::EqualMask(product, sum.x) != 0) {
        return true;
    }
    // r + n, when below p.
    const Element r = Field::LoadBigEndian(rBytes);
    const Element& n = curve.Order().Modulus();
    const Element& p = field.Modulus();
    Element rn;
    unsigned __int128 carry = 0;
    for (size_t i = 0; i < N; ++i) {
        carry += static_cast<unsigned __int128>(r.limb[i]) + n.limb[i];
        rn.limb[i] = static_cast<uint64_t>(carry);
        carry >>= 64;
    }
    if (carry != 0) {
        return false;
    }
    for (size_t i = N; i-- > 0;) {
        if (rn.limb[i] != p.limb[i]) {
            if (rn.limb[i] > p.limb[i]) {
                return false;
            }
            break;
        }
        if (i == 0) {
            return false;  // equal to p
        }
    }
    unsigned char rnBytes[8 * N];
    StoreBigEndian<N>(rn, rnBytes);
    field.FromBytes(rnBytes, candidate);
    field.Multiply(product, candidate, sum.z);
    return Field::EqualMask(product, sum.x) != 0;
}

template <size_t N>
bool Verify(const NistCurve<N>& curve, const unsigned char* publicPoint, size_t pointLength,
            const unsigned char* digest, size_t digestLength, const unsigned char* rBytes,
            size_t rLength, const unsigned char* sBytes, size_t sLength) {
    using Curve = NistCurve<N>;
    using Field = typename Curve::Field;
    using Element = typename Field::Element;
    constexpr size_t kBytes = Curve::kBytes;
    const Field& order = curve.Order();

    typename Curve::Point q;
    if (!curve.DecodePoint(publicPoint, pointLength, q)) {
        return false;
    }
    unsigned char fixed[kBytes];
    Element r, s;
    if (!FixedWidth(rBytes, rLength, fixed, kBytes) || !order.FromBytes(fixed, r) ||
        Field::IsZeroMask(r) != 0) {
        return false;
    }
    if (!FixedWidth(sBytes, sLength, fixed, kBytes) || !order.FromBytes(fixed, s) ||
        Field::IsZeroMask(s) != 0) {
        return false;
    }

    // e: the leftmost bits of the digest (the orders here are whole bytes long), below 2^(8
    // kBytes) < 2 n, so one subtraction reduces it.
    unsigned char eBytes[kBytes] = {};
    if (digestLength >= kBytes) {
        std::memcpy(eBytes, digest, kBytes);
    } else {
        std::memcpy(eBytes + kBytes - digestLength, digest, digestLength);
    }
    Element e;
    order.FromBytes(eBytes, e);  // reduced modulo n when it was not below it

    unsigned char nBytes[kBytes], wBytes[kBytes];
    StoreBigEndian<N>(order.Modulus(), nBytes);
    order.ToBytes(s, fixed);
    Element w, u1, u2;
    if (!InvertPublic(fixed, nBytes, kBytes, wBytes)) {
        return false;
    }
    order.FromBytes(wBytes, w);
    order.Multiply(u1, e, w);
    order.Multiply(u2, r, w);
    unsigned char u1Bytes[kBytes], u2Bytes[kBytes];
    order.ToBytes(u1, u1Bytes);
    order.ToBytes(u2, u2Bytes);

    typename Curve::Point sum;
    curve.MultiplyTwoPublic(sum, u1Bytes, q, u2Bytes);
    order.ToBytes(r, fixed);
    return XMatches(curve, sum, fixed);
}

}  // namespace

size_t EcScalarSize(EcCurve curve) {
    return curve == EcCurve::P256 ? P256Curve::kBytes : P384Curve::kBytes;
}

bool EcdsaVerify(EcCurve curve, const unsigned char* publicPoint, size_t pointLength,
                 const unsigned char* digest, size_t digestLength, const unsigned char* r,
                 size_t rLength, const unsigned char* s, size_t sLength) {
    if (curve == EcCurve::P256) {
        return Verify(P256(), publicPoint, pointLength, digest, digestLength, r, rLength, s,
                      sLength);
    }
    return Verify(P384(), publicPoint, pointLength, digest, digestLength, r, rLength, s, sLength);
}

bool EcdsaVerifyDer(EcCurve curve, const unsigned char* publicPoint, size_t pointLength,
                    const unsigned char* digest, size_t digestLength,
                    const unsigned char* signatureDer, size_t signatureLength) {
    EcdsaSignature signature;
    if (!ParseEcdsaSignatureDer(signatureDer, signatureLength, EcScalarSize(curve), signature)) {
        return false;
    }
    return EcdsaVerify(curve, publicPoint, pointLength, digest, digestLength, signature.r,
                       signature.size, signature.s, signature.size);
}
