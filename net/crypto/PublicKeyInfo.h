#pragma once
// PublicKeyInfo: the public key of a certificate, read from its SubjectPublicKeyInfo
// (RFC 5280, 4.1.2.7) with the library's DER reader:
//   SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT
//                                       STRING }
// Kinds read:
// - rsaEncryption (parameters NULL or absent): the BIT STRING holds RSAPublicKey (n, e);
// - id-RSASSA-PSS (RFC 4055): the same key, with optional RSASSA-PSS-params that restrict the
//   signatures it may verify (HasPssRestriction / PssRestriction);
// - id-ecPublicKey with the named curve prime256v1 (P-256) or secp384r1 (P-384): the BIT STRING
//   is the point, which must be in uncompressed form and on the curve.
// RSA keys must have a positive odd modulus of 512 to 16384 bits and an odd exponent from 3 up
// to the modulus. Anything else fails with a fixed log text ("Unsupported public key
// algorithm", "Unsupported elliptic curve", "Invalid SubjectPublicKeyInfo", "Invalid RSA public
// key", "Invalid EC public key") and leaves the object empty (Kind() None).
//
//   PublicKeyInfo key;
//   if (key.LoadDer(spki, length, log) && key.Kind() == PublicKeyKind::Ec) ...
//   key.LoadItem(*certificateSpkiItem, log);  // from an already decoded tree

#include <cstdint>

#include "core/DataBuffer.h"
#include "net/crypto/EcdsaVerify.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/SignatureAlgorithm.h"

class AsnItem;
class LogBase;

enum class PublicKeyKind { None, Rsa, RsaPss, Ec };

class PublicKeyInfo {
public:
    PublicKeyInfo() = default;
    PublicKeyInfo(const PublicKeyInfo&) = delete;
    PublicKeyInfo& operator=(const PublicKeyInfo&) = delete;

    bool LoadDer(const unsigned char* der, uint32_t length, LogBase& log);
    bool LoadItem(const AsnItem& subjectPublicKeyInfo, LogBase& log);
    void Clear();

    PublicKeyKind Kind() const { return kind_; }
    // Rsa and RsaPss.
    const RsaKey& Rsa() const { return rsa_; }
    bool HasPssRestriction() const { return hasPssRestriction_; }
    const RsaPssParameters& PssRestriction() const { return pss_; }
    // Ec: the curve and the encoded point (04 || X || Y).
    EcCurve Curve() const { return curve_; }
    const DataBuffer& EcPoint() const { return ecPoint_; }
    // The key size in bits (the modulus, or the curve's field).
    uint32_t KeyBits() const;

private:
    bool LoadRsa(const AsnItem& bitString, LogBase& log);
    bool LoadEc(const AsnItem* parameters, const AsnItem& bitString, LogBase& log);

    PublicKeyKind kind_ = PublicKeyKind::None;
    RsaKey rsa_;
    bool hasPssRestriction_ = false;
    RsaPssParameters pss_;
    EcCurve curve_ = EcCurve::P256;
    DataBuffer ecPoint_;
};
