/*
 * Holds one P-256 private scalar and its encoded public point. Generate draws random candidates
 * and hands each one to SetPrivateKey, which checks the range and derives the public key.
 * SharedSecret multiplies a decoded peer point by the stored scalar and writes the x-coordinate.
 */
#include "net/crypto/P256KeyPair.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/SecureWipe.h"
#include "net/crypto/NistCurve.h"
#include "net/crypto/QuorvelRand.h"

P256KeyPair::~P256KeyPair() {
    SecureWipeObject(private_);
}

bool P256KeyPair::Generate() {
    // Rejection sampling: a candidate at or above n (probability about 2^-32) or zero is
    // drawn again, so d is uniform.
    for (int attempt = 0; attempt < 64; ++attempt) {
        DataBuffer random;
        if (!QuorvelRand::RandomBytes(kScalarSize, random) || random.GetSize() != kScalarSize) {
            random.SecureClear();
            return false;
        }
        // A rejected candidate leaves private_, public_ and hasKey_ as they were.
        const bool accepted = SetPrivateKey(random.GetData());
        random.SecureClear();
        if (accepted) {
            return true;
        }
    }
    return false;
}

bool P256KeyPair::SetPrivateKey(const unsigned char d[kScalarSize]) {
    const P256Curve& curve = P256();
    P256Curve::Element scalar;
    const bool inRange =
        curve.Order().FromBytes(d, scalar) && P256Curve::Field::IsZeroMask(scalar) == 0;
    // The Montgomery form of d is secret as well, so it is wiped before either return.
    SecureWipeObject(scalar);
    if (!inRange) {
        return false;
    }
    // On a failed check, an earlier key and its public point stay in place.
    std::memcpy(private_, d, kScalarSize);
    P256Curve::Point q;
    curve.MultiplyBaseConstantTime(q, private_);
    curve.EncodePoint(q, public_);
    SecureWipeObject(q);
    hasKey_ = true;
    return true;
}

bool P256KeyPair::SharedSecret(const unsigned char* peerPoint, size_t peerLength,
                               unsigned char out[kSecretSize]) const {
    const P256Curve& curve = P256();
    P256Curve::Point peer;
    // Without a key, nothing is multiplied and nothing is written.
    if (!hasKey_ || peerPoint == nullptr || !curve.DecodePoint(peerPoint, peerLength, peer)) {
        return false;
    }
    P256Curve::Point shared;
    curve.MultiplyConstantTime(shared, peer, private_);
    // AffineX fails when d Q is the identity.
    const bool ok = curve.AffineX(shared, out);
    SecureWipeObject(shared);
    return ok;
}
