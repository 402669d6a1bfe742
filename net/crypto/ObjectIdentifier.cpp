/*
 * Turns OBJECT IDENTIFIER content octets into dotted decimal text. ReadSubIdentifier pulls one
 * base-128 number at a time, OidToText splits the first number into two arcs, and AppendDecimal
 * writes each arc.
 */
#include "net/crypto/ObjectIdentifier.h"

#include <string>

#include "core/StringBuffer.h"

namespace {

using Arc = unsigned __int128;

constexpr unsigned char kMoreFollows = 0x80;

void AppendDecimal(Arc value, std::string& text) {
    // A 128-bit value has at most 39 decimal digits.
    char digits[40];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        text.push_back(digits[--count]);
    }
}

// Reads one sub-identifier at bytes[pos]; false when it is malformed or too wide.
bool ReadSubIdentifier(const unsigned char* bytes, uint32_t length, uint32_t& pos, Arc& value) {
    // A first byte of 80 would be a leading zero group.
    if (bytes[pos] == kMoreFollows) {
        return false;
    }
    value = 0;
    while (pos < length) {
        // Stops before the next 7-bit shift would push set bits out of the 128.
        if (value >> (128 - 7)) {
            return false;
        }
        const unsigned char b = bytes[pos++];
        value = (value << 7) | (b & 0x7F);
        if (!(b & kMoreFollows)) {
            return true;
        }
    }
    // The input ran out while the more-follows bit was still set.
    return false;
}

}  // namespace

bool OidToText(const unsigned char* bytes, uint32_t length, StringBuffer& out) {
    if (!bytes || length == 0) {
        return false;
    }
    std::string text;
    uint32_t pos = 0;
    for (bool first = true; pos < length; first = false) {
        Arc value = 0;
        if (!ReadSubIdentifier(bytes, length, pos, value)) {
            return false;
        }
        if (first) {
            // For example, a first value of 85 is at least 80, so topArc is 2 and the second arc
            // is 5, giving "2.5".
            const unsigned topArc = value < 40 ? 0 : value < 80 ? 1 : 2;
            text.push_back(static_cast<char>('0' + topArc));
            text.push_back('.');
            AppendDecimal(value - Arc(40) * topArc, text);
        } else {
            text.push_back('.');
            AppendDecimal(value, text);
        }
    }
    // The text is built in a local string first, so every failure above leaves `out` untouched.
    return out.AppendN(text.data(), static_cast<uint32_t>(text.size()));
}
