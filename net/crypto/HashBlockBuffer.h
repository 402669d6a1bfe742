#pragma once
// How the block hashes (MD4, MD5, SHA-1, SHA-256, SHA-384/512) take message bytes: an update
// first tops up the partial block kept from earlier updates, whole blocks then go to the
// compression function straight from the caller's memory, and what is left waits in the
// buffer for the next update or the final padding, which all of them share as well.
//
//   void Sha1::Update(const void* bytes, size_t count) {
//       bitCount_ += static_cast<uint64_t>(count) << 3;
//       AbsorbIntoBlocks(buffer_, buffered_, bytes, count,
//                        [this](const unsigned char* blocks, size_t n) { ... });
//   }

#include <cstddef>
#include <cstring>

#include "core/SecureWipe.h"

// Adds `count` bytes (a null pointer is fine when `count` is 0) to the partial block in
// `buffer` (`buffered` bytes of it in use); `compress(blocks, n)` takes n whole blocks.
template <size_t kBlockSize, typename Compress>
inline void AbsorbIntoBlocks(unsigned char (&buffer)[kBlockSize], size_t& buffered,
                             const void* bytes, size_t count, Compress&& compress) {
    if (count == 0) {
        return;  // also for a null pointer, which memcpy may not take
    }
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (buffered > 0) {
        const size_t take = count < kBlockSize - buffered ? count : kBlockSize - buffered;
        std::memcpy(buffer + buffered, data, take);
        buffered += take;
        data += take;
        count -= take;
        if (buffered < kBlockSize) {
            return;
        }
        compress(buffer, size_t{1});
        buffered = 0;
    }
    const size_t whole = count / kBlockSize;
    if (whole > 0) {
        compress(data, whole);
        data += whole * kBlockSize;
        count -= whole * kBlockSize;
    }
    if (count > 0) {
        std::memcpy(buffer, data, count);
        buffered = count;
    }
}

// The closing padding all of them use: the bytes still buffered, a 1 bit, zeros, and the
// message length in bits in the last `kLengthBytes` bytes of the block (written there by
// `storeLength(field)`, in the hash's own byte order), one block or two when the length no
// longer fits. The padded copy holds message bytes, so it is wiped.
template <size_t kLengthBytes, size_t kBlockSize, typename StoreLength, typename Compress>
inline void CompressFinalPadding(const unsigned char (&buffer)[kBlockSize], size_t buffered,
                                 StoreLength&& storeLength, Compress&& compress) {
    unsigned char tail[2 * kBlockSize] = {};
    std::memcpy(tail, buffer, buffered);
    tail[buffered] = 0x80;
    const size_t tailSize = buffered < kBlockSize - kLengthBytes ? kBlockSize : 2 * kBlockSize;
    storeLength(tail + tailSize - kLengthBytes);
    compress(static_cast<const unsigned char*>(tail), tailSize / kBlockSize);
    SecureWipeObject(tail);
}
