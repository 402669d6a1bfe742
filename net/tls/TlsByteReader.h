#pragma once
// TlsByteReader: a cursor over the body of a received message. Every read checks what is left
// first and fails (without moving) when the bytes are not there, so a parser written with it
// cannot read past the end of what the server sent.
//
//   TlsByteReader in(body, length);
//   uint8_t major; uint32_t listLength; const unsigned char* id;
//   if (!in.ReadU8(major) || !in.ReadU24(listLength) || !in.ReadBytes(32, id)) ... too short

#include <cstdint>

class TlsByteReader {
public:
    TlsByteReader(const unsigned char* bytes, uint32_t length) : bytes_(bytes), left_(length) {}

    uint32_t Left() const { return left_; }
    bool Empty() const { return left_ == 0; }
    const unsigned char* Here() const { return bytes_; }

    bool ReadU8(uint8_t& value) {
        if (left_ < 1) {
            return false;
        }
        value = bytes_[0];
        Skip(1);
        return true;
    }
    bool ReadU16(uint32_t& value) { return ReadBigEndian(2, value); }
    bool ReadU24(uint32_t& value) { return ReadBigEndian(3, value); }
    // Points `start` at the next `count` bytes and moves past them.
    bool ReadBytes(uint32_t count, const unsigned char*& start) {
        if (left_ < count) {
            return false;
        }
        start = bytes_;
        Skip(count);
        return true;
    }

private:
    bool ReadBigEndian(uint32_t size, uint32_t& value) {
        if (left_ < size) {
            return false;
        }
        value = 0;
        for (uint32_t i = 0; i < size; ++i) {
            value = (value << 8) | bytes_[i];
        }
        Skip(size);
        return true;
    }
    void Skip(uint32_t count) {
        bytes_ += count;
        left_ -= count;
    }

    const unsigned char* bytes_;
    uint32_t left_;
};
