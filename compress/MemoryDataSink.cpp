#include "compress/MemoryDataSink.h"

#include "core/DataBuffer.h"

bool MemoryDataSink::WithinLimit(uint32_t count) const {
    return limit_ == 0 || out_.GetSize() + uint64_t{count} <= limit_;
}

uint32_t MemoryDataSink::Put(const void* bytes, uint32_t count) {
    if (!WithinLimit(count)) {
        limitReached_ = true;
        return 0;
    }
    return out_.Append(bytes, count) ? count : 0;
}

// Room beyond the limit is not offered: a decoder then hands its bytes to Put, which refuses
// them there and tells why. (Offering it would let output kept in place pass the limit.)
unsigned char* MemoryDataSink::FreeRoom(uint32_t count) {
    const uint32_t size = out_.GetSize();
    if (out_.IsBorrowed() || out_.GetCapacity() - size < count || !WithinLimit(count)) {
        return nullptr;  // borrowed bytes are not ours to write after
    }
    return out_.GetMutableData() + size;
}

void MemoryDataSink::Keep(uint32_t count) {
    out_.SetSize(out_.GetSize() + count);
}
