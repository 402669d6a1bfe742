#pragma once
// X25519KeyPair: our side of an X25519 key exchange (a TLS 1.3 key share, a TLS 1.2 ECDHE key).
//
//   X25519KeyPair mine;
//   if (!mine.Generate()) { ... }               // 32 bytes from the operating system's source
//   send(mine.PublicKey(), 32);
//   unsigned char secret[32];
//   if (!mine.SharedSecret(peerKey, peerLength, secret)) { ... abort the handshake ... }
//
// SharedSecret fails for a peer key that is not 32 bytes, and for a result of all zeros (the
// peer sent a point of small order). The private scalar is wiped when the pair is destroyed or
// replaced; the computations are constant time (X25519.h).

#include <cstddef>

#include "net/crypto/X25519.h"

class X25519KeyPair {
public:
    static constexpr size_t kKeySize = kX25519KeySize;

    X25519KeyPair() = default;
    ~X25519KeyPair();
    X25519KeyPair(const X25519KeyPair&) = delete;
    X25519KeyPair& operator=(const X25519KeyPair&) = delete;

    // A fresh private key from QuorvelRand (getrandom); false when no random bytes came.
    bool Generate();
    // A given private key (32 bytes, clamped when used).
    void SetPrivateKey(const unsigned char key[kKeySize]);

    bool HasKey() const { return hasKey_; }
    const unsigned char* PublicKey() const { return public_; }

    bool SharedSecret(const unsigned char* peer, size_t peerLength,
                      unsigned char out[kKeySize]) const;

private:
    unsigned char private_[kKeySize] = {};
    unsigned char public_[kKeySize] = {};
    bool hasKey_ = false;
};
