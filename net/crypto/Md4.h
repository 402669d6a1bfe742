#pragma once
// Md4: the MD4 message digest (RFC 1320), fed in pieces of any size.
//
// NTLM derives its password key from MD4: the NT hash is the MD4 of the UTF-16LE password, and
// every NTLM response is keyed by it. That is the only use MD4 has here; it is broken as a hash
// and must not be used for anything new.
//
// State: four 32-bit chaining words, the message length in bits (64 bits, wrapping as the RFC
// says) and a 64-byte buffer for an incomplete block. The state is wiped after Final and when
// the object is destroyed, since what it digests is a password.

#include <cstddef>
#include <cstdint>

class Md4 {
public:
    static constexpr size_t kDigestSize = 16;
    static constexpr size_t kBlockSize = 64;

    Md4() { Init(); }
    ~Md4();
    Md4(const Md4&) = delete;
    Md4& operator=(const Md4&) = delete;

    // Starts a new message.
    void Init();
    // Adds `count` bytes to the message.
    void Update(const void* bytes, size_t count);
    // Writes the 16-byte digest of the message and starts a new one (as Init).
    void Final(unsigned char digest[kDigestSize]);

    // The digest of one whole message.
    static void Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]);

private:
    uint32_t state_[4];
    uint64_t bitCount_;
    unsigned char buffer_[kBlockSize];
    size_t buffered_;
};
