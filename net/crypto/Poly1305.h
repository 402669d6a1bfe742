#pragma once
// Poly1305: the one-time authenticator of RFC 8439, fed in pieces of any size.
//
//   Poly1305 mac(key);        // 32 bytes: r (clamped) and s; the key must serve one message
//   mac.Update(bytes, n);     // ...
//   mac.Final(tag);           // 16 bytes
//
// The accumulator is kept in three limbs of 44, 44 and 42 bits and multiplied with 128-bit
// products; the final reduction and the choice between h and h - p are done with masks. Where
// the processor has AVX2 (CpuFeatures, read when the object is made), runs of at least eight
// whole blocks go four at a time through Poly1305Avx2.cpp with r^2, r^3, r^4 computed on first
// use. Time depends on the length only. Key, powers, accumulator and buffer are wiped by Final
// and when the object goes.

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
    // h = h r mod 2^130 - 5 (partly reduced), with r in the same three-limb form.
    static void MultiplyReduce(uint64_t h[3], const uint64_t r[3]);

    uint64_t r_[3];
    uint64_t powers_[4][3];  // r, r^2, r^3, r^4 for the AVX2 path
    bool havePowers_ = false;
    bool useAvx2_ = false;
    uint64_t h_[3];
    uint64_t pad_[2];
    unsigned char buffer_[16];
    size_t buffered_;
};

// Adds `blocks` whole blocks (each with 2^128) four at a time on 256-bit registers; returns how
// many it did (a multiple of four, 0 for fewer than four). `h` in and out in the three-limb
// form, fully carried on the way in. Only with AVX2 (CpuFeatures).
size_t Poly1305BlocksAvx2(uint64_t h[3], const uint64_t powers[4][3], const unsigned char* data,
                          size_t blocks);
