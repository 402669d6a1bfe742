#include "compress/MemoryDataSink.h"

#include "core/DataBuffer.h"

uint32_t MemoryDataSink::Put(const void* bytes, uint32_t count) {
    if (limit_ != 0 && out_.GetSize() + uint64_t{count} > limit_) {
        limitReached_ = true;
        return 0;
    }
    return out_.Append(bytes, count) ? count : 0;
}
