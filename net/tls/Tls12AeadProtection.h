#pragma once
// Tls12AeadProtection: the TLS 1.2 protection of one direction by an AEAD (the GCM and
// ChaCha20-Poly1305 suites). It sits beside TlsSecurityParams (MAC, pad, encrypt), which keeps
// the SSL 3.0 / TLS 1.0 records.
//
// A protected fragment is [explicit nonce] || ciphertext || tag (16). The additional data is
// the sequence number (8), the type, the version and the length of the plain data (2). The
// 12-byte nonce is made in one of two ways:
//   AES-GCM            the 4-byte salt from the key block, then 8 explicit bytes carried in the
//                      record; this client writes its sequence number there (never repeated)
//   ChaCha20-Poly1305  the 12-byte IV from the key block with the sequence number (big-endian,
//                      right-aligned) XORed in; nothing explicit is sent
//
//   auto write = Tls12AeadProtection::ForAesGcm(key, 16, salt);
//   auto read = Tls12AeadProtection::ForChaCha20Poly1305(key, iv);
//
// Unprotecting refuses a fragment too short for its nonce and tag, a wrong tag ("Failed to
// decrypt SSL/TLS record.") and plain data over 16384 bytes. The AEAD wipes its key schedule
// and this object its IV when it goes.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/crypto/Aead.h"
#include "net/tls/TlsRecordProtection.h"

class Tls12AeadProtection : public TlsRecordProtection {
public:
    static constexpr size_t kGcmSaltSize = 4;
    static constexpr size_t kExplicitNonceSize = 8;
    static constexpr uint32_t kMaxPlainFragment = 16384;

    // Null when the key has a size the cipher does not take.
    static std::unique_ptr<Tls12AeadProtection> ForAesGcm(const unsigned char* key, size_t keyBytes,
                                                          const unsigned char salt[kGcmSaltSize]);
    static std::unique_ptr<Tls12AeadProtection> ForChaCha20Poly1305(
        const unsigned char key[32], const unsigned char iv[Aead::kNonceSize]);

    ~Tls12AeadProtection() override;

    bool Protect(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                 const unsigned char* data, uint32_t count, DataBuffer& out, LogBase& log) override;
    bool Unprotect(uint64_t sequence, TlsRawRecord& record, LogBase& log, bool verbose) override;
    bool IsNull() const override { return false; }

private:
    Tls12AeadProtection(std::unique_ptr<Aead> aead, const unsigned char* iv, bool explicitNonce);
    // The nonce of record `sequence`; `explicitPart` (8 bytes) is the record's own, for GCM.
    void MakeNonce(uint64_t sequence, const unsigned char* explicitPart,
                   unsigned char nonce[Aead::kNonceSize]) const;

    std::unique_ptr<Aead> aead_;
    unsigned char iv_[Aead::kNonceSize] = {};
    bool explicitNonce_;
};
