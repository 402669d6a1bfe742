#pragma once
// QuorvelDes: triple DES (FIPS 46-3 DES, encrypt-decrypt-encrypt with keys K1 | K2 | K3) in CBC
// mode, as a cipher engine.
//
// The key takes 24 bytes (K1, K2, K3) or 16 (K1, K2, and K1 again). Parity bits are ignored.
//
// Speed: each round uses eight 64-entry tables (the S-boxes with the P permutation folded in),
// indexed by key-mixed data. Those look-ups are addresses that depend on secrets; a table-free
// (bitsliced) DES would cost several times more per block, and serial CBC encryption cannot
// fill a bitsliced word with independent blocks. Triple DES remains here for old servers; the
// suites with AES (constant-time on every path) are preferred in every handshake.
//
// The initial and final permutations are done once per block, not once per DES pass: between the
// passes of EDE they cancel out.

#include <cstddef>
#include <cstdint>

#include "net/crypto/CipherEngine.h"

class QuorvelDes : public CipherEngine {
public:
    static constexpr size_t kBlockSize = 8;

    QuorvelDes() = default;
    ~QuorvelDes() override;

    size_t BlockSize() const override { return kBlockSize; }
    // 24- or 16-byte keys.
    bool Start(const unsigned char* key, size_t keyBytes, const unsigned char* iv) override;
    void Encrypt(const unsigned char* in, unsigned char* out, size_t count) override;
    void Decrypt(const unsigned char* in, unsigned char* out, size_t count) override;

    // One 8-byte block through single DES with the first key (tests of the DES core).
    void EncryptBlockSingle(const unsigned char in[8], unsigned char out[8]) const;

private:
    // Per key and round: the 48-bit subkey as two words, laid out as the round function reads
    // its S-box indices (four 6-bit groups per word, one per byte).
    uint32_t subkeys_[3][16][2] = {};
    uint64_t chain_ = 0;  // the CBC chaining block, big-endian as a 64-bit number
};
