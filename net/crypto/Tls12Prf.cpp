/*
 * Both public functions instantiate one template, PHash, with SHA-256 or SHA-384 as the HMAC hash.
 */
#include "net/crypto/Tls12Prf.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"

namespace {

template <typename Hash>
void PHash(const void* secret, size_t secretLength, const char* label, const void* seed,
           size_t seedLength, unsigned char* out, size_t outLength) {
    constexpr size_t kSize = Hash::kDigestSize;
    const size_t labelLength = std::strlen(label);
    // The loop reuses one keyed Hmac, calling Update after each Final to start the next A(i) or
    // output block.
    Hmac<Hash> hmac(secret, secretLength);
    unsigned char a[kSize];
    unsigned char block[kSize];
    // A(1) = HMAC(secret, label || seed).
    hmac.Update(label, labelLength);
    hmac.Update(seed, seedLength);
    hmac.Final(a);
    for (size_t done = 0; done < outLength;) {
        hmac.Update(a, kSize);
        hmac.Update(label, labelLength);
        hmac.Update(seed, seedLength);
        hmac.Final(block);
        // Only the last block is cut, to whatever is still needed.
        const size_t take = outLength - done < kSize ? outLength - done : kSize;
        std::memcpy(out + done, block, take);
        done += take;
        // A(i+1) is computed only when output is still missing. For 48 bytes with SHA-256, block
        // one gives 32 bytes, block two gives the last 16, and A(3) is never computed.
        if (done < outLength) {
            hmac.Update(a, kSize);
            hmac.Final(a);
        }
    }
    SecureWipeObject(a);
    SecureWipeObject(block);
}

}  // namespace

void Tls12PrfSha256(const void* secret, size_t secretLength, const char* label, const void* seed,
                    size_t seedLength, unsigned char* out, size_t outLength) {
    PHash<Sha256>(secret, secretLength, label, seed, seedLength, out, outLength);
}

void Tls12PrfSha384(const void* secret, size_t secretLength, const char* label, const void* seed,
                    size_t seedLength, unsigned char* out, size_t outLength) {
    PHash<Sha384>(secret, secretLength, label, seed, seedLength, out, outLength);
}
