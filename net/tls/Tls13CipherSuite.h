#pragma once
// Tls13CipherSuite: the TLS 1.3 suites the modern client offers, in its order of preference:
// AES-128-GCM, AES-256-GCM, ChaCha20-Poly1305. A TLS 1.3 suite names only the record AEAD and
// the hash of the key schedule; the key exchange and the signature are negotiated apart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/crypto/HashAlgorithm.h"

class Aead;

enum class Tls13Aead { Aes128Gcm, Aes256Gcm, ChaCha20Poly1305 };

struct Tls13CipherSuite {
    uint16_t code;
    const char* name;
    Tls13Aead aead;
    HashAlgorithm hash;
    size_t keySize;

    // Null for a code this client does not offer.
    static const Tls13CipherSuite* Find(uint16_t code);
    static std::vector<uint16_t> OfferedCodes();
    // The suite's AEAD keyed with `key` (keySize bytes); null when the key is refused.
    std::unique_ptr<Aead> MakeAead(const unsigned char* key) const;
};
