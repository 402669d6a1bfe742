#pragma once
// SignatureAlgorithm: how a signature was made (RSA PKCS #1 v1.5, RSA-PSS or ECDSA) and over
// which hash, read from an X.509 AlgorithmIdentifier or a TLS SignatureScheme code.
//
// - ParseSignatureAlgorithm reads the AlgorithmIdentifier of a certificate's signature:
//   sha1/sha256/sha384/sha512WithRSAEncryption (parameters NULL or absent), ecdsa-with-SHA1/
//   SHA256/SHA384/SHA512 (no parameters), and id-RSASSA-PSS with its RSASSA-PSS-params.
// - ParsePssParameters reads RSASSA-PSS-params (RFC 4055): hash [0], mask generation [1] (MGF1
//   only), salt length [2], trailer field [3] (1 only); absent fields take their defaults (SHA-1,
//   MGF1 with SHA-1, 20, 1). Also used for the parameters of an RSASSA-PSS public key.
// - SignatureAlgorithmFromTls maps the TLS 1.2/1.3 SignatureScheme codes of RSA PKCS #1,
//   RSA-PSS (rsae and pss; salt length = hash length) and ECDSA (the curve the TLS 1.3 name
//   carries, and whether an rsa_pss_pss code (0809-080B) met an RSASSA-PSS key, are the
//   caller's to check against the key).
// Failures are logged with a fixed text ("Unsupported signature algorithm", "Invalid PSS
// parameters") and leave `out` as it was.

#include <cstdint>

#include "net/crypto/HashAlgorithm.h"

class AsnItem;
class LogBase;

enum class SignatureScheme { RsaPkcs1, RsaPss, Ecdsa };

struct RsaPssParameters {
    HashAlgorithm hash = HashAlgorithm::Sha1;
    HashAlgorithm mgfHash = HashAlgorithm::Sha1;
    int saltLength = 20;
};

struct SignatureAlgorithm {
    SignatureScheme scheme = SignatureScheme::RsaPkcs1;
    HashAlgorithm hash = HashAlgorithm::Sha256;
    RsaPssParameters pss;  // for RsaPss
};

bool ParseSignatureAlgorithm(const AsnItem& algorithmIdentifier, SignatureAlgorithm& out,
                             LogBase& log);
// `parameters` may be null (all defaults).
bool ParsePssParameters(const AsnItem* parameters, RsaPssParameters& out, LogBase& log);
bool SignatureAlgorithmFromTls(uint16_t code, SignatureAlgorithm& out);

// The AlgorithmIdentifier hash OIDs (dotted text) to HashAlgorithm; false for others.
bool HashAlgorithmFromOid(const char* oid, HashAlgorithm& out);
