#pragma once
// TlsSecurityParams: the SSL 3.0 / TLS 1.0 protection of one direction under one set of keys.
// A fresh object has no MAC and no cipher: records pass unchanged (the state before the first
// change-cipher-spec). Key derivation fills one with a suite's MAC secret, key and IV.
//
// Protecting a record: MAC over the sequence number, the header fields and the data, appended
// to the data; for a block cipher the shortest padding (n + 1 bytes of value n that make the
// length a whole number of blocks); then the whole encrypted. The cipher context runs on from
// record to record: CBC chains from the last ciphertext block of the previous record (the IV
// from the key block starts the first), RC4's key stream continues.
//   SSL 3.0 MAC (minor 0): Hash(secret || pad2 || Hash(secret || pad1 || seq || type ||
//     length || data)), with 48 pad bytes 0x36 / 0x5C for MD5 and 40 for SHA-1.
//   TLS MAC: HMAC(secret, seq || type || major || minor || length || data).
// Unprotecting: decrypt, drop the padding its last byte announces (the padding bytes themselves
// are not examined), split off the MAC and compare it in constant time with the one computed
// over the rest, in the SSL 3.0 form when the record says minor 0. The texts: "Failed to
// decrypt SSL/TLS record.", "SSL/TLS record shorter than MAC length!", "Invalid MAC".
//
// The MAC secret, the keyed MAC states and the cipher context are wiped when the object goes.

#include <cstdint>

#include "core/DataBuffer.h"
#include "net/crypto/CipherContext.h"
#include "net/crypto/Hmac.h"
#include "net/tls/TlsRecordProtection.h"

struct TlsCipherSuite;

class TlsSecurityParams : public TlsRecordProtection {
public:
    TlsSecurityParams() = default;
    ~TlsSecurityParams() override;
    TlsSecurityParams(const TlsSecurityParams&) = delete;
    TlsSecurityParams& operator=(const TlsSecurityParams&) = delete;

    // Keys this direction for `suite`: the MAC secret, the cipher key and (block ciphers) the
    // IV; the cipher starts a new stream with the next record. False for a cipher the context
    // does not know.
    bool SetKeys(const TlsCipherSuite& suite, const unsigned char* macSecret,
                 const unsigned char* key, const unsigned char* iv);

    bool Protect(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                 const unsigned char* data, uint32_t count, DataBuffer& out, LogBase& log) override;
    bool Unprotect(uint64_t sequence, TlsRawRecord& record, LogBase& log, bool verbose) override;
    bool IsNull() const override { return macAlgorithm_ == 0 && !cipherActive_; }

    int MacAlgorithm() const { return macAlgorithm_; }
    uint32_t MacLength() const;
    uint32_t BlockSize() const { return blockSize_; }

private:
    // The MAC of one record's data into `mac` (MacLength() bytes).
    void ComputeMac(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                    const unsigned char* data, uint32_t count, unsigned char* mac);
    void ComputeSsl3Mac(const unsigned char header[11], const unsigned char* data, uint32_t count,
                        unsigned char* mac) const;

    int macAlgorithm_ = 0;  // 0 none, 1 SHA-1, 5 MD5
    DataBuffer macSecret_;
    Hmac<Sha1> hmacSha1_;  // keyed by the MAC secret (TLS form)
    Hmac<Md5> hmacMd5_;
    bool cipherActive_ = false;
    bool isBlockCipher_ = false;
    uint32_t blockSize_ = 0;  // 0 for RC4, 8 for triple DES, 16 for AES
    CipherContext cipher_;
};
