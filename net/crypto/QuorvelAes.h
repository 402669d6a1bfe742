#pragma once
// QuorvelAes: AES-128 and AES-256 (FIPS 197) in CBC mode, as a cipher engine.
//
// Start picks the path from CpuFeatures::Active(): the processor's AES instructions when it has
// them, else the portable bitsliced code (AesBitsliced), which uses no tables indexed by key or
// data bytes. Both give the same bytes. Input is whole 16-byte blocks; the chaining block runs
// on from call to call.

#include <cstddef>

#include "net/crypto/AesBitsliced.h"
#include "net/crypto/AesNi.h"
#include "net/crypto/CipherEngine.h"

class QuorvelAes : public CipherEngine {
public:
    static constexpr size_t kBlockSize = 16;

    QuorvelAes() = default;
    ~QuorvelAes() override;

    size_t BlockSize() const override { return kBlockSize; }
    // 16- or 32-byte keys.
    bool Start(const unsigned char* key, size_t keyBytes, const unsigned char* iv) override;
    void Encrypt(const unsigned char* in, unsigned char* out, size_t count) override;
    void Decrypt(const unsigned char* in, unsigned char* out, size_t count) override;

    bool UsesAesInstructions() const { return useAesNi_; }

private:
    AesNi hardware_;
    AesBitsliced portable_;
    unsigned char chain_[kBlockSize] = {};
    bool useAesNi_ = false;
};
