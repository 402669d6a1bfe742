#pragma once
// Sha1: the SHA-1 message digest (FIPS 180-4), fed in pieces of any size.
//
// State: five 32-bit chaining words, the message length in bits and a 64-byte buffer for an
// incomplete block. CopyFrom takes over another object's whole running state (the TLS handshake
// takes Finished digests that way while its running hash goes on). The state is wiped when the
// object is destroyed and after Final.
//
// Two compression paths give the same bytes: the processor's SHA instructions where it has them
// (chosen by Init from CpuFeatures::Active()), else portable code.

#include <cstddef>
#include <cstdint>

class Sha1 {
public:
    static constexpr size_t kDigestSize = 20;
    static constexpr size_t kBlockSize = 64;

    Sha1() { Init(); }
    ~Sha1();
    Sha1(const Sha1& other) { CopyFrom(other); }
    Sha1& operator=(const Sha1& other) {
        CopyFrom(other);
        return *this;
    }

    // Starts a new message (and picks the compression path).
    void Init();
    // Adds `count` bytes to the message.
    void Update(const void* bytes, size_t count);
    // Writes the 20-byte digest of the message and starts a new one (as Init).
    void Final(unsigned char digest[kDigestSize]);
    // Takes over `other`'s running state and path; `other` is not changed.
    void CopyFrom(const Sha1& other);

    // The digest of one whole message.
    static void Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]);

    // Compresses `blocks` whole 64-byte blocks into `state` (the path's block function).
    using BlockFunction = void (*)(uint32_t state[5], const unsigned char* data, size_t blocks);

private:
    uint32_t state_[5];
    uint64_t bitCount_;
    unsigned char buffer_[kBlockSize];
    size_t buffered_;
    BlockFunction compress_;
};

// The two block functions (Sha1Portable.cpp, Sha1ShaNi.cpp). The SHA-instruction one may only be
// called when CpuFeatures says the processor has them.
void Sha1CompressPortable(uint32_t state[5], const unsigned char* data, size_t blocks);
void Sha1CompressShaNi(uint32_t state[5], const unsigned char* data, size_t blocks);
