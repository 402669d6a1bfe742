// The portable SHA-1 compression: 80 steps over a rolling 16-word message schedule.

#include <bit>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/Sha1.h"

namespace {

// Schedule word t (t >= 16) in a ring of 16: w[t] = rotl(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16], 1).
#define SHA1_W(t) \
    (w[(t)&15] =  \
         std::rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))

// One step with its round function; the caller rotates the roles of a..e instead of moving
// values between them.
#define SHA1_STEP(f, k, a, b, c, d, e, x)   \
    e += std::rotl(a, 5) + (f) + (k) + (x); \
    b = std::rotl(b, 30);

// Picks c where b has a 1 bit and d where it has a 0: with b's bit 1 the value is d^(c^d) = c, and
// with 0 it is d.
#define CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define PARITY(b, c, d) ((b) ^ (c) ^ (d))
// The two terms never share a set bit (b&c needs b == c, where b^c is 0), so + acts as OR and
// gives the bitwise majority of b, c and d.
#define MAJ(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))

// Each step writes e and rotates b, and the next step names the written word a. Five steps over
// five roles bring the names back to a..e, so groups chain directly.
#define FIVE_STEPS(F, K, t, X)                        \
    SHA1_STEP(F(b, c, d), K, a, b, c, d, e, X(t))     \
    SHA1_STEP(F(a, b, c), K, e, a, b, c, d, X(t + 1)) \
    SHA1_STEP(F(e, a, b), K, d, e, a, b, c, X(t + 2)) \
    SHA1_STEP(F(d, e, a), K, c, d, e, a, b, X(t + 3)) \
    SHA1_STEP(F(c, d, e), K, b, c, d, e, a, X(t + 4))

// Steps 0-15 use the loaded words as they are. From step 16, SHA1_W rebuilds w in the 16-word
// ring; for example, t = 16 reads slots 13, 8, 2 and 0.
#define W_FIRST(t) w[t]

}  // namespace

void Sha1CompressPortable(uint32_t state[5], const unsigned char* data, size_t blocks) {
    uint32_t w[16];
    for (; blocks > 0; --blocks, data += 64) {
        for (int i = 0; i < 16; ++i) {
            w[i] = cryptobytes::LoadBe32(data + 4 * i);
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

        // Steps 15-19 are written out because step 15 still reads a loaded word while 16-19 need
        // schedule words.
        FIVE_STEPS(CH, 0x5a827999u, 0, W_FIRST)
        FIVE_STEPS(CH, 0x5a827999u, 5, W_FIRST)
        FIVE_STEPS(CH, 0x5a827999u, 10, W_FIRST)
        SHA1_STEP(CH(b, c, d), 0x5a827999u, a, b, c, d, e, w[15])
        SHA1_STEP(CH(a, b, c), 0x5a827999u, e, a, b, c, d, SHA1_W(16))
        SHA1_STEP(CH(e, a, b), 0x5a827999u, d, e, a, b, c, SHA1_W(17))
        SHA1_STEP(CH(d, e, a), 0x5a827999u, c, d, e, a, b, SHA1_W(18))
        SHA1_STEP(CH(c, d, e), 0x5a827999u, b, c, d, e, a, SHA1_W(19))

        FIVE_STEPS(PARITY, 0x6ed9eba1u, 20, SHA1_W)
        FIVE_STEPS(PARITY, 0x6ed9eba1u, 25, SHA1_W)
        FIVE_STEPS(PARITY, 0x6ed9eba1u, 30, SHA1_W)
        FIVE_STEPS(PARITY, 0x6ed9eba1u, 35, SHA1_W)

        FIVE_STEPS(MAJ, 0x8f1bbcdcu, 40, SHA1_W)
        FIVE_STEPS(MAJ, 0x8f1bbcdcu, 45, SHA1_W)
        FIVE_STEPS(MAJ, 0x8f1bbcdcu, 50, SHA1_W)
        FIVE_STEPS(MAJ, 0x8f1bbcdcu, 55, SHA1_W)

        FIVE_STEPS(PARITY, 0xca62c1d6u, 60, SHA1_W)
        FIVE_STEPS(PARITY, 0xca62c1d6u, 65, SHA1_W)
        FIVE_STEPS(PARITY, 0xca62c1d6u, 70, SHA1_W)
        FIVE_STEPS(PARITY, 0xca62c1d6u, 75, SHA1_W)

        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
    SecureWipeObject(w);
}
