/*
 * Sha1's streaming steps: Update counts the length in bits and passes the bytes, with buffer_ and
 * buffered_, to the compression path picked by Init. Final pads with the 8-byte big-endian bit
 * count, writes the five chaining words big-endian and resets the object. CopyFrom clones the
 * running state and the path.
 */
#include "net/crypto/Sha1.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/CpuFeatures.h"
#include "net/crypto/HashBlockBuffer.h"

Sha1::~Sha1() {
    SecureWipeObject(state_);
    SecureWipeObject(buffer_);
}

void Sha1::Init() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    state_[4] = 0xc3d2e1f0;
    bitCount_ = 0;
    buffered_ = 0;
    compress_ = CpuFeatures::Active().shaNi ? Sha1CompressShaNi : Sha1CompressPortable;
}

void Sha1::Update(const void* bytes, size_t count) {
    // The counter keeps the length in bits modulo 2^64, the width of the length field Final
    // writes.
    bitCount_ += static_cast<uint64_t>(count) << 3;
    AbsorbIntoBlocks(
        buffer_, buffered_, bytes, count,
        [this](const unsigned char* blocks, size_t n) { compress_(state_, blocks, n); });
}

void Sha1::Final(unsigned char digest[kDigestSize]) {
    CompressFinalPadding<8>(
        buffer_, buffered_,
        [this](unsigned char* field) { cryptobytes::StoreBe64(field, bitCount_); },
        [this](const unsigned char* blocks, size_t n) { compress_(state_, blocks, n); });
    for (int i = 0; i < 5; ++i) {
        cryptobytes::StoreBe32(digest + 4 * i, state_[i]);
    }
    // The padded tail is wiped, then Init starts a new message so the object can be reused at
    // once.
    SecureWipeObject(buffer_);
    Init();
}

void Sha1::CopyFrom(const Sha1& other) {
    if (this == &other) {
        return;
    }
    std::memcpy(state_, other.state_, sizeof(state_));
    bitCount_ = other.bitCount_;
    std::memcpy(buffer_, other.buffer_, sizeof(buffer_));
    buffered_ = other.buffered_;
    compress_ = other.compress_;
}

void Sha1::Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]) {
    Sha1 sha1;
    sha1.Update(bytes, count);
    sha1.Final(digest);
}
