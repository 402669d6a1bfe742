/*
 * Computes the SSL 3.0 key schedule from MD5 and SHA-1. The master secret and key block come from
 * SaltedBlock, a salted SHA-1 nested inside MD5. The Finished and CertificateVerify digests come
 * from PaddedDigest, a pad-based construction run on copies of the running MD5 and SHA-1 handshake
 * hashes. The caller's hash objects are only copied, never updated, so they can keep absorbing
 * handshake messages.
 */
#include "net/tls/Ssl3KeySchedule.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"

namespace {

constexpr size_t kMd5PadSize = 48;
constexpr size_t kSha1PadSize = 40;
constexpr size_t kMaxSaltLength = 16;  // sixteen times "P"

// MD5(secret || SHA-1(salt || secret || first || second)), the step of both derivations.
void SaltedBlock(int saltLength, const unsigned char* secret, size_t secretLength,
                 const unsigned char* first, const unsigned char* second,
                 unsigned char out[Md5::kDigestSize]) {
    unsigned char salt[kMaxSaltLength];
    // The salt repeats one letter saltLength times, the letter being saltLength - 1 places after
    // 'A': 1 gives "A", 2 gives "BB", 3 gives "CCC", and 16 gives sixteen 'P's.
    std::memset(salt, 'A' + saltLength - 1, static_cast<size_t>(saltLength));
    unsigned char inner[Sha1::kDigestSize];
    Sha1 sha;
    sha.Update(salt, static_cast<size_t>(saltLength));
    sha.Update(secret, secretLength);
    sha.Update(first, tls::kRandomSize);
    sha.Update(second, tls::kRandomSize);
    sha.Final(inner);
    Md5 md5;
    md5.Update(secret, secretLength);
    md5.Update(inner, sizeof inner);
    md5.Final(out);
    SecureWipeObject(inner);
}

// Hash(master || pad2 || Hash(handshake || sender || master || pad1)) from a copy of the running
// handshake hash; `sender` may be null.
template <typename Hash>
void PaddedDigest(const Hash& handshake, const char* sender,
                  const unsigned char master[tls::kMasterSecretSize], size_t padSize,
                  unsigned char* out) {
    unsigned char pad[kMd5PadSize];
    unsigned char inner[Hash::kDigestSize];
    Hash hash(handshake);
    if (sender) {
        hash.Update(sender, 4);
    }
    hash.Update(master, tls::kMasterSecretSize);
    // The buffer is sized for MD5's 48-byte pad; SHA-1 uses only its first 40 bytes.
    std::memset(pad, 0x36, padSize);
    hash.Update(pad, padSize);
    hash.Final(inner);
    // Init restarts the same object for the outer hash, which begins from master and the 0x5C pad
    // rather than from the handshake state.
    hash.Init();
    hash.Update(master, tls::kMasterSecretSize);
    std::memset(pad, 0x5C, padSize);
    hash.Update(pad, padSize);
    hash.Update(inner, sizeof inner);
    hash.Final(out);
    SecureWipeObject(inner);
}

void Ssl3HandshakeDigest(const unsigned char master[tls::kMasterSecretSize], const char* sender,
                         const Md5& handshakeMd5, const Sha1& handshakeSha1, unsigned char* out) {
    PaddedDigest(handshakeMd5, sender, master, kMd5PadSize, out);
    PaddedDigest(handshakeSha1, sender, master, kSha1PadSize, out + Md5::kDigestSize);
}

}  // namespace

void Ssl3KeySchedule::MasterSecret(const unsigned char preMaster[tls::kPreMasterSecretSize],
                                   const unsigned char clientRandom[tls::kRandomSize],
                                   const unsigned char serverRandom[tls::kRandomSize],
                                   unsigned char master[tls::kMasterSecretSize]) const {
    // Three 16-byte MD5 blocks, salted "A", "BB" and "CCC", are written back to back into master.
    for (int i = 1; i <= 3; ++i) {
        SaltedBlock(i, preMaster, tls::kPreMasterSecretSize, clientRandom, serverRandom,
                    master + (i - 1) * Md5::kDigestSize);
    }
}

void Ssl3KeySchedule::KeyBlock(const unsigned char master[tls::kMasterSecretSize],
                               const unsigned char clientRandom[tls::kRandomSize],
                               const unsigned char serverRandom[tls::kRandomSize],
                               unsigned char* out, size_t length) const {
    unsigned char block[Md5::kDigestSize];
    for (int i = 1; length > 0 && i <= static_cast<int>(kMaxSaltLength); ++i) {
        // The key block takes the randoms in server-then-client order, the reverse of
        // MasterSecret.
        SaltedBlock(i, master, tls::kMasterSecretSize, serverRandom, clientRandom, block);
        // The last block is cut short: for a length of 40, three steps copy 16, 16 and 8 bytes.
        const size_t take = length < sizeof block ? length : sizeof block;
        std::memcpy(out, block, take);
        out += take;
        length -= take;
    }
    // When length is 256 or less the loop has used it all up, and this writes nothing.
    std::memset(out, 0, length);  // beyond 256 bytes SSL 3.0 has no more salts
    SecureWipeObject(block);
}

void Ssl3KeySchedule::Finished(const unsigned char master[tls::kMasterSecretSize], bool client,
                               const Md5& handshakeMd5, const Sha1& handshakeSha1,
                               unsigned char* out) const {
    // The sender label is passed as four bytes with no terminator: "CLNT" for the client's
    // Finished, "SRVR" for the server's.
    Ssl3HandshakeDigest(master, client ? "CLNT" : "SRVR", handshakeMd5, handshakeSha1, out);
}

void Ssl3KeySchedule::CertificateVerifyDigest(const unsigned char master[tls::kMasterSecretSize],
                                              const Md5& handshakeMd5, const Sha1& handshakeSha1,
                                              unsigned char out[36]) const {
    // With no sender label the inner hash covers only the handshake and master, giving 16 MD5
    // bytes followed by 20 SHA-1 bytes, 36 in all.
    Ssl3HandshakeDigest(master, nullptr, handshakeMd5, handshakeSha1, out);
}
