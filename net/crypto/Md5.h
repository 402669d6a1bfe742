#pragma once
// Md5: the MD5 message digest (RFC 1321), fed in pieces of any size.
//
// State: four 32-bit chaining words, the message length in bits (64 bits, wrapping as the RFC
// says) and a 64-byte buffer for an incomplete block. CopyFrom takes over another object's whole
// running state, so a digest of the data so far can be taken while the original goes on (the
// TLS handshake hashes work that way). The state is wiped when the object is destroyed and after
// Final, since it may have digested secrets (HMAC keys, master secrets).
//
// MD5 is broken for collision resistance; the library uses it only inside HMAC, the TLS 1.0
// pseudo-random function, SSL 3.0 constructions and HTTP Digest authentication.

#include <cstddef>
#include <cstdint>

class Md5 {
public:
    static constexpr size_t kDigestSize = 16;
    static constexpr size_t kBlockSize = 64;

    Md5() { Init(); }
    ~Md5();
    Md5(const Md5& other) { CopyFrom(other); }
    Md5& operator=(const Md5& other) {
        CopyFrom(other);
        return *this;
    }

    // Starts a new message.
    void Init();
    // Adds `count` bytes to the message.
    void Update(const void* bytes, size_t count);
    // Writes the 16-byte digest of the message and starts a new one (as Init).
    void Final(unsigned char digest[kDigestSize]);
    // Takes over `other`'s running state; `other` is not changed.
    void CopyFrom(const Md5& other);

    // The digest of one whole message.
    static void Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]);

private:
    uint32_t state_[4];
    uint64_t bitCount_;
    unsigned char buffer_[kBlockSize];
    size_t buffered_;
};
