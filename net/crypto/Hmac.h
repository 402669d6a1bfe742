#pragma once
// HMAC (RFC 2104) over MD5, SHA-1, SHA-256 (64-byte blocks), SHA-384 and SHA-512 (128-byte
// blocks).
//
// A key longer than a block is replaced by its digest, then padded with zeros to a block;
// MAC = H((key ^ 0x5C..) || H((key ^ 0x36..) || data)). Hmac<Hash> keeps the hash states after
// the two pads, so a key set once serves many messages (TLS records, the pseudo-random
// function's chains) without hashing the pads again. Pads and keyed states are wiped when
// released. Nothing branches on key or data bytes.

#include <cstddef>
#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"

template <typename Hash>
class Hmac {
public:
    static constexpr size_t kDigestSize = Hash::kDigestSize;
    static_assert(Hash::kDigestSize <= Hash::kBlockSize, "a long key's digest fills the pad");

    Hmac() = default;
    // Keys the MAC and starts a message.
    Hmac(const void* key, size_t keyLength) { SetKey(key, keyLength); }

    // Keys the MAC (any length, also 0) and starts a message.
    void SetKey(const void* key, size_t keyLength) {
        unsigned char pad[Hash::kBlockSize] = {};
        if (keyLength > Hash::kBlockSize) {
            Hash::Digest(key, keyLength, pad);
        } else if (keyLength > 0) {
            std::memcpy(pad, key, keyLength);
        }
        for (unsigned char& byte : pad) {
            byte ^= 0x36;
        }
        innerKeyed_.Init();
        innerKeyed_.Update(pad, sizeof(pad));
        for (unsigned char& byte : pad) {
            byte ^= 0x36 ^ 0x5C;
        }
        outerKeyed_.Init();
        outerKeyed_.Update(pad, sizeof(pad));
        SecureWipeObject(pad);
        inner_.CopyFrom(innerKeyed_);
    }

    // Adds message bytes.
    void Update(const void* bytes, size_t count) { inner_.Update(bytes, count); }

    // Writes the MAC of the message and starts the next message under the same key.
    void Final(unsigned char mac[kDigestSize]) {
        unsigned char innerDigest[kDigestSize];
        inner_.Final(innerDigest);
        Hash outer(outerKeyed_);
        outer.Update(innerDigest, sizeof(innerDigest));
        outer.Final(mac);
        SecureWipeObject(innerDigest);
        inner_.CopyFrom(innerKeyed_);
    }

    // Drops the message so far and starts again under the same key.
    void Restart() { inner_.CopyFrom(innerKeyed_); }

private:
    Hash innerKeyed_;  // after the inner pad
    Hash outerKeyed_;  // after the outer pad
    Hash inner_;       // the running message
};

// The MAC of one message: 16 bytes for MD5, 20 for SHA-1.
void HmacMd5(const void* key, size_t keyLength, const void* data, size_t length,
             unsigned char mac[Md5::kDigestSize]);
void HmacSha1(const void* key, size_t keyLength, const void* data, size_t length,
              unsigned char mac[Sha1::kDigestSize]);
