/*
 * Computes the TLS 1.0 PRF: label and seed are joined in one stack buffer, the output is zeroed,
 * and P_MD5 and P_SHA1 are each XORed into it over their half of the secret.
 */
#include "net/tls/TlsPrf.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/Hmac.h"

namespace {

constexpr size_t kMaxLabelAndSeed = 108;

// XORs P_hash(secret, labelAndSeed) into `out`.
template <typename Hash>
void XorPHash(const unsigned char* secret, size_t secretLength, const unsigned char* labelAndSeed,
              size_t labelAndSeedLength, unsigned char* out, size_t outLength) {
    Hmac<Hash> mac(secret, secretLength);
    unsigned char a[Hash::kDigestSize];  // A(i)
    unsigned char block[Hash::kDigestSize];
    mac.Update(labelAndSeed, labelAndSeedLength);
    mac.Final(a);  // A(1)
    // Each round XORs up to one digest into out, then advances A: 48 bytes take three MD5 rounds
    // (16 each) and three SHA-1 rounds, the last cut to 8.
    for (size_t done = 0; done < outLength;) {
        mac.Update(a, sizeof a);
        mac.Update(labelAndSeed, labelAndSeedLength);
        mac.Final(block);
        const size_t take = outLength - done < sizeof block ? outLength - done : sizeof block;
        for (size_t i = 0; i < take; ++i) {
            out[done + i] ^= block[i];
        }
        done += take;
        mac.Update(a, sizeof a);
        mac.Final(a);  // A(i + 1)
    }
    SecureWipeObject(a);
    SecureWipeObject(block);
}

}  // namespace

bool TlsPrf(const unsigned char* secret, size_t secretLength, const char* label,
            const unsigned char* seed, size_t seedLength, unsigned char* out, size_t outLength) {
    const size_t labelLength = std::strlen(label);
    if (labelLength + seedLength > kMaxLabelAndSeed) {
        return false;
    }
    unsigned char labelAndSeed[kMaxLabelAndSeed];
    std::memcpy(labelAndSeed, label, labelLength);
    if (seedLength != 0) {
        std::memcpy(labelAndSeed + labelLength, seed, seedLength);
    }
    const size_t total = labelLength + seedLength;
    // A 48-byte secret gives half 24, so S1 is bytes 0 to 23 and S2 bytes 24 to 47; a 5-byte
    // secret gives half 3, and both halves use byte 2.
    const size_t half = (secretLength + 1) / 2;
    // XorPHash only XORs, so out must start at zero for the result to be the XOR of both streams.
    std::memset(out, 0, outLength);
    XorPHash<Md5>(secret, half, labelAndSeed, total, out, outLength);
    XorPHash<Sha1>(secret + (secretLength - half), half, labelAndSeed, total, out, outLength);
    SecureWipeObject(labelAndSeed);
    return true;
}
