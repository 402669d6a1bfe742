#pragma once
// AesNi: AES with the processor's AES instructions. Only constructed and called when
// CpuFeatures reports them (QuorvelAes decides). Constant-time by nature of the instructions.
//
// CBC encryption is serial (each block needs the previous ciphertext); the first round key is
// folded into the plaintext ahead of time so the chain carries only one XOR and the rounds.
// CBC decryption runs eight independent blocks at once through the pipelined AESDEC unit (or
// sixteen, two per 256-bit register, where the processor has VAES) and folds the chaining XOR
// into the last round's key.

#include <cstddef>
#include <cstdint>

class AesNi {
public:
    static constexpr size_t kMaxRounds = 14;

    AesNi() = default;
    ~AesNi();
    AesNi(const AesNi&) = delete;
    AesNi& operator=(const AesNi&) = delete;

    // Expands a 16- or 32-byte key; false for any other size.
    bool SetKey(const unsigned char* key, size_t keyBytes);

    void CbcEncrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                    size_t bytes) const;
    void CbcDecrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                    size_t bytes) const;

    // The expanded encryption key (Rounds() + 1 round keys), for the modes built on the block
    // cipher (AES-GCM's counter mode); valid after SetKey.
    const unsigned char (*EncryptKeys() const)[16] { return encryptKeys_; }
    int Rounds() const { return rounds_; }

private:
    // Round keys for encryption, and for the equivalent inverse cipher (InvMixColumns applied).
    alignas(16) unsigned char encryptKeys_[kMaxRounds + 1][16] = {};
    alignas(16) unsigned char decryptKeys_[kMaxRounds + 1][16] = {};
    int rounds_ = 0;
    bool wide_ = false;  // decryption may use VAES (two blocks per instruction)
};
