#include "compress/MemoryDataSink.h"

#include "core/DataBuffer.h"

uint32_t MemoryDataSink::Put(const void* bytes, uint32_t count) {
    if (limit_ != 0 && out_.GetSize() + uint64_t{count} > limit_) {
        limitReached_ = true;
        return 0;
    }
    return out_.Append(bytes, count) ? count : 0;
}

unsigned char* MemoryDataSink::FreeRoom(uint32_t count) {
    const uint32_t size = out_.GetSize();
    if (out_.IsBorrowed() || out_.GetCapacity() - size < count) {
        return nullptr;  // borrowed bytes are not ours to write after
    }
    return out_.GetMutableData() + size;
}

void MemoryDataSink::Keep(uint32_t count) {
    out_.SetSize(out_.GetSize() + count);
}
