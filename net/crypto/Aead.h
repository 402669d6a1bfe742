#pragma once
// Aead: authenticated encryption with associated data, the record protection of TLS 1.2 (GCM
// and ChaCha20-Poly1305 suites) and TLS 1.3. Implemented by AesGcm and ChaCha20Poly1305.
//
// Contract for every implementation:
// - The key is set once (the implementation's SetKey) and serves any number of messages; each
//   message takes a 12-byte nonce that the caller never repeats under one key.
// - Seal encrypts `length` bytes and writes a 16-byte tag over the additional data and the
//   ciphertext. Open recomputes the tag, compares it in constant time, and only then reports
//   the plaintext: on a wrong tag it returns false and every byte of `plaintext` is zero.
//   `out` may be the same buffer as `in` (in-place); other overlaps are not allowed.
// - Seal returns false (nothing written) only for a message longer than the mode allows
//   (MaxLength). Open fails for that too.
// - Time depends on the lengths only, never on the key, the data or where a tag differs.
// - The key schedule and every per-message secret (keystream blocks, one-time MAC keys) are
//   wiped when released.

#include <cstddef>
#include <cstdint>

class Aead {
public:
    static constexpr size_t kNonceSize = 12;
    static constexpr size_t kTagSize = 16;

    virtual ~Aead() = default;

    virtual size_t KeySize() const = 0;
    // The longest message (in bytes) one nonce may protect.
    virtual uint64_t MaxLength() const = 0;

    virtual bool Seal(const unsigned char nonce[kNonceSize], const unsigned char* aad,
                      size_t aadLength, const unsigned char* plaintext, size_t length,
                      unsigned char* ciphertext, unsigned char tag[kTagSize]) = 0;
    virtual bool Open(const unsigned char nonce[kNonceSize], const unsigned char* aad,
                      size_t aadLength, const unsigned char* ciphertext, size_t length,
                      const unsigned char tag[kTagSize], unsigned char* plaintext) = 0;
};
