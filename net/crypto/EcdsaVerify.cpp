#include "net/crypto/EcdsaVerify.h"

#include <cstring>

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

    Element w, u1, u2;
    order.Invert(w, s);
    order.Multiply(u1, e, w);
    order.Multiply(u2, r, w);
    unsigned char u1Bytes[kBytes], u2Bytes[kBytes];
    order.ToBytes(u1, u1Bytes);
    order.ToBytes(u2, u2Bytes);

    typename Curve::Point sum;
    curve.MultiplyTwoPublic(sum, u1Bytes, q, u2Bytes);
    unsigned char xBytes[kBytes];
    if (!curve.AffineX(sum, xBytes)) {
        return false;
    }
    // x mod n: x < p < 2 n.
    Element x = Field::LoadBigEndian(xBytes);
    order.ReduceOnce(x);
    Element rPlain;
    order.FromMontgomery(rPlain, r);
    return Field::EqualMask(x, rPlain) != 0;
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
