#pragma once
// Tls13KeySchedule: the secrets of one TLS 1.3 connection without a pre-shared key, over the
// hash of its suite (SHA-256 or SHA-384). Every step is HKDF (Extract, and Expand-Label with the
// "tls13 " prefix):
//
//   early      = Extract(0, 0...)                      (no PSK: a string of zeros)
//   handshake  = Extract(Derive(early, "derived", ""), the (EC)DHE shared secret)
//     client/server handshake traffic = Derive(handshake, "c hs traffic"/"s hs traffic",
//                                              ClientHello..ServerHello)
//   master     = Extract(Derive(handshake, "derived", ""), 0...)
//     client/server application traffic = Derive(master, "c ap traffic"/"s ap traffic",
//                                                ClientHello..server Finished)
// where Derive(secret, label, messages) = Expand-Label(secret, label, Hash(messages), hash size).
// From a traffic secret come the record key and IV ("key", "iv"), the Finished key
// ("finished"; verify data = HMAC(finished key, transcript hash)) and, at a KeyUpdate, the next
// traffic secret ("traffic upd").
//
//   Tls13KeySchedule keys(HashAlgorithm::Sha256);
//   keys.SetSharedSecret(ecdhe, 32, helloHash);          // handshake traffic secrets
//   keys.FinishedVerifyData(keys.ServerHandshakeSecret(), transcriptHash, expected);
//   keys.DeriveApplicationSecrets(finishedHash);          // application traffic secrets
//   keys.TrafficKey(keys.ClientApplicationSecret(), 16, key, iv);
//
// Every secret lives in this object and is wiped when it goes; callers wipe what they copy out.

#include <cstddef>

#include "net/crypto/HashAlgorithm.h"

class Tls13KeySchedule {
public:
    static constexpr size_t kMaxHashSize = 48;
    static constexpr size_t kIvSize = 12;

    explicit Tls13KeySchedule(HashAlgorithm hash);
    ~Tls13KeySchedule();
    Tls13KeySchedule(const Tls13KeySchedule&) = delete;
    Tls13KeySchedule& operator=(const Tls13KeySchedule&) = delete;

    HashAlgorithm Hash() const { return hash_; }
    size_t HashSize() const { return hashSize_; }
    // The hash of `count` transcript bytes (HashSize() bytes to `out`).
    void TranscriptHash(const void* bytes, size_t count, unsigned char* out) const;

    // The handshake secret from the shared secret, then both handshake traffic secrets from the
    // hash of ClientHello..ServerHello. False for an empty shared secret.
    bool SetSharedSecret(const unsigned char* shared, size_t length,
                         const unsigned char* helloHash);
    // The master secret and both application traffic secrets from the hash of
    // ClientHello..server Finished; the handshake secret is wiped.
    void DeriveApplicationSecrets(const unsigned char* finishedHash);

    const unsigned char* ClientHandshakeSecret() const { return clientHandshake_; }
    const unsigned char* ServerHandshakeSecret() const { return serverHandshake_; }
    const unsigned char* ClientApplicationSecret() const { return clientApplication_; }
    const unsigned char* ServerApplicationSecret() const { return serverApplication_; }

    // The verify data of a Finished sent under `trafficSecret` (HashSize() bytes).
    void FinishedVerifyData(const unsigned char* trafficSecret, const unsigned char* transcriptHash,
                            unsigned char* out) const;
    // The record key (keySize bytes) and IV of a traffic secret.
    bool TrafficKey(const unsigned char* trafficSecret, size_t keySize, unsigned char* key,
                    unsigned char iv[kIvSize]) const;
    // Wipes both handshake traffic secrets (once both Finished messages are done).
    void ForgetHandshakeSecrets();
    // The client's or the server's application traffic secret moves to its next generation.
    void UpdateClientApplicationSecret() { NextGeneration(clientApplication_); }
    void UpdateServerApplicationSecret() { NextGeneration(serverApplication_); }

private:
    bool ExpandLabel(const unsigned char* secret, const char* label, const unsigned char* context,
                     size_t contextLength, unsigned char* out, size_t outLength) const;
    void Extract(const unsigned char* salt, const unsigned char* ikm, size_t ikmLength,
                 unsigned char* out) const;
    // Derive-Secret(secret, label, messages) with the messages' hash given.
    void DeriveSecret(const unsigned char* secret, const char* label,
                      const unsigned char* messagesHash, unsigned char* out) const;
    void NextGeneration(unsigned char* secret) const;

    HashAlgorithm hash_;
    size_t hashSize_;
    unsigned char handshake_[kMaxHashSize] = {};
    unsigned char clientHandshake_[kMaxHashSize] = {};
    unsigned char serverHandshake_[kMaxHashSize] = {};
    unsigned char clientApplication_[kMaxHashSize] = {};
    unsigned char serverApplication_[kMaxHashSize] = {};
};
