/*
 * Derives TLS 1.2 secrets, sending each one through a single PRF whose hash was fixed when the
 * schedule was made. SetMasterSecret fills the 48-byte master secret from the pre-master secret.
 * KeyBlock and Finished then read that secret, so SetMasterSecret has to run before either of
 * them. The two seeds put the randoms in opposite orders: client then server for the master
 * secret, server then client for the key block.
 */
#include "net/tls/Tls12KeySchedule.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/Tls12Prf.h"

namespace {

// Two randoms in the order given.
void JoinRandoms(const unsigned char first[32], const unsigned char second[32],
                 unsigned char out[64]) {
    // The caller's argument order is the byte order, so swapping the arguments changes every byte
    // derived from the seed.
    std::memcpy(out, first, 32);
    std::memcpy(out + 32, second, 32);
}

}  // namespace

// Only the master secret is wiped here; a key block written by KeyBlock lives in the caller's
// buffer.
Tls12KeySchedule::~Tls12KeySchedule() {
    SecureWipe(master_, sizeof master_);
}

void Tls12KeySchedule::Prf(const unsigned char* secret, size_t secretLength, const char* label,
                           const unsigned char* seed, size_t seedLength, unsigned char* out,
                           size_t length) const {
    // Any hash other than SHA-384 goes to the SHA-256 PRF.
    if (hash_ == HashAlgorithm::Sha384) {
        Tls12PrfSha384(secret, secretLength, label, seed, seedLength, out, length);
    } else {
        Tls12PrfSha256(secret, secretLength, label, seed, seedLength, out, length);
    }
}

void Tls12KeySchedule::SetMasterSecret(const unsigned char* preMaster, size_t preMasterLength,
                                       const unsigned char* sessionHash, bool extended,
                                       const unsigned char clientRandom[32],
                                       const unsigned char serverRandom[32]) {
    // With the extended master secret the randoms are ignored and the seed is the session hash,
    // HashSize() bytes long: 32 with SHA-256, 48 with SHA-384.
    if (extended) {
        Prf(preMaster, preMasterLength, "extended master secret", sessionHash, HashSize(), master_,
            sizeof master_);
        return;
    }
    unsigned char seed[64];
    JoinRandoms(clientRandom, serverRandom, seed);
    Prf(preMaster, preMasterLength, "master secret", seed, sizeof seed, master_, sizeof master_);
}

void Tls12KeySchedule::KeyBlock(const unsigned char clientRandom[32],
                                const unsigned char serverRandom[32], unsigned char* out,
                                size_t length) const {
    unsigned char seed[64];
    // The server random comes first here. For a suite with 16-byte keys and 4-byte IVs a caller
    // asks for 2*16 + 2*4 = 40 bytes.
    JoinRandoms(serverRandom, clientRandom, seed);
    Prf(master_, sizeof master_, "key expansion", seed, sizeof seed, out, length);
}

void Tls12KeySchedule::Finished(bool client, const unsigned char* transcriptHash,
                                unsigned char out[kFinishedSize]) const {
    // The output is 12 bytes for either hash; only the seed, the transcript digest, grows with the
    // hash.
    Prf(master_, sizeof master_, client ? "client finished" : "server finished", transcriptHash,
        HashSize(), out, kFinishedSize);
}
