#pragma once
// Tls13RecordProtection: the TLS 1.3 protection of one direction under one traffic key. The
// record's real type travels inside the encrypted fragment; outside, every protected record
// says application_data and version 3.3.
//
//   inner plaintext  = data || type (1) || zero padding (none is sent; any is read)
//   additional data  = the record header: 23, 3, 3, the length of the protected fragment
//   nonce            = the IV with the record number (big-endian, right-aligned) XORed in
//   fragment         = AEAD ciphertext of the inner plaintext || tag (16)
//
// The record number is counted here, not taken from the record layer: a change_cipher_spec
// record that a middlebox-compatible peer sends between protected records passes unchanged
// (the connection decides whether it may come) and must not count. Protect rewrites the header
// it is given to the outer type. Unprotecting refuses any other unprotected record, a fragment
// over 16384 + 256 bytes or too short for a tag, a wrong tag ("Failed to decrypt SSL/TLS
// record."), an inner plaintext of padding only, one over 16384 + 1 bytes and a
// change_cipher_spec inside protection.
//
//   auto read = Tls13RecordProtection::Create(suite, key, iv);

#include <cstdint>
#include <memory>

#include "net/crypto/Aead.h"
#include "net/tls/TlsRecordProtection.h"

struct Tls13CipherSuite;

class Tls13RecordProtection : public TlsRecordProtection {
public:
    static constexpr uint32_t kMaxPlainFragment = 16384;
    static constexpr uint32_t kMaxProtectedFragment = kMaxPlainFragment + 256;

    // Null when the suite's AEAD refuses the key (suite.keySize bytes).
    static std::unique_ptr<Tls13RecordProtection> Create(const Tls13CipherSuite& suite,
                                                         const unsigned char* key,
                                                         const unsigned char iv[Aead::kNonceSize]);
    ~Tls13RecordProtection() override;

    bool Protect(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                 const unsigned char* data, uint32_t count, DataBuffer& out, LogBase& log) override;
    bool Unprotect(uint64_t sequence, TlsRawRecord& record, LogBase& log, bool verbose) override;
    bool IsNull() const override { return false; }

private:
    Tls13RecordProtection(std::unique_ptr<Aead> aead, const unsigned char iv[Aead::kNonceSize]);
    void NextNonce(unsigned char nonce[Aead::kNonceSize]);

    std::unique_ptr<Aead> aead_;
    unsigned char iv_[Aead::kNonceSize] = {};
    uint64_t sequence_ = 0;
};
