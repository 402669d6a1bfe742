/*
 * Sha256's streaming steps, the same shape as Sha1's: Update adds to a 64-bit bit counter and
 * passes the bytes through buffer_ to the compression path chosen in Init. Final pads with that
 * counter as an 8-byte big-endian field, emits the eight chaining words big-endian, wipes the
 * buffer and reinitialises. CopyFrom clones the full state and path.
 */
#include "net/crypto/Sha256.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/CpuFeatures.h"
#include "net/crypto/HashBlockBuffer.h"

Sha256::~Sha256() {
    SecureWipeObject(state_);
    SecureWipeObject(buffer_);
}

void Sha256::Init() {
    static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(state_, kInitial, sizeof(state_));
    bitCount_ = 0;
    buffered_ = 0;
    // The path is chosen again at every Init, including the one inside Final, so it follows
    // CpuFeatures::Active() at that call.
    compress_ = CpuFeatures::Active().shaNi ? Sha256CompressShaNi : Sha256CompressPortable;
}

void Sha256::Update(const void* bytes, size_t count) {
    bitCount_ += static_cast<uint64_t>(count) << 3;
    AbsorbIntoBlocks(
        buffer_, buffered_, bytes, count,
        [this](const unsigned char* blocks, size_t n) { compress_(state_, blocks, n); });
}

void Sha256::Final(unsigned char digest[kDigestSize]) {
    CompressFinalPadding<8>(
        buffer_, buffered_,
        [this](unsigned char* field) { cryptobytes::StoreBe64(field, bitCount_); },
        [this](const unsigned char* blocks, size_t n) { compress_(state_, blocks, n); });
    for (int i = 0; i < 8; ++i) {
        cryptobytes::StoreBe32(digest + 4 * i, state_[i]);
    }
    SecureWipeObject(buffer_);
    Init();
}

void Sha256::CopyFrom(const Sha256& other) {
    // Self-assignment returns early, which keeps memcpy off an identical source and target.
    if (this == &other) {
        return;
    }
    std::memcpy(state_, other.state_, sizeof(state_));
    bitCount_ = other.bitCount_;
    std::memcpy(buffer_, other.buffer_, sizeof(buffer_));
    buffered_ = other.buffered_;
    compress_ = other.compress_;
}

void Sha256::Digest(const void* bytes, size_t count, unsigned char digest[kDigestSize]) {
    Sha256 sha;
    sha.Update(bytes, count);
    sha.Final(digest);
}
