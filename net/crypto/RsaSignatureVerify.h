#pragma once
// RSA signature verification with the public key (RFC 8017): RSASSA-PKCS1-v1_5 with a DigestInfo
// (SHA-1, SHA-256, SHA-384, SHA-512) and RSASSA-PSS with MGF1. Used for certificate signatures
// and the signatures of TLS handshakes; the public operation is RsaRaw's.
//
// Inputs: the key (n, e), the digest of the message (its length must be the hash's), and the
// signature, which must be exactly k bytes long (k = the modulus length in bytes) and below n.
// - PKCS #1 v1.5: the whole encoded block 00 01 FF..FF 00 || DigestInfo || digest is rebuilt
//   and compared, so no other encoding passes (no missing NULL parameters, no garbage, at
//   least 8 bytes of FF).
// - PSS: salt length exactly `saltLength` (TLS: the hash length), or any length with
//   kPssAnySaltLength; the MGF1 hash may differ from the message hash (certificates can say
//   so). The encoding is checked in full (top bits, 0xBC trailer, zero padding, 01 separator).
// Result: true only for a valid signature; a failure logs one fixed text saying why. All inputs
// are public: the time may depend on them. Nothing is kept.

#include <cstddef>

#include "net/crypto/HashAlgorithm.h"

class LogBase;
class RsaKey;

constexpr int kPssAnySaltLength = -1;

bool RsaVerifyPkcs1(const RsaKey& key, HashAlgorithm hash, const unsigned char* digest,
                    size_t digestLength, const unsigned char* signature, size_t signatureLength,
                    LogBase& log);

bool RsaVerifyPss(const RsaKey& key, HashAlgorithm hash, HashAlgorithm mgfHash, int saltLength,
                  const unsigned char* digest, size_t digestLength, const unsigned char* signature,
                  size_t signatureLength, LogBase& log);
