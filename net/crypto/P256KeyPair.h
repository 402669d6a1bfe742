#pragma once
// P256KeyPair: our side of an ECDH key exchange on P-256 (a TLS 1.3 key share, a TLS 1.2 ECDHE
// key with the secp256r1 group).
//
//   P256KeyPair mine;
//   if (!mine.Generate()) { ... }                   // d uniform in [1, n - 1], from getrandom
//   send(mine.PublicKey(), P256KeyPair::kPublicKeySize);   // 04 || X || Y
//   unsigned char secret[32];
//   if (!mine.SharedSecret(peerPoint, peerLength, secret)) { ... abort ... }
//
// SharedSecret validates the peer's point (uncompressed form, coordinates below p, on the
// curve), computes d Q with the constant-time scalar multiplication of NistCurve, and writes
// the x-coordinate (32 big-endian bytes); it fails for an invalid point or an identity result.
// Key generation and the exchange are constant time in d; d is wiped when the pair goes.

#include <cstddef>

class P256KeyPair {
public:
    static constexpr size_t kScalarSize = 32;
    static constexpr size_t kPublicKeySize = 65;
    static constexpr size_t kSecretSize = 32;

    P256KeyPair() = default;
    ~P256KeyPair();
    P256KeyPair(const P256KeyPair&) = delete;
    P256KeyPair& operator=(const P256KeyPair&) = delete;

    // A fresh private key from QuorvelRand; false when no random bytes came.
    bool Generate();
    // A given private key (32 big-endian bytes); false unless 1 <= d < n.
    bool SetPrivateKey(const unsigned char d[kScalarSize]);

    bool HasKey() const { return hasKey_; }
    const unsigned char* PublicKey() const { return public_; }

    bool SharedSecret(const unsigned char* peerPoint, size_t peerLength,
                      unsigned char out[kSecretSize]) const;

private:
    unsigned char private_[kScalarSize] = {};
    unsigned char public_[kPublicKeySize] = {};
    bool hasKey_ = false;
};
