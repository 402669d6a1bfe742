#pragma once
// ECDSA signature verification (FIPS 186-4, 6.4) over P-256 and P-384, for the signatures of
// TLS handshakes (CertificateVerify, ServerKeyExchange) and certificates.
//
//   EcdsaVerify(EcCurve::P256, point, 65, digest, 32, r, rLength, s, sLength)
//   EcdsaVerifyDer(EcCurve::P384, point, 97, digest, 48, der, derLength)
//
// Inputs: the public key as an uncompressed point (04 || X || Y, validated by
// NistCurve::DecodePoint); the digest the signer hashed (any hash: its leftmost bits, as many
// as the order has, are used, so SHA-384 over P-256 and SHA-256 over P-384 both work); r and s
// as unsigned big-endian integers (leading zero bytes allowed), or as the DER ECDSA-Sig-Value of
// X.509 and TLS (EcdsaSignatureDer.h, strict DER).
// Result: true only when 1 <= r, s < n and the x-coordinate of u1 G + u2 Q, reduced modulo n,
// equals r. Every input is public, so the time may depend on them. Never throws, never logs.

#include <cstddef>

enum class EcCurve { P256, P384 };

// Bytes of one coordinate or scalar: 32 for P-256, 48 for P-384.
size_t EcScalarSize(EcCurve curve);

bool EcdsaVerify(EcCurve curve, const unsigned char* publicPoint, size_t pointLength,
                 const unsigned char* digest, size_t digestLength, const unsigned char* r,
                 size_t rLength, const unsigned char* s, size_t sLength);

bool EcdsaVerifyDer(EcCurve curve, const unsigned char* publicPoint, size_t pointLength,
                    const unsigned char* digest, size_t digestLength,
                    const unsigned char* signatureDer, size_t signatureLength);
