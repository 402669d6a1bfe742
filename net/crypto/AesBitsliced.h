#pragma once
// AesBitsliced: the portable AES (FIPS 197), written without tables so that no memory address
// depends on a key or data byte, and without branches on them either.
//
// The state of up to four blocks is held as eight 64-bit "bit planes": plane b holds bit b of
// every byte, one bit per byte of each block (16 lanes per block, byte i of block k in lane
// 16k + i). SubBytes is a Boolean circuit for the S-box (its GF(2^8) inversion, 113 gates) run on
// all 64 lanes at once; ShiftRows and MixColumns are shifts and masks within each 16-lane group.
//
// Cost: one round on four blocks is about 250 word operations, so CBC decryption (four blocks
// at a time) runs at roughly a quarter of the cost per block of CBC encryption, which is serial
// and fills one lane group in four. Fast enough for a fallback; the processor's AES
// instructions are used where present (QuorvelAes decides).

#include <cstddef>
#include <cstdint>

class AesBitsliced {
public:
    static constexpr size_t kMaxRounds = 14;

    AesBitsliced() = default;
    ~AesBitsliced();
    AesBitsliced(const AesBitsliced&) = delete;
    AesBitsliced& operator=(const AesBitsliced&) = delete;

    // Expands a 16-, 24- or 32-byte key; false (and nothing kept) for any other size.
    bool SetKey(const unsigned char* key, size_t keyBytes);
    int Rounds() const { return rounds_; }

    // One to four whole blocks, in place.
    void EncryptBlocks(unsigned char* blocks, size_t count) const;
    void DecryptBlocks(unsigned char* blocks, size_t count) const;

    // CBC over `bytes` (a multiple of 16); `chain` is the IV in and the last ciphertext block out.
    void CbcEncrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                    size_t bytes) const;
    void CbcDecrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                    size_t bytes) const;

    // The S-box of each byte of `word`, by the same circuit (the key expansion uses it).
    static uint32_t SubWord(uint32_t word);

private:
    uint64_t roundKeys_[kMaxRounds + 1][8] = {};  // bit planes, each key in all four lane groups
    int rounds_ = 0;
};
