#pragma once
// ParseEngine: the parser's cursor over the input: its own copy, or (UseText) the caller's text
// itself, which then must stay as it is while the engine reads it. The parse sees the text up to
// its first NUL byte; every primitive stops on that NUL and never moves past it, so the length of
// the text is not needed to parse it: it is counted only when asked for (progress reports), and
// a large document is read once rather than twice.
//
// Whitespace here is exactly space, tab, carriage return and line feed.

#include <cstdint>

#include "core/StringBuffer.h"

class DataBuffer;

// A set of bytes to stop at; the NUL byte is always in it.
class ByteSet {
public:
    constexpr explicit ByteSet(const char* members) : member_{} {
        member_[0] = true;
        for (; *members; ++members) {
            member_[static_cast<unsigned char>(*members)] = true;
        }
    }
    constexpr bool Has(char c) const { return member_[static_cast<unsigned char>(c)]; }

private:
    bool member_[256];
};

inline bool IsXmlWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class ParseEngine {
public:
    ParseEngine();                                  // empty: nothing to parse
    explicit ParseEngine(const DataBuffer& bytes);  // the bytes are copied with their length
    ParseEngine(const ParseEngine&) = delete;
    ParseEngine& operator=(const ParseEngine&) = delete;

    // Replaces the text by a copy of a NUL-terminated string; false when memory is exhausted.
    bool LoadText(const char* text);
    // Reads the caller's NUL-terminated string where it is, without a copy (a downloaded body
    // can be tens of megabytes); it must outlive the engine's use and stay unchanged.
    void UseText(const char* text);

    const char* Data() const { return data_; }
    uint32_t Length() const;  // bytes before the first NUL (counted on the first call)
    uint32_t Position() const { return pos_; }
    char Current() const { return data_[pos_]; }
    bool AtEnd() const { return data_[pos_] == '\0'; }
    void Advance() { pos_ += data_[pos_] != '\0'; }
    void Advance(uint32_t count);  // stops at the end
    void StepBack() { pos_ -= pos_ > 0; }

    // Whether the text at the cursor begins with `text` (byte-exact, or ignoring the case of
    // ASCII letters).
    bool LookingAt(const char* text) const;
    bool LookingAtNoCase(const char* text) const;

    void SkipWhitespace();
    void ScanTo(char b);  // stays on b, or on the end
    // Advances to b (true) or to c (false, the cursor on c); the end gives true.
    bool ScanToUnless(char b, char c);
    // Advances to the first byte of `stops` (or the end) and returns where it started; the
    // captured bytes are [start, Position()).
    uint32_t CaptureUntil(const ByteSet& stops);
    // Advances counting `open` up and `close` down from depth 1, past the byte that brings the
    // depth to 0 (true); false when the end comes first. The bytes passed are [start, Position()).
    bool BalancedCapture(char open, char close, uint32_t& start);
    // Finds `marker` ignoring ASCII case; if found, moves past it (the bytes passed are
    // [start, Position())); otherwise does not move and gives false. A marker found missing from
    // some position on is not searched for again from there, so repeated misses cost nothing.
    bool CaptureThroughNoCase(const char* marker, uint32_t& start);
    // Finds `marker` byte-exactly and moves past it; otherwise gives false without moving.
    bool SkipPast(const char* marker);
    // The number of bytes from the cursor to `marker` (true), or to the end (false); the cursor
    // does not move.
    bool DistanceTo(const char* marker, uint32_t& distance) const;

private:
    void Refresh();
    uint32_t EndFrom(uint32_t from) const;  // the position of the NUL at or after `from`

    StringBuffer text_;
    const char* data_;
    uint32_t pos_;
    mutable uint32_t length_;
    mutable bool lengthKnown_;
    const char* missingMarker_;  // absent from missingFrom_ to the end
    uint32_t missingFrom_;
};
