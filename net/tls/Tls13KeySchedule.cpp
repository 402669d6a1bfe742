/*
 * Holds the secrets of one TLS 1.3 connection and derives each one from the one before, using HKDF
 * over SHA-256 or SHA-384, which is chosen once at construction. SetSharedSecret must come first.
 * It fills handshake_ and both handshake traffic secrets, and DeriveApplicationSecrets then reads
 * handshake_ to make the application secrets before wiping it. The traffic secrets stay readable
 * through the accessors until ForgetHandshakeSecrets or the destructor wipes them. At a KeyUpdate,
 * NextGeneration replaces an application secret in place.
 */
#include "net/tls/Tls13KeySchedule.h"

#include "core/SecureWipe.h"
#include "net/crypto/Hkdf.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"

namespace {

// The verify data is an HMAC keyed with the HashSize()-byte Finished key over one transcript hash,
// and out receives Hash::kDigestSize bytes.
template <typename Hash>
void FinishedMac(const unsigned char* key, const unsigned char* transcriptHash,
                 unsigned char* out) {
    Hmac<Hash> mac(key, Hash::kDigestSize);
    mac.Update(transcriptHash, Hash::kDigestSize);
    mac.Final(out);
}

}  // namespace

// Any algorithm other than SHA-384 falls back to SHA-256, so hashSize_ is one of those two digest
// sizes and never exceeds kMaxHashSize.
Tls13KeySchedule::Tls13KeySchedule(HashAlgorithm hash)
    : hash_(hash == HashAlgorithm::Sha384 ? HashAlgorithm::Sha384 : HashAlgorithm::Sha256),
      hashSize_(HashDigestSize(hash_)) {}

Tls13KeySchedule::~Tls13KeySchedule() {
    SecureWipeObject(handshake_);
    SecureWipeObject(clientHandshake_);
    SecureWipeObject(serverHandshake_);
    SecureWipeObject(clientApplication_);
    SecureWipeObject(serverApplication_);
}

void Tls13KeySchedule::TranscriptHash(const void* bytes, size_t count, unsigned char* out) const {
    HashDigest(hash_, bytes, count, out);
}

bool Tls13KeySchedule::ExpandLabel(const unsigned char* secret, const char* label,
                                   const unsigned char* context, size_t contextLength,
                                   unsigned char* out, size_t outLength) const {
    if (hash_ == HashAlgorithm::Sha384) {
        return Hkdf<Sha384>::ExpandLabel(secret, hashSize_, label, context, contextLength, out,
                                         outLength);
    }
    return Hkdf<Sha256>::ExpandLabel(secret, hashSize_, label, context, contextLength, out,
                                     outLength);
}

void Tls13KeySchedule::Extract(const unsigned char* salt, const unsigned char* ikm,
                               size_t ikmLength, unsigned char* out) const {
    if (hash_ == HashAlgorithm::Sha384) {
        Hkdf<Sha384>::Extract(salt, salt ? hashSize_ : 0, ikm, ikmLength, out);
    } else {
        Hkdf<Sha256>::Extract(salt, salt ? hashSize_ : 0, ikm, ikmLength, out);
    }
}

// Derive-Secret is given the messages' hash rather than the messages, and both its context and its
// output are hashSize_ bytes long.
void Tls13KeySchedule::DeriveSecret(const unsigned char* secret, const char* label,
                                    const unsigned char* messagesHash, unsigned char* out) const {
    ExpandLabel(secret, label, messagesHash, hashSize_, out, hashSize_);
}

bool Tls13KeySchedule::SetSharedSecret(const unsigned char* shared, size_t length,
                                       const unsigned char* helloHash) {
    if (length == 0) {
        return false;
    }
    // Hashing zero bytes of zeros gives Hash(""), the context of each "derived" step. The same
    // buffer serves as the hashSize_ bytes of input key material when there is no pre-shared key.
    const unsigned char zeros[kMaxHashSize] = {};
    unsigned char emptyHash[kMaxHashSize];
    TranscriptHash(zeros, 0, emptyHash);
    unsigned char early[kMaxHashSize];
    unsigned char derived[kMaxHashSize];
    Extract(nullptr, zeros, hashSize_, early);
    DeriveSecret(early, "derived", emptyHash, derived);
    // helloHash must be the transcript hash up to the ServerHello, and both handshake traffic
    // secrets come from the same handshake secret.
    Extract(derived, shared, length, handshake_);
    DeriveSecret(handshake_, "c hs traffic", helloHash, clientHandshake_);
    DeriveSecret(handshake_, "s hs traffic", helloHash, serverHandshake_);
    // The early and derived secrets are needed only on the way to handshake_, so they are wiped
    // before returning.
    SecureWipeObject(early);
    SecureWipeObject(derived);
    return true;
}

void Tls13KeySchedule::DeriveApplicationSecrets(const unsigned char* finishedHash) {
    const unsigned char zeros[kMaxHashSize] = {};
    unsigned char emptyHash[kMaxHashSize];
    TranscriptHash(zeros, 0, emptyHash);
    unsigned char derived[kMaxHashSize];
    unsigned char master[kMaxHashSize];
    // This reads handshake_, so it must follow a successful SetSharedSecret. Because handshake_ is
    // wiped at the end, the master secret can be derived only once.
    DeriveSecret(handshake_, "derived", emptyHash, derived);
    Extract(derived, zeros, hashSize_, master);
    DeriveSecret(master, "c ap traffic", finishedHash, clientApplication_);
    DeriveSecret(master, "s ap traffic", finishedHash, serverApplication_);
    SecureWipeObject(derived);
    SecureWipeObject(master);
    SecureWipeObject(handshake_);
}

// The client still needs clientHandshake_ for its own Finished after the application secrets
// exist, so this wipe is kept apart from DeriveApplicationSecrets.
void Tls13KeySchedule::ForgetHandshakeSecrets() {
    SecureWipeObject(clientHandshake_);
    SecureWipeObject(serverHandshake_);
}

void Tls13KeySchedule::FinishedVerifyData(const unsigned char* trafficSecret,
                                          const unsigned char* transcriptHash,
                                          unsigned char* out) const {
    unsigned char key[kMaxHashSize];
    ExpandLabel(trafficSecret, "finished", nullptr, 0, key, hashSize_);
    if (hash_ == HashAlgorithm::Sha384) {
        FinishedMac<Sha384>(key, transcriptHash, out);
    } else {
        FinishedMac<Sha256>(key, transcriptHash, out);
    }
    SecureWipeObject(key);
}

bool Tls13KeySchedule::TrafficKey(const unsigned char* trafficSecret, size_t keySize,
                                  unsigned char* key, unsigned char iv[kIvSize]) const {
    return ExpandLabel(trafficSecret, "key", nullptr, 0, key, keySize) &&
           ExpandLabel(trafficSecret, "iv", nullptr, 0, iv, kIvSize);
}

// The next secret is expanded into a separate buffer and then copied over the current one, so the
// old generation is gone once this returns. The buffer is wiped afterwards.
void Tls13KeySchedule::NextGeneration(unsigned char* secret) const {
    unsigned char next[kMaxHashSize];
    ExpandLabel(secret, "traffic upd", nullptr, 0, next, hashSize_);
    for (size_t i = 0; i < hashSize_; ++i) {
        secret[i] = next[i];
    }
    SecureWipeObject(next);
}
