#pragma once
// The single steps of the direct conversions between UTF-8 and UTF-16LE (UnicodeForms.cpp and
// its SIMD form, UnicodeFormsSimd.cpp): one unit or one sequence at a time, written straight
// into a chunk of output, for everything the block-wise roads do not take (surrogates, broken
// or cut sequences, four-byte characters, the last bytes of the input).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "encoding/UnicodeForms.h"

namespace unicodeforms::steps {

// The loops fill their output chunk themselves, in steps that never need more than this many
// bytes beyond the point where they last checked for room.
constexpr size_t kStepRoom = 32;

inline uint8_t* PutUnit(uint8_t* out, uint32_t unit) {
    out[0] = static_cast<uint8_t>(unit);
    out[1] = static_cast<uint8_t>(unit >> 8);
    return out + 2;
}

// Writes 4 bytes (the fourth is overwritten by what follows) in one store where it can.
inline uint8_t* PutThreeBytes(uint8_t* out, uint32_t unit) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t bytes =
            (0xE0 | unit >> 12) | (0x80 | (unit >> 6 & 0x3F)) << 8 | (0x80 | (unit & 0x3F)) << 16;
        std::memcpy(out, &bytes, 4);
    } else {
        out[0] = static_cast<uint8_t>(0xE0 | unit >> 12);
        out[1] = static_cast<uint8_t>(0x80 | (unit >> 6 & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    }
    return out + 3;
}

// A unit that UTF-8 writes in three bytes by itself: U+0800 to U+FFFF but not a surrogate.
inline bool IsThreeByteUnit(uint32_t unit) {
    return unit - 0x800 < 0xD800 - 0x800 || (unit >= 0xE000 && unit <= 0xFFFF);
}

inline bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The UTF-16LE unit at index i.
inline uint32_t UnitAt(const uint8_t* bytes, size_t i) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t unit;
        std::memcpy(&unit, bytes + 2 * i, 2);
        return unit;
    } else {
        return bytes[2 * i] | bytes[2 * i + 1] << 8;
    }
}

// One UTF-8 sequence at bytes[i] (i < length) to units, by the rules of DecodeUtf8.
inline uint8_t* PutUtf8Sequence(const uint8_t* bytes, size_t length, size_t& i, uint8_t* write,
                                bool& ok) {
    uint32_t codePoint = 0;
    const unsigned used = ReadUtf8(bytes + i, length - i, codePoint, true);
    if (used == 0) {
        ok = false;
        ++i;
    } else if (codePoint > 0xFFFF) {
        write = PutUnit(write, 0xD7C0 + (codePoint >> 10));
        write = PutUnit(write, 0xDC00 | (codePoint & 0x3FF));
        i += used;
    } else {
        write = PutUnit(write, codePoint);
        i += used;
    }
    return write;
}

// The UTF-16LE unit at index i (i < units) to UTF-8 by the rules of Utf8Sink: 0 is dropped, a
// high surrogate followed by a low one makes one four-byte sequence (i then moves past both),
// a lone surrogate is written as three bytes of its own. At most 4 bytes.
inline uint8_t* PutUtf16Unit(const uint8_t* bytes, size_t units, size_t& i, uint8_t* write) {
    const uint32_t unit = UnitAt(bytes, i++);
    if (unit < 0x80) {
        *write = static_cast<uint8_t>(unit);
        return write + (unit != 0);
    }
    if (unit < 0x800) {
        write[0] = static_cast<uint8_t>(0xC0 | unit >> 6);
        write[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        return write + 2;
    }
    if (IsHighSurrogate(unit) && i < units && IsLowSurrogate(UnitAt(bytes, i))) {
        const uint32_t codePoint =
            0x10000 + ((unit - 0xD800u) << 10) + (UnitAt(bytes, i++) - 0xDC00u);
        write[0] = static_cast<uint8_t>(0xF0 | codePoint >> 18);
        write[1] = static_cast<uint8_t>(0x80 | (codePoint >> 12 & 0x3F));
        write[2] = static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F));
        write[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        return write + 4;
    }
    return PutThreeBytes(write, unit);  // the BMP, and a lone surrogate, as three bytes
}

}  // namespace unicodeforms::steps
