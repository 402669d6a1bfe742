#pragma once
// Tls12CipherSuite: the TLS 1.2 suites the modern client offers, in its order of preference
// (ECDHE, with AES-128-GCM, AES-256-GCM, ChaCha20-Poly1305, before the RSA key exchange with
// AES-GCM, which lacks forward secrecy): the key exchange, the AEAD with its key and IV sizes,
// and the hash of the PRF.
// The TLS 1.0 suites stay in TlsCipherSuite.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/crypto/HashAlgorithm.h"

enum class Tls12KeyExchange {
    EcdheEcdsa,  // ECDHE, the ServerKeyExchange signed with the certificate's ECDSA key
    EcdheRsa,    // ECDHE, signed with its RSA key
    Rsa,         // the pre-master secret encrypted to the certificate's RSA key
};
enum class Tls12Aead { Aes128Gcm, Aes256Gcm, ChaCha20Poly1305 };

struct Tls12CipherSuite {
    uint16_t code;
    const char* name;
    Tls12KeyExchange keyExchange;
    Tls12Aead aead;
    HashAlgorithm prfHash;
    size_t keySize;
    size_t ivSize;  // from the key block: the GCM salt (4) or the ChaCha20 IV (12)

    // Null for a code this client does not offer.
    static const Tls12CipherSuite* Find(uint16_t code);
    static std::vector<uint16_t> OfferedCodes();
};
