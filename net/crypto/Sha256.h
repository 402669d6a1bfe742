#pragma once
// Sha256: the SHA-256 message digest (FIPS 180-4), fed in pieces of any size.
//
// Same interface as Sha1: Init, Update, Final (32 bytes, then a new message starts), CopyFrom
// (takes over another object's running state, so a digest of the data so far can be taken while
// the source goes on), and Digest for one whole message. State: eight 32-bit chaining words, the
// message length in bits and a 64-byte buffer; wiped when the object is destroyed and by Final.
//
// Two compression paths give the same bytes: the processor's SHA instructions where it has them
// (chosen by Init from CpuFeatures::Active()), else portable code. Neither branches on data.

#include <cstddef>
#include <cstdint>

class Sha256 {
public:
    static constexpr size_t kDigestSize = 32;
    static constexpr size_t kBlockSize = 64;

    Sha256() { Init(); }
    ~Sha256();
    Sha256(const Sha256& other) { CopyFrom(other); }
    Sha256& operator=(const Sha256& other) {
        CopyFrom(other);
        return *this;
    }

    void Init();
    void Update(const void* bytes, size_t count);
    void Final(unsigned char digest[kDigestSize]);
    void CopyFrom(const Sha256& other);

    static void Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]);

    // Compresses `blocks` whole 64-byte blocks into `state`.
    using BlockFunction = void (*)(uint32_t state[8], const unsigned char* data, size_t blocks);

private:
    uint32_t state_[8];
    uint64_t bitCount_;
    unsigned char buffer_[kBlockSize];
    size_t buffered_;
    BlockFunction compress_;
};

// The block functions (Sha256Portable.cpp, Sha256ShaNi.cpp). The SHA-instruction one may only be
// called when CpuFeatures says the processor has them.
void Sha256CompressPortable(uint32_t state[8], const unsigned char* data, size_t blocks);
void Sha256CompressShaNi(uint32_t state[8], const unsigned char* data, size_t blocks);

// The 64 round constants (the first 32 bits of the fractional parts of the cube roots of the
// first 64 primes), shared by both paths.
extern const uint32_t kSha256RoundConstants[64];
