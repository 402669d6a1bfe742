#pragma once
// Poly1305: the one-time authenticator of RFC 8439, fed in pieces of any size.
//
//   Poly1305 mac(key);        // 32 bytes: r (clamped) and s; the key must serve one message
//   mac.Update(bytes, n);     // ...
//   mac.Final(tag);           // 16 bytes
//
// The accumulator is kept in three limbs of 44, 44 and 42 bits and multiplied with 128-bit
// products; the final reduction and the choice between h and h - p are done with masks. Time
// depends on the length only. Key, accumulator and buffer are wiped by Final and when the object
// goes.

#include <cstddef>
#include <cstdint>

class Poly1305 {
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kTagSize = 16;

    explicit Poly1305(const unsigned char key[kKeySize]);
    ~Poly1305();
    Poly1305(const Poly1305&) = delete;
    Poly1305& operator=(const Poly1305&) = delete;

    void Update(const void* bytes, size_t count);
    void Final(unsigned char tag[kTagSize]);

private:
    // Adds whole 16-byte blocks; `highBit` is 2^128 for full blocks, 0 for the padded last one.
    void Blocks(const unsigned char* data, size_t blocks, uint64_t highBit);
    void Wipe();

    uint64_t r_[3];
    uint64_t h_[3];
    uint64_t pad_[2];
    unsigned char buffer_[16];
    size_t buffered_;
};
