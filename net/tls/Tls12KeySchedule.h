#pragma once
// Tls12KeySchedule: the keys of a TLS 1.2 handshake, beside the TLS 1.0 and SSL 3.0 schedules.
// The suite names the hash of the pseudo-random function (SHA-256, or SHA-384 for the suites
// that end in _SHA384); the same hash makes the transcript digests.
//
//   master secret  PRF(pre-master, "extended master secret", Hash(handshake up to and with the
//                  ClientKeyExchange)) when both sides sent extended_master_secret, else
//                  PRF(pre-master, "master secret", client random || server random); 48 bytes
//   key block      PRF(master, "key expansion", server random || client random), cut into
//                  client key, server key, client IV, server IV (AEAD suites: no MAC keys)
//   Finished       PRF(master, "client finished" / "server finished", Hash(handshake)); 12
//
//   Tls12KeySchedule keys(HashAlgorithm::Sha256);
//   keys.SetMasterSecret(preMaster, 32, sessionHash, true, clientRandom, serverRandom);
//   keys.KeyBlock(clientRandom, serverRandom, block, 2 * 16 + 2 * 4);
//   keys.Finished(true, transcriptHash, verifyData);
// The master secret is wiped when the schedule goes.

#include <cstddef>
#include <cstdint>

#include "net/crypto/HashAlgorithm.h"

class Tls12KeySchedule {
public:
    static constexpr size_t kMasterSecretSize = 48;
    static constexpr size_t kFinishedSize = 12;

    explicit Tls12KeySchedule(HashAlgorithm hash) : hash_(hash) {}
    ~Tls12KeySchedule();
    Tls12KeySchedule(const Tls12KeySchedule&) = delete;
    Tls12KeySchedule& operator=(const Tls12KeySchedule&) = delete;

    HashAlgorithm Hash() const { return hash_; }
    size_t HashSize() const { return HashDigestSize(hash_); }

    // `sessionHash` (HashSize() bytes) is used with the extended master secret only.
    void SetMasterSecret(const unsigned char* preMaster, size_t preMasterLength,
                         const unsigned char* sessionHash, bool extended,
                         const unsigned char clientRandom[32],
                         const unsigned char serverRandom[32]);
    void KeyBlock(const unsigned char clientRandom[32], const unsigned char serverRandom[32],
                  unsigned char* out, size_t length) const;
    // `transcriptHash` is HashSize() bytes.
    void Finished(bool client, const unsigned char* transcriptHash,
                  unsigned char out[kFinishedSize]) const;
    const unsigned char* MasterSecret() const { return master_; }

private:
    void Prf(const unsigned char* secret, size_t secretLength, const char* label,
             const unsigned char* seed, size_t seedLength, unsigned char* out, size_t length) const;

    HashAlgorithm hash_;
    unsigned char master_[kMasterSecretSize] = {};
};
