/*
 * Implements the ChaCha20 block function and keystream XOR. The constructor loads the constants,
 * key and nonce into a 16-word state. Xor copies that state, sets the counter word and lets the
 * AVX-512 and then the AVX2 path consume whole groups of blocks. It advances the counter by the
 * blocks they did, and the portable loop finishes the rest. Block yields one keystream block, and
 * the temporary copies of state and keystream are wiped before each function returns.
 */
#include "net/crypto/ChaCha20.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/CpuFeatures.h"

namespace {

inline uint32_t Rotl(uint32_t x, int n) {
    // Here n is only ever 16, 12, 8 or 7, so the shift by 32 - n never reaches 32.
    return (x << n) | (x >> (32 - n));
}

inline void QuarterRound(uint32_t* x, int a, int b, int c, int d) {
    x[a] += x[b];
    x[d] = Rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = Rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = Rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = Rotl(x[b] ^ x[c], 7);
}

void BlockWords(const uint32_t state[16], uint32_t out[16]) {
    uint32_t x[16];
    std::memcpy(x, state, sizeof(x));
    // Ten passes of four column rounds and four diagonal rounds make the twenty rounds.
    for (int i = 0; i < 10; ++i) {
        QuarterRound(x, 0, 4, 8, 12);
        QuarterRound(x, 1, 5, 9, 13);
        QuarterRound(x, 2, 6, 10, 14);
        QuarterRound(x, 3, 7, 11, 15);
        QuarterRound(x, 0, 5, 10, 15);
        QuarterRound(x, 1, 6, 11, 12);
        QuarterRound(x, 2, 7, 8, 13);
        QuarterRound(x, 3, 4, 9, 14);
    }
    for (int i = 0; i < 16; ++i) {
        // Adding the starting words back is part of the block function; dropping it would change
        // every keystream byte.
        out[i] = x[i] + state[i];
    }
    SecureWipeObject(x);
}

}  // namespace

void ChaCha20XorPortable(const uint32_t state[16], const unsigned char* in, unsigned char* out,
                         size_t length) {
    uint32_t block[16];
    uint32_t words[16];
    unsigned char keystream[64];
    std::memcpy(block, state, sizeof(block));
    for (size_t done = 0; done < length; done += 64) {
        BlockWords(block, words);
        // Word 12 is the block counter; as an unsigned word it wraps modulo 2^32.
        ++block[12];
        for (int i = 0; i < 16; ++i) {
            cryptobytes::StoreLe32(keystream + 4 * i, words[i]);
        }
        // The last block may be partial: length 100 takes 64 and then 36 bytes, and the rest of
        // the second keystream block is discarded.
        const size_t take = length - done < 64 ? length - done : 64;
        for (size_t i = 0; i < take; ++i) {
            out[done + i] = static_cast<unsigned char>(in[done + i] ^ keystream[i]);
        }
    }
    SecureWipeObject(block);
    SecureWipeObject(words);
    SecureWipeObject(keystream);
}

ChaCha20::ChaCha20(const unsigned char key[kKeySize], const unsigned char nonce[kNonceSize]) {
    state_[0] = 0x61707865;  // "expand 32-byte k"
    state_[1] = 0x3320646e;
    state_[2] = 0x79622d32;
    state_[3] = 0x6b206574;
    for (int i = 0; i < 8; ++i) {
        state_[4 + i] = cryptobytes::LoadLe32(key + 4 * i);
    }
    state_[12] = 0;
    for (int i = 0; i < 3; ++i) {
        state_[13 + i] = cryptobytes::LoadLe32(nonce + 4 * i);
    }
}

ChaCha20::~ChaCha20() {
    SecureWipeObject(state_);
}

void ChaCha20::Xor(uint32_t counter, const unsigned char* in, unsigned char* out,
                   size_t length) const {
    uint32_t state[16];
    std::memcpy(state, state_, sizeof(state));
    state[12] = counter;
    size_t done = 0;
    const CpuFeatures features = CpuFeatures::Active();
    if (features.avx512) {
        done = ChaCha20XorAvx512(state, in, out, length);
        // Each vector path returns a whole number of its groups, so done / 64 is exact: 2048 bytes
        // advance the counter by 32.
        state[12] += static_cast<uint32_t>(done / 64);
    }
    // This runs after AVX-512 on whatever is left; AVX-512 leaves less than 1024 bytes, so AVX2
    // takes at most one 512-byte group here.
    if (features.avx2) {
        const size_t more = ChaCha20XorAvx2(state, in + done, out + done, length - done);
        state[12] += static_cast<uint32_t>(more / 64);
        done += more;
    }
    // The portable loop takes any remainder, including none, in which case it does no work.
    ChaCha20XorPortable(state, in + done, out + done, length - done);
    SecureWipeObject(state);
}

void ChaCha20::Block(uint32_t counter, unsigned char out[kBlockSize]) const {
    uint32_t state[16];
    std::memcpy(state, state_, sizeof(state));
    state[12] = counter;
    uint32_t words[16];
    BlockWords(state, words);
    for (int i = 0; i < 16; ++i) {
        cryptobytes::StoreLe32(out + 4 * i, words[i]);
    }
    SecureWipeObject(state);
    SecureWipeObject(words);
}
