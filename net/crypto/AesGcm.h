#pragma once
// AesGcm: AES-128-GCM and AES-256-GCM (NIST SP 800-38D) with 12-byte nonces and 16-byte tags,
// behind the Aead interface (see Aead.h for the contract).
//
//   AesGcm gcm;
//   gcm.SetKey(key, 16);                      // or 32; false for other sizes
//   gcm.Seal(nonce, aad, aadLength, plain, n, cipher, tag);
//   if (!gcm.Open(nonce, aad, aadLength, cipher, n, tag, plain)) { /* refused, plain zeroed */ }
//
// SetKey picks the path from CpuFeatures::Active(): AES instructions with carry-less multiply
// (AesGcmNi: eight blocks in flight, aggregated GHASH), else portable code (AesBitsliced for the
// counter mode, GhashPortable), neither of which has a table indexed by secret data or a branch
// on it. Both give the same bytes.
//
// Open hashes and decrypts in one pass (the speed of record decryption depends on it), so
// `plaintext` holds decrypted bytes while the call runs; when the tag is wrong they are wiped to
// zeros before Open returns false, and the caller never receives them.

#include <cstddef>
#include <cstdint>

#include "net/crypto/Aead.h"
#include "net/crypto/AesBitsliced.h"
#include "net/crypto/AesGcmNi.h"
#include "net/crypto/AesNi.h"
#include "net/crypto/GhashPortable.h"

class AesGcm : public Aead {
public:
    AesGcm() = default;
    ~AesGcm() override;
    AesGcm(const AesGcm&) = delete;
    AesGcm& operator=(const AesGcm&) = delete;

    // A 16- or 32-byte key; false (and no key) for any other size.
    bool SetKey(const unsigned char* key, size_t keyBytes);

    size_t KeySize() const override { return keyBytes_; }
    // 2^32 - 2 blocks of 16 bytes.
    uint64_t MaxLength() const override { return (uint64_t{1} << 36) - 32; }

    bool Seal(const unsigned char nonce[kNonceSize], const unsigned char* aad, size_t aadLength,
              const unsigned char* plaintext, size_t length, unsigned char* ciphertext,
              unsigned char tag[kTagSize]) override;
    bool Open(const unsigned char nonce[kNonceSize], const unsigned char* aad, size_t aadLength,
              const unsigned char* ciphertext, size_t length, const unsigned char tag[kTagSize],
              unsigned char* plaintext) override;

    bool UsesAesInstructions() const { return useHardware_; }

private:
    // Counter mode and tag on the portable path (the tag is over the ciphertext).
    void CryptPortable(const unsigned char nonce[kNonceSize], const unsigned char* aad,
                       size_t aadLength, const unsigned char* in, size_t length, unsigned char* out,
                       bool decrypt, unsigned char tag[kTagSize]);

    size_t keyBytes_ = 0;
    bool useHardware_ = false;
    AesNi hardwareCipher_;
    AesGcmNiKey hardwareKey_ = {};
    AesBitsliced portableCipher_;
    GhashPortable portableHash_;
};
