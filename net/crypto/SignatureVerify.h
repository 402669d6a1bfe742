#pragma once
// VerifySignature: one entry for every signature a TLS client or a certificate check meets.
// Hashes `message` with the algorithm's hash and verifies `signature` with `key`:
// - RsaPkcs1 needs an rsaEncryption key (RsaVerifyPkcs1);
// - RsaPss takes an rsaEncryption key, or an RSASSA-PSS key whose parameters, when it has
//   them, name the same hashes and a salt no longer than the signature's (RsaVerifyPss, with
//   the algorithm's salt length);
// - Ecdsa needs an EC key; the signature is the DER ECDSA-Sig-Value (EcdsaVerifyDer).
// A key of the wrong kind fails with "Signature algorithm does not match the key"; other
// failures log the verifier's text. All inputs are public.

#include <cstddef>

class LogBase;
class PublicKeyInfo;
struct SignatureAlgorithm;

bool VerifySignature(const PublicKeyInfo& key, const SignatureAlgorithm& algorithm,
                     const unsigned char* message, size_t messageLength,
                     const unsigned char* signature, size_t signatureLength, LogBase& log);
