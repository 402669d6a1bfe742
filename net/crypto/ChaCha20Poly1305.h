#pragma once
// ChaCha20Poly1305: the AEAD of RFC 8439 (256-bit key, 12-byte nonce, 16-byte tag) behind the
// Aead interface (see Aead.h for the contract).
//
// Per message: the Poly1305 key is the first 32 bytes of ChaCha20 block 0; the data is
// encrypted from block 1; the tag covers aad || pad16 || ciphertext || pad16 || len(aad) ||
// len(ciphertext) (64-bit little-endian). Open authenticates the ciphertext before it decrypts
// anything, so on a wrong tag no plaintext is ever written (the output is zeroed).

#include <cstddef>
#include <cstdint>

#include "net/crypto/Aead.h"

class ChaCha20Poly1305 : public Aead {
public:
    static constexpr size_t kKeySize = 32;

    ChaCha20Poly1305() = default;
    ~ChaCha20Poly1305() override;
    ChaCha20Poly1305(const ChaCha20Poly1305&) = delete;
    ChaCha20Poly1305& operator=(const ChaCha20Poly1305&) = delete;

    // A 32-byte key; false (and no key) for any other size.
    bool SetKey(const unsigned char* key, size_t keyBytes);

    size_t KeySize() const override { return hasKey_ ? kKeySize : 0; }
    // 2^32 - 1 blocks of 64 bytes (the 32-bit block counter starts at 1).
    uint64_t MaxLength() const override { return ((uint64_t{1} << 32) - 1) * 64; }

    bool Seal(const unsigned char nonce[kNonceSize], const unsigned char* aad, size_t aadLength,
              const unsigned char* plaintext, size_t length, unsigned char* ciphertext,
              unsigned char tag[kTagSize]) override;
    bool Open(const unsigned char nonce[kNonceSize], const unsigned char* aad, size_t aadLength,
              const unsigned char* ciphertext, size_t length, const unsigned char tag[kTagSize],
              unsigned char* plaintext) override;

private:
    unsigned char key_[kKeySize] = {};
    bool hasKey_ = false;
};
