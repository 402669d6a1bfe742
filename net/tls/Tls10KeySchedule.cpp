/*
 * Derives the TLS 1.0 master secret, key block and Finished data by passing TlsPrf a secret, an
 * ASCII label and a seed. The master secret and the key block both seed the PRF with the two
 * 32-byte randoms joined by RandomPair, but in opposite orders. Finished first builds the 36-byte
 * MD5 || SHA-1 handshake digest through CertificateVerifyDigest, then runs the PRF over that
 * digest.
 */
#include "net/tls/Tls10KeySchedule.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"
#include "net/tls/TlsPrf.h"

namespace {

// first || second, the 64-byte seed of both derivations.
struct RandomPair {
    RandomPair(const unsigned char* first, const unsigned char* second) {
        std::memcpy(bytes, first, tls::kRandomSize);
        std::memcpy(bytes + tls::kRandomSize, second, tls::kRandomSize);
    }
    unsigned char bytes[2 * tls::kRandomSize];
};

}  // namespace

void Tls10KeySchedule::MasterSecret(const unsigned char preMaster[tls::kPreMasterSecretSize],
                                    const unsigned char clientRandom[tls::kRandomSize],
                                    const unsigned char serverRandom[tls::kRandomSize],
                                    unsigned char master[tls::kMasterSecretSize]) const {
    // The client random comes first here, while KeyBlock puts the server random first; swapping
    // either order would derive secrets the server does not share.
    const RandomPair seed(clientRandom, serverRandom);
    TlsPrf(preMaster, tls::kPreMasterSecretSize, "master secret", seed.bytes, sizeof seed.bytes,
           master, tls::kMasterSecretSize);
}

void Tls10KeySchedule::KeyBlock(const unsigned char master[tls::kMasterSecretSize],
                                const unsigned char clientRandom[tls::kRandomSize],
                                const unsigned char serverRandom[tls::kRandomSize],
                                unsigned char* out, size_t length) const {
    const RandomPair seed(serverRandom, clientRandom);
    TlsPrf(master, tls::kMasterSecretSize, "key expansion", seed.bytes, sizeof seed.bytes, out,
           length);
}

void Tls10KeySchedule::Finished(const unsigned char master[tls::kMasterSecretSize], bool client,
                                const Md5& handshakeMd5, const Sha1& handshakeSha1,
                                unsigned char* out) const {
    unsigned char digests[36];
    CertificateVerifyDigest(master, handshakeMd5, handshakeSha1, digests);
    // Only the label differs between the client's own Finished and the one expected from the
    // server; the digests are wiped once the PRF has consumed them.
    TlsPrf(master, tls::kMasterSecretSize, client ? "client finished" : "server finished", digests,
           sizeof digests, out, FinishedSize());
    SecureWipeObject(digests);
}

void Tls10KeySchedule::CertificateVerifyDigest(
    const unsigned char /*master*/[tls::kMasterSecretSize], const Md5& handshakeMd5,
    const Sha1& handshakeSha1, unsigned char out[36]) const {
    // Final runs on local copies because the hash states arrive as const references. MD5's 16
    // bytes fill out[0..15] and SHA-1's 20 bytes fill out[16..35].
    Md5 md5(handshakeMd5);
    md5.Final(out);
    Sha1 sha(handshakeSha1);
    sha.Final(out + Md5::kDigestSize);
}
