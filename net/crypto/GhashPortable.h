#pragma once
// GhashPortable: the GHASH universal hash of GCM (NIST SP 800-38D) in portable constant-time
// code. No table is indexed by the key H or the data: each 64 x 64-bit carry-less product is
// formed with ordinary integer multiplications of operands whose set bits are kept four places
// apart (the holes absorb the carries), and the 128-bit product by Karatsuba, the high halves
// through bit reversal. Used by AesGcm where the processor has no carry-less multiply.
//
// The state Y is updated as Y = (Y xor X) * H for each 16-byte block X of the input; a last
// block shorter than 16 bytes is padded with zeros (so the caller feeds the additional data and
// the ciphertext each in one stream of whole blocks and one short tail). H and Y are wiped when
// the object goes.

#include <cstddef>
#include <cstdint>

class GhashPortable {
public:
    GhashPortable() = default;
    ~GhashPortable();
    GhashPortable(const GhashPortable&) = delete;
    GhashPortable& operator=(const GhashPortable&) = delete;

    // Sets H (16 bytes, the encryption of the zero block) and clears Y.
    void SetKey(const unsigned char h[16]);
    // Clears Y for a new message.
    void Restart() { y0_ = y1_ = 0; }
    void Absorb(const unsigned char* data, size_t count);
    // Y as 16 bytes.
    void Result(unsigned char out[16]) const;

private:
    void MultiplyBlock(uint64_t x1, uint64_t x0);

    uint64_t h1_ = 0, h0_ = 0;  // H, high and low 64 bits (big-endian halves)
    uint64_t y1_ = 0, y0_ = 0;
};
