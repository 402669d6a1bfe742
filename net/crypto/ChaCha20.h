#pragma once
// ChaCha20: the stream cipher of RFC 8439 (256-bit key, 96-bit nonce, 32-bit block counter).
//
//   ChaCha20 cipher(key, nonce);           // the state for one message
//   cipher.Xor(counter, in, out, length);  // keystream from block `counter` XORed over the bytes
//
// Xor picks the path from CpuFeatures::Active() on each call: sixteen blocks at a time on
// 512-bit registers where the processor has AVX-512 (ChaCha20Avx512.cpp), eight on 256-bit
// registers with AVX2 (ChaCha20Avx2.cpp), the rest in portable code. All give the same bytes.
// Additions, rotations and XORs only: no branch or memory index depends on the key or the data. The
// state and keystream are wiped when released. The counter must not pass 2^32 - 1 within one call
// (callers keep messages below 2^38 bytes).

#include <cstddef>
#include <cstdint>

class ChaCha20 {
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kNonceSize = 12;
    static constexpr size_t kBlockSize = 64;

    ChaCha20(const unsigned char key[kKeySize], const unsigned char nonce[kNonceSize]);
    ~ChaCha20();
    ChaCha20(const ChaCha20&) = delete;
    ChaCha20& operator=(const ChaCha20&) = delete;

    // XORs the keystream, starting at block `counter`, over `length` bytes (`out` may be `in`).
    void Xor(uint32_t counter, const unsigned char* in, unsigned char* out, size_t length) const;
    // One keystream block.
    void Block(uint32_t counter, unsigned char out[kBlockSize]) const;

private:
    uint32_t state_[16];  // constants, key, counter (word 12), nonce
};

// The paths, on a 16-word state whose word 12 is the first counter. Portable: any length.
// AVX2: whole groups of 512 bytes, AVX-512: of 1024; they return the bytes done (the caller
// finishes the rest).
void ChaCha20XorPortable(const uint32_t state[16], const unsigned char* in, unsigned char* out,
                         size_t length);
size_t ChaCha20XorAvx2(const uint32_t state[16], const unsigned char* in, unsigned char* out,
                       size_t length);
size_t ChaCha20XorAvx512(const uint32_t state[16], const unsigned char* in, unsigned char* out,
                         size_t length);
