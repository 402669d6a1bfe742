/*
 * Converts between ISO-2022-KR and code page 949 with a two-state machine. The doubleByte flag
 * records whether SO has switched to two-byte text, and each pair moves between the 7-bit and
 * 8-bit ranges by adding or subtracting 0x80. Output goes through a ChunkedOutput whose Flush runs
 * before ok is checked, so all converted bytes are written even when the result is false.
 */
#include "encoding/Korean.h"

#include "core/DataBuffer.h"
#include "encoding/ChunkedOutput.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kShiftOut = 0x0E;
constexpr uint8_t kShiftIn = 0x0F;
constexpr uint8_t kDesignation[4] = {kEsc, '$', ')', 'C'};

// The caller has already seen the ESC at p[0], so only the next three bytes are compared, and at
// least four bytes must remain.
bool IsDesignationAt(const uint8_t* p, size_t left) {
    return left >= 4 && p[1] == kDesignation[1] && p[2] == kDesignation[2] &&
           p[3] == kDesignation[3];
}

}  // namespace

bool Korean::Iso2022KrTo949(const uint8_t* p, size_t n, DataBuffer& out) const {
    ChunkedOutput sink(out);
    bool doubleByte = false;
    bool ok = true;
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b == kEsc) {
            // A designation restarts single-byte mode. An ESC that starts anything else is dropped
            // alone, and the bytes after it are read as text.
            if (IsDesignationAt(p + i, n - i)) {
                doubleByte = false;
                i += 4;
            } else {
                ok = false;
                ++i;
            }
        } else if (b == kShiftOut || b == kShiftIn) {
            doubleByte = b == kShiftOut;
            ++i;
        } else if (!doubleByte) {
            sink.Put(b);
            ++i;
        } else if (i + 1 >= n) {
            ok = false;  // a lone final byte
            ++i;
        } else {  // a pair, whatever its second byte is
            uint8_t* room = sink.Room(2);
            // For example, 0x30 0x21 becomes 0xB0 0xA1.
            room[0] = static_cast<uint8_t>(b + 0x80);
            room[1] = static_cast<uint8_t>(p[i + 1] + 0x80);
            sink.Advance(2);
            i += 2;
        }
    }
    return sink.Flush() && ok;
}

bool Korean::Cp949ToIso2022Kr(const uint8_t* p, size_t n, DataBuffer& out) const {
    ChunkedOutput sink(out);
    // The designation is written first, even for empty input.
    for (uint8_t b : kDesignation) {
        sink.Put(b);
    }
    bool doubleByte = false;
    bool ok = true;
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b >= 0x80) {
            if (i + 1 >= n) {
                ok = false;  // a lead byte without its second byte ends the input
                break;
            }
            if (!doubleByte) {
                sink.Put(kShiftOut);
                doubleByte = true;
            }
            uint8_t* room = sink.Room(2);
            // For example, 0xB0 0xA1 becomes SO 0x30 0x21 when not already in double-byte mode.
            room[0] = static_cast<uint8_t>(b - 0x80);
            room[1] = static_cast<uint8_t>(p[i + 1] - 0x80);
            sink.Advance(2);
            i += 2;
            continue;
        }
        // A byte below 0x80 ends double-byte mode with SI before it is copied.
        if (doubleByte) {
            sink.Put(kShiftIn);
            doubleByte = false;
        }
        sink.Put(b);
        ++i;
    }
    return sink.Flush() && ok;
}
