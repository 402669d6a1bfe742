// SHA-256 compression in portable code: the 64-word message schedule is computed on the fly in
// a 16-word ring, and the eight working variables rotate by renaming in an unrolled loop.

#include "net/crypto/Sha256.h"

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"

// Indexed by round t here; the SHA-instruction path loads it four words at a time as constants +
// g.
const uint32_t kSha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// Called only with n from 2 to 25, so neither shift reaches 32.
inline uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

}  // namespace

void Sha256CompressPortable(uint32_t state[8], const unsigned char* data, size_t blocks) {
    uint32_t w[16];
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t v[8];
        for (int i = 0; i < 8; ++i) {
            v[i] = state[i];
        }
#pragma GCC unroll 64
        // Unrolled in full so the ring and v indices become constants and the renaming below needs
        // no moves.
        for (int t = 0; t < 64; ++t) {
            uint32_t word;
            if (t < 16) {
                word = cryptobytes::LoadBe32(data + 4 * t);
            } else {
                // Before it is overwritten, w[t & 15] still holds w[t-16]. For t = 16 the sources
                // are slots 1 (t-15), 14 (t-2), 9 (t-7) and 0 (t-16).
                const uint32_t w15 = w[(t - 15) & 15];
                const uint32_t w2 = w[(t - 2) & 15];
                const uint32_t s0 = Rotr(w15, 7) ^ Rotr(w15, 18) ^ (w15 >> 3);
                const uint32_t s1 = Rotr(w2, 17) ^ Rotr(w2, 19) ^ (w2 >> 10);
                word = w[t & 15] + s0 + w[(t - 7) & 15] + s1;
            }
            w[t & 15] = word;
            // v[(0 - t) & 7] is a, v[(1 - t) & 7] is b, ... : renaming instead of moving.
            uint32_t& a = v[(0 - t) & 7];
            uint32_t& b = v[(1 - t) & 7];
            uint32_t& c = v[(2 - t) & 7];
            uint32_t& d = v[(3 - t) & 7];
            uint32_t& e = v[(4 - t) & 7];
            uint32_t& f = v[(5 - t) & 7];
            uint32_t& g = v[(6 - t) & 7];
            uint32_t& h = v[(7 - t) & 7];
            // Only d and h change in each round: d becomes the next e and h the next a. At t = 1,
            // a names v[7], which got t1 + t2, and e names v[3], which got d + t1.
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) +
                                ((e & f) ^ (~e & g)) + kSha256RoundConstants[t] + word;
            const uint32_t t2 =
                (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            d += t1;
            h = t1 + t2;  // becomes the new a after renaming
        }
        // 64 rounds are eight full turns of the renaming, so v[i] is back in role i when it is
        // added.
        for (int i = 0; i < 8; ++i) {
            state[i] += v[i];
        }
        // v is wiped after each block and the ring once after the last block, since both hold
        // values derived from the message.
        SecureWipeObject(v);
    }
    SecureWipeObject(w);
}
