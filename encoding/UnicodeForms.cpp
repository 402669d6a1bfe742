#include "encoding/UnicodeForms.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/DataBuffer.h"
#include "encoding/UnicodeFormsSimd.h"
#include "encoding/UnicodeSteps.h"

namespace unicodeforms {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void WriteUtf8(ChunkedOutput& out, uint32_t codePoint) {
    uint8_t* room = out.Room(4);
    if (codePoint < 0x80) {
        room[0] = static_cast<uint8_t>(codePoint);
        out.Advance(1);
    } else if (codePoint < 0x800) {
        room[0] = static_cast<uint8_t>(0xC0 | codePoint >> 6);
        room[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        out.Advance(2);
    } else if (codePoint < 0x10000) {
        room[0] = static_cast<uint8_t>(0xE0 | codePoint >> 12);
        room[1] = static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F));
        room[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        out.Advance(3);
    } else {
        room[0] = static_cast<uint8_t>(0xF0 | codePoint >> 18);
        room[1] = static_cast<uint8_t>(0x80 | (codePoint >> 12 & 0x3F));
        room[2] = static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F));
        room[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        out.Advance(4);
    }
}

}  // namespace

// A high surrogate waits for the unit after it: with a low surrogate it makes one four-byte
// sequence; anything else leaves it alone, written as three bytes.
void Utf8Sink::PutSurrogateCase(char16_t unit) {
    if (pendingHigh_) {
        const char16_t high = pendingHigh_;
        pendingHigh_ = 0;
        if (IsLowSurrogate(unit)) {
            WriteUtf8(out_, 0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u));
            return;
        }
        WriteThreeBytes(high);
        Put(unit);
    } else if (IsHighSurrogate(unit)) {
        pendingHigh_ = unit;
    } else {
        WriteThreeBytes(unit);  // a lone low surrogate
    }
}

