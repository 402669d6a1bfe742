#pragma once
// Sha512 and Sha384: the SHA-512 and SHA-384 message digests (FIPS 180-4), fed in pieces of any
// size. SHA-384 is SHA-512 with other initial words and the digest cut to 48 bytes, so both are
// one class template (Sha512Family) told apart by their digest size.
//
// Same interface as Sha1 and Sha256: Init, Update, Final (then a new message starts), CopyFrom,
// and Digest for one whole message. State: eight 64-bit chaining words, the message length in
// bits (128-bit counter, the high half kept for byte counts past 2^61) and a 128-byte buffer;
// wiped when the object is destroyed and by Final. One compression source, built twice: plain,
// and with BMI2's flag-free rotations where the processor has them (chosen by Init from
// CpuFeatures::Active()); neither has a data-dependent branch or memory index.

#include <cstddef>
#include <cstdint>

template <size_t DigestBytes>
class Sha512Family {
public:
    static_assert(DigestBytes == 48 || DigestBytes == 64, "SHA-384 or SHA-512");
    static constexpr size_t kDigestSize = DigestBytes;
    static constexpr size_t kBlockSize = 128;

    Sha512Family() { Init(); }
    ~Sha512Family();
    Sha512Family(const Sha512Family& other) { CopyFrom(other); }
    Sha512Family& operator=(const Sha512Family& other) {
        CopyFrom(other);
        return *this;
    }

    void Init();
    void Update(const void* bytes, size_t count);
    void Final(unsigned char digest[kDigestSize]);
    void CopyFrom(const Sha512Family& other);

    static void Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]);

private:
    uint64_t state_[8];
    uint64_t byteCountLow_;
    uint64_t byteCountHigh_;
    unsigned char buffer_[kBlockSize];
    size_t buffered_;
    void (*compress_)(uint64_t state[8], const unsigned char* data, size_t blocks);
};

using Sha384 = Sha512Family<48>;
using Sha512 = Sha512Family<64>;

extern template class Sha512Family<48>;
extern template class Sha512Family<64>;

// Compress `blocks` whole 128-byte blocks into `state`. The BMI2 one may only be called when
// CpuFeatures says the processor has BMI2.
void Sha512CompressPortable(uint64_t state[8], const unsigned char* data, size_t blocks);
void Sha512CompressBmi2(uint64_t state[8], const unsigned char* data, size_t blocks);
