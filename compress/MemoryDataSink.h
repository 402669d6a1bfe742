#pragma once
// MemoryDataSink: a DataSink that appends to a caller's DataBuffer (not owned). It always
// offers 999999999 bytes of capacity; a write fails when the buffer cannot grow (memory
// exhausted, or more than 4 GB in all), which the buffer answers by emptying itself.
// The buffer's spare capacity is offered as room in place (never more: the buffer is not grown
// for it, so that growth follows the buffer's own rules for appends), and never beyond the limit.
//
// With a limit other than 0 the buffer never holds more than that many bytes: a write that would
// take it beyond is refused whole (the write fails) and LimitReached() tells so. A decoder that
// expands a small input a thousandfold stops there instead of taking all memory.

#include "compress/DataSink.h"

class DataBuffer;

class MemoryDataSink : public DataSink {
public:
    explicit MemoryDataSink(DataBuffer& out, uint64_t limit = 0) : out_(out), limit_(limit) {}

    uint64_t Capacity() const override { return 999999999; }
    bool LimitReached() const { return limitReached_; }

protected:
    uint32_t Put(const void* bytes, uint32_t count) override;
    unsigned char* FreeRoom(uint32_t count) override;
    void Keep(uint32_t count) override;

private:
    // Whether `count` more bytes keep the buffer within the limit.
    bool WithinLimit(uint32_t count) const;

    DataBuffer& out_;
    uint64_t limit_;
    bool limitReached_ = false;
};