namespace portable {

using steps::IsContinuation;
using steps::IsThreeByteUnit;
using steps::kStepRoom;
using steps::PutThreeBytes;
using steps::PutUnit;
using steps::PutUtf8Sequence;

bool Utf8ToUtf16Le(const uint8_t* bytes, size_t length, DataBuffer& out) {
    ChunkedOutput sink(out);
    bool ok = true;
    size_t i = 0;
    while (i < length) {
        uint8_t* const room = sink.Room(ChunkedOutput::kChunkSize);
        uint8_t* write = room;
        uint8_t* const full = room + ChunkedOutput::kChunkSize - kStepRoom;
        // Where 16 bytes are left, a sequence of up to 4 bytes needs no test against the end.
        while (i + 16 <= length && write <= full) {
            const uint8_t lead = bytes[i];
            if (lead < 0x80) {
                // Every byte below 0x80 is its own unit: widen 16 at a time, keep those of the
                // run, and go on while whole blocks are ASCII.
                const unsigned run = asciiruns::AsciiRun16(bytes + i);
                asciiruns::WidenBlock16(bytes + i, write);
                write += 2 * run;
                i += run;
                if (run == 16) {  // a long run: whole blocks of 16 go at once
                    while (i + 16 <= length && write <= full &&
                           asciiruns::IsAsciiBlock16(bytes + i)) {
                        asciiruns::WidenBlock16(bytes + i, write);
                        write += 32;
                        i += 16;
                    }
                }
            } else if (lead >= 0xE1 && lead <= 0xEF && IsContinuation(bytes[i + 1]) &&
                       IsContinuation(bytes[i + 2])) {
                // E1 to EF take any continuation bytes (surrogate values included).
                write = PutUnit(write, (lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 |
                                           (bytes[i + 2] & 0x3Fu));
                i += 3;
            } else if (lead >= 0xC2 && lead <= 0xDF && IsContinuation(bytes[i + 1])) {
                write = PutUnit(write, (lead & 0x1Fu) << 6 | (bytes[i + 1] & 0x3Fu));
                i += 2;
            } else {
                write = PutUtf8Sequence(bytes, length, i, write, ok);
            }
        }
        while (i < length && i + 16 > length && write <= full) {
            if (bytes[i] < 0x80) {
                write = PutUnit(write, bytes[i++]);
            } else {
                write = PutUtf8Sequence(bytes, length, i, write, ok);
            }
        }
        sink.Advance(static_cast<size_t>(write - room));
    }
    return sink.Flush() && ok;
}

bool Utf16LeToUtf8(const uint8_t* bytes, size_t length, DataBuffer& out) {
    ChunkedOutput sink(out);
    const size_t units = length / 2;
    auto unitAt = [bytes](size_t i) { return steps::UnitAt(bytes, i); };
    size_t i = 0;
    while (i < units) {
        uint8_t* const room = sink.Room(ChunkedOutput::kChunkSize);
        uint8_t* write = room;
        // No unit gives more than 3 bytes (a surrogate pair gives 4 for 2 units), so this many
        // units fit the chunk, with kStepRoom to spare for the 8-byte store of a short run.
        const size_t stop = std::min(units, i + (ChunkedOutput::kChunkSize - kStepRoom) / 3);
        while (i < stop) {
            const uint32_t unit = unitAt(i);
            if (unit < 0x80 && unit != 0 && i + 8 <= stop) {
                // Narrow 8 units at a time and keep those of the plain run.
                const unsigned run = asciiruns::NarrowPlainRun8(bytes + 2 * i, write);
                write += run;
                i += run;
                if (run == 8) {  // a long run: whole blocks of 16 go at once
                    while (i + 16 <= stop && asciiruns::NarrowIfPlain16(bytes + 2 * i, write)) {
                        write += 16;
                        i += 16;
                    }
                }
                continue;
            }
            ++i;
            if (IsThreeByteUnit(unit)) {
                write = PutThreeBytes(write, unit);
                // Text of three-byte characters (most of East Asian text) goes on in a loop of
                // its own, two units a step.
                while (i + 2 <= stop) {
                    const uint32_t first = unitAt(i);
                    const uint32_t second = unitAt(i + 1);
                    if (!IsThreeByteUnit(first) || !IsThreeByteUnit(second)) {
                        break;
                    }
                    write = PutThreeBytes(PutThreeBytes(write, first), second);
                    i += 2;
                }
            } else if (unit < 0x80) {
                *write = static_cast<uint8_t>(unit);
                write += unit != 0;  // 0 is dropped
            } else if (unit < 0x800) {
                write[0] = static_cast<uint8_t>(0xC0 | unit >> 6);
                write[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
                write += 2;
            } else if (IsHighSurrogate(unit) && i < units && IsLowSurrogate(unitAt(i))) {
                const uint32_t codePoint =
                    0x10000 + ((unit - 0xD800u) << 10) + (unitAt(i++) - 0xDC00u);
                write[0] = static_cast<uint8_t>(0xF0 | codePoint >> 18);
                write[1] = static_cast<uint8_t>(0x80 | (codePoint >> 12 & 0x3F));
                write[2] = static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F));
                write[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
                write += 4;
            } else {
                write = PutThreeBytes(write, unit);  // a lone surrogate, as three bytes
            }
        }
        sink.Advance(static_cast<size_t>(write - room));
    }
    return sink.Flush() && length % 2 == 0;
}

}  // namespace portable

bool Utf8ToUtf16Le(const uint8_t* bytes, size_t length, DataBuffer& out) {
    return simd::Available() ? simd::Utf8ToUtf16Le(bytes, length, out)
                             : portable::Utf8ToUtf16Le(bytes, length, out);
}

bool Utf16LeToUtf8(const uint8_t* bytes, size_t length, DataBuffer& out) {
    return simd::Available() ? simd::Utf16LeToUtf8(bytes, length, out)
                             : portable::Utf16LeToUtf8(bytes, length, out);
}

bool Utf32ToUtf8(const uint8_t* bytes, size_t length, bool bigEndian, DataBuffer& out) {
    ChunkedOutput sink(out);
    bool ok = length % 4 == 0;
    for (size_t i = 0; i + 4 <= length; i += 4) {
        const uint8_t* p = bytes + i;
        uint32_t value = bigEndian ? (uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3])
                                   : (uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        if (value > 0x10FFFF || IsHighSurrogate(value) || IsLowSurrogate(value)) {
            value = kReplacement;
            ok = false;
        }
        WriteUtf8(sink, value);
    }
    return sink.Flush() && ok;
}

bool Utf8ToUtf32(const uint8_t* bytes, size_t length, bool bigEndian, DataBuffer& out) {
    ChunkedOutput sink(out);
    bool ok = true;
    size_t i = 0;
    while (i < length) {
        uint32_t value = 0;
        const unsigned used = ReadUtf8(bytes + i, length - i, value, false);
        if (used == 0) {
            ok = false;
            ++i;
            continue;
        }
        i += used;
        uint8_t* room = sink.Room(4);
        for (int b = 0; b < 4; ++b) {
            room[bigEndian ? 3 - b : b] = static_cast<uint8_t>(value >> (8 * b));
        }
        sink.Advance(4);
    }
    return sink.Flush() && ok;
}

bool SwapUtf16Bytes(const uint8_t* bytes, size_t length, DataBuffer& out) {
    ChunkedOutput sink(out);
    for (size_t i = 0; i + 2 <= length; i += 2) {
        uint8_t* room = sink.Room(2);
        room[0] = bytes[i + 1];
        room[1] = bytes[i];
        sink.Advance(2);
    }
    return sink.Flush() && length % 2 == 0;
}

}  // namespace unicodeforms
