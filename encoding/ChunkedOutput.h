#pragma once
// ChunkedOutput: gathers converted bytes in a 2 KB chunk and appends the chunk to the result
// buffer whenever it fills and at the end, so that the result grows in few steps. Long runs of
// bytes that pass through unchanged go to the result directly. Ok() turns false once an append
// has failed (memory exhausted; the buffer's own rule then empties it).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/DataBuffer.h"
#include "encoding/AsciiRuns.h"

class ChunkedOutput {
public:
    explicit ChunkedOutput(DataBuffer& out) : out_(out) {}
    ~ChunkedOutput() { Flush(); }
    ChunkedOutput(const ChunkedOutput&) = delete;
    ChunkedOutput& operator=(const ChunkedOutput&) = delete;

    static constexpr size_t kChunkSize = 2048;

    // Room for `count` bytes (at most kChunkSize) at the returned position; Advance(n) keeps
    // the first n of them.
    uint8_t* Room(size_t count) {
        if (used_ + count > sizeof chunk_) {
            Flush();
        }
        return chunk_ + used_;
    }
    void Advance(size_t count) { used_ += count; }
    void Put(uint8_t byte) {
        *Room(1) = byte;
        ++used_;
    }
    // Any number of bytes as they are.
    void PutBytes(const uint8_t* bytes, size_t count) {
        if (count >= kChunkSize / 4) {
            Flush();
            ok_ &= out_.Append(bytes, static_cast<uint32_t>(count));
            return;
        }
        std::memcpy(Room(count), bytes, count);
        used_ += count;
    }
    // Any number of bytes, each as a UTF-16LE code unit of the same value.
    void PutWidened(const uint8_t* bytes, size_t count) {
        while (count) {
            const size_t piece = count < kChunkSize / 2 ? count : kChunkSize / 2;
            asciiruns::Widen(bytes, piece, Room(2 * piece));
            used_ += 2 * piece;
            bytes += piece;
            count -= piece;
        }
    }

    bool Flush() {
        if (used_) {
            ok_ &= out_.Append(chunk_, static_cast<uint32_t>(used_));
            used_ = 0;
        }
        return ok_;
    }
    bool Ok() const { return ok_; }

private:
    DataBuffer& out_;
    uint8_t chunk_[kChunkSize];
    size_t used_ = 0;
    bool ok_ = true;
};
