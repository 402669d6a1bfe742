// The readers of public data a peer controls: SubjectPublicKeyInfo, signature AlgorithmIdentifiers,
// the DER ECDSA-Sig-Value, encoded P-256/P-384 points and X25519 keys. Checks:
// - nothing crashes or reads out of bounds, whatever the bytes;
// - a point that decodes encodes back to the same bytes;
// - a signature that parses re-encodes (minimal DER) to exactly the input;
// - ECDSA and key exchanges on arbitrary points and signatures fail cleanly or give a result.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "fuzz/FuzzSupport.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/EcdsaSignatureDer.h"
#include "net/crypto/EcdsaVerify.h"
#include "net/crypto/NistCurve.h"
#include "net/crypto/P256KeyPair.h"
#include "net/crypto/PublicKeyInfo.h"
#include "net/crypto/SignatureAlgorithm.h"
#include "net/crypto/SignatureVerify.h"
#include "net/crypto/X25519KeyPair.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The minimal DER of an unsigned big-endian integer of `size` bytes.
void AppendInteger(Bytes& out, const unsigned char* value, size_t size) {
    size_t skip = 0;
    while (skip + 1 < size && value[skip] == 0) {
        ++skip;
    }
    const bool pad = (value[skip] & 0x80) != 0;
    out.push_back(0x02);
    out.push_back(static_cast<unsigned char>(size - skip + (pad ? 1 : 0)));
    if (pad) {
        out.push_back(0);
    }
    out.insert(out.end(), value + skip, value + size);
}

template <typename Curve>
void CheckPoint(const Curve& curve, const Bytes& bytes) {
    typename Curve::Point point;
    if (curve.DecodePoint(bytes.data(), bytes.size(), point)) {
        unsigned char again[Curve::kPointBytes];
        Require(curve.EncodePoint(point, again));
        Require(bytes.size() == sizeof(again) &&
                std::memcmp(again, bytes.data(), sizeof(again)) == 0);
    }
}

void CheckSignature(const Bytes& der, size_t scalarSize) {
    EcdsaSignature signature;
    if (!ParseEcdsaSignatureDer(der.data(), der.size(), scalarSize, signature)) {
        return;
    }
    Bytes body;
    AppendInteger(body, signature.r, signature.size);
    AppendInteger(body, signature.s, signature.size);
    if (body.size() >= 0x80) {
        return;  // long-form lengths: the short re-encoding below does not apply
    }
    Bytes encoded = {0x30, static_cast<unsigned char>(body.size())};
    encoded.insert(encoded.end(), body.begin(), body.end());
    Require(encoded == der);
}

// One process-wide pair each, so that the harness stays fast.
X25519KeyPair& X25519Pair() {
    static X25519KeyPair pair;
    static const bool made = pair.Generate();
    Require(made);
    return pair;
}

P256KeyPair& P256Pair() {
    static P256KeyPair pair;
    static const bool made = pair.Generate();
    Require(made);
    return pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int what = input.ConsumeIntegralInRange<int>(0, 4);
    const Bytes rest = input.ConsumeRemainingBytes<unsigned char>();
    LogNull log;
    switch (what) {
        case 0: {
            PublicKeyInfo key;
            if (key.LoadDer(rest.data(), static_cast<uint32_t>(rest.size()), log)) {
                Require(key.Kind() != PublicKeyKind::None && key.KeyBits() > 0);
                // A signature over anything with a made-up algorithm fails cleanly.
                SignatureAlgorithm algorithm;
                algorithm.scheme = key.Kind() == PublicKeyKind::Ec ? SignatureScheme::Ecdsa
                                                                   : SignatureScheme::RsaPkcs1;
                VerifySignature(key, algorithm, rest.data(), rest.size(), rest.data(), rest.size(),
                                log);
            } else {
                Require(key.Kind() == PublicKeyKind::None);
            }
            break;
        }
        case 1: {
            ExtPtrArray items;
            items.SetOwnsItems(true);
            Asn1::DecodeDer(rest.data(), static_cast<uint32_t>(rest.size()), log, false, items);
            if (items.Count() > 0) {
                SignatureAlgorithm algorithm;
                ParseSignatureAlgorithm(*items.ItemAs<AsnItem>(0), algorithm, log);
            }
            break;
        }
        case 2:
            CheckSignature(rest, 32);
            CheckSignature(rest, 48);
            break;
        case 3: {
            CheckPoint(P256(), rest);
            CheckPoint(P384(), rest);
            unsigned char secret[32];
            P256Pair().SharedSecret(rest.data(), rest.size(), secret);
            X25519Pair().SharedSecret(rest.data(), rest.size(), secret);
            break;
        }
        case 4: {
            // A point, a digest and a signature for each curve from the same bytes.
            const unsigned char digest[48] = {1, 2, 3};
            EcdsaVerifyDer(EcCurve::P256, rest.data(), rest.size() < 65 ? rest.size() : 65, digest,
                           32, rest.data(), rest.size());
            EcdsaVerifyDer(EcCurve::P384, rest.data(), rest.size() < 97 ? rest.size() : 97, digest,
                           48, rest.data(), rest.size());
            break;
        }
    }
    return 0;
}
