#pragma once
// Runs of plain ASCII (the bytes or code units 0x01 to 0x7F), which every conversion between
// the Unicode forms, and between them and an ASCII-compatible code page, passes on as they are:
// finding where such a run ends, and widening or narrowing it between bytes and UTF-16LE units.
// Most text on the feed road is long runs of them, so the converters hand whole runs over.
//
// Each function has two forms: the one used (with the machine's SIMD instructions where the
// compiler targets them, 16 bytes at a time) and the portable one (plain C++, 8 bytes at a time
// where that helps), which is what the first falls back to elsewhere. Both give the same
// results; the tests compare them on the same inputs.
//
// NUL is not plain: the converters treat it on their own (UTF-8 output drops it).

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace asciiruns {

// How many of the first `length` bytes are plain ASCII, counted from the start.
size_t PlainPrefix(const uint8_t* bytes, size_t length);
// How many of the first `units` UTF-16LE code units (two bytes each) are plain ASCII.
size_t PlainUnitPrefix(const uint8_t* utf16le, size_t units);
// Each of `count` bytes to a UTF-16LE code unit of the same value (2 * count bytes out).
void Widen(const uint8_t* bytes, size_t count, uint8_t* utf16le);
// Each of `count` UTF-16LE units below 0x100 to its low byte.
void Narrow(const uint8_t* utf16le, size_t count, uint8_t* bytes);

// Whether all 16 bytes at `bytes` are plain ASCII; and the same 16 bytes widened to 32 bytes of
// UTF-16LE. Inline, for the converters' block loops.
inline bool IsPlainBlock16(const uint8_t* bytes);
inline void WidenBlock16(const uint8_t* bytes, uint8_t* utf16le);
// How many of the 16 bytes at `bytes` are below 0x80, counted from the first (NUL counts), and
// whether all of them are.
inline unsigned AsciiRun16(const uint8_t* bytes);
inline bool IsAsciiBlock16(const uint8_t* bytes) {
    return AsciiRun16(bytes) == 16;
}
// Whether the 16 units at `utf16le` are all plain ASCII; if so, they are narrowed to 16 bytes at
// `out` (otherwise `out` may hold anything).
inline bool NarrowIfPlain16(const uint8_t* utf16le, uint8_t* out);
// The 8 UTF-16LE units at `utf16le` narrowed to 8 bytes at `out` (only those before the first
// unit that is not plain ASCII mean anything), and how many of them are plain, from the first.
inline unsigned NarrowPlainRun8(const uint8_t* utf16le, uint8_t* out);

namespace portable {
inline bool IsPlainBlock16(const uint8_t* bytes) {
    uint64_t words[2];
    std::memcpy(words, bytes, 16);
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    // A byte of 0 or of 0x80 and above sets a high bit (see PlainPrefix).
    const uint64_t flagged =
        ((words[0] - kOnes) & ~words[0]) | words[0] | ((words[1] - kOnes) & ~words[1]) | words[1];
    return (flagged & kHighBits) == 0;
}
inline void WidenBlock16(const uint8_t* bytes, uint8_t* utf16le) {
    for (int i = 0; i < 16; ++i) {
        utf16le[2 * i] = bytes[i];
        utf16le[2 * i + 1] = 0;
    }
}
inline unsigned AsciiRun16(const uint8_t* bytes) {
    unsigned run = 0;
    while (run < 16 && bytes[run] < 0x80) {
        ++run;
    }
    return run;
}
inline bool NarrowIfPlain16(const uint8_t* utf16le, uint8_t* out) {
    for (int i = 0; i < 16; ++i) {
        if (utf16le[2 * i + 1] != 0 || utf16le[2 * i] == 0 || utf16le[2 * i] >= 0x80) {
            return false;
        }
        out[i] = utf16le[2 * i];
    }
    return true;
}
inline unsigned NarrowPlainRun8(const uint8_t* utf16le, uint8_t* out) {
    unsigned run = 0;
    while (run < 8 && utf16le[2 * run + 1] == 0 && utf16le[2 * run] != 0 &&
           utf16le[2 * run] < 0x80) {
        out[run] = utf16le[2 * run];
        ++run;
    }
    return run;
}
size_t PlainPrefix(const uint8_t* bytes, size_t length);
size_t PlainUnitPrefix(const uint8_t* utf16le, size_t units);
void Widen(const uint8_t* bytes, size_t count, uint8_t* utf16le);
void Narrow(const uint8_t* utf16le, size_t count, uint8_t* bytes);
}  // namespace portable

#if defined(__SSE2__)
inline bool IsPlainBlock16(const uint8_t* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return (_mm_movemask_epi8(block) |
            _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128()))) == 0;
}
inline void WidenBlock16(const uint8_t* bytes, uint8_t* utf16le) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(utf16le), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(utf16le + 16), _mm_unpackhi_epi8(block, zero));
}
inline unsigned AsciiRun16(const uint8_t* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // The bit above the 16 mask bits stops the count at 16.
    return static_cast<unsigned>(
        __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(block)) | 0x10000u));
}
inline bool NarrowIfPlain16(const uint8_t* utf16le, uint8_t* out) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf16le));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf16le + 16));
    // Plain units are 1 to 0x7F: as signed 16-bit values, above 0 and below 0x80.
    const __m128i one = _mm_set1_epi16(1);
    const __m128i ascii = _mm_set1_epi16(0x80);
    const __m128i bad = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi16(low, one), _mm_cmpgt_epi16(low, _mm_sub_epi16(ascii, one))),
        _mm_or_si128(_mm_cmplt_epi16(high, one), _mm_cmpgt_epi16(high, _mm_sub_epi16(ascii, one))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
    return _mm_movemask_epi8(bad) == 0;
}
inline unsigned NarrowPlainRun8(const uint8_t* utf16le, uint8_t* out) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf16le));
    const __m128i zero = _mm_setzero_si128();
    const __m128i isZero = _mm_cmpeq_epi16(units, zero);
    const __m128i isAscii =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m128i plain = _mm_andnot_si128(isZero, isAscii);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    // Two mask bits per unit; the bits above them stop the count at 8 units.
    const unsigned notPlain = ~static_cast<unsigned>(_mm_movemask_epi8(plain));
    return static_cast<unsigned>(__builtin_ctz(notPlain)) / 2;
}
#else
inline bool IsPlainBlock16(const uint8_t* bytes) {
    return portable::IsPlainBlock16(bytes);
}
inline unsigned AsciiRun16(const uint8_t* bytes) {
    return portable::AsciiRun16(bytes);
}
inline unsigned NarrowPlainRun8(const uint8_t* utf16le, uint8_t* out) {
    return portable::NarrowPlainRun8(utf16le, out);
}
inline bool NarrowIfPlain16(const uint8_t* utf16le, uint8_t* out) {
    return portable::NarrowIfPlain16(utf16le, out);
}
inline void WidenBlock16(const uint8_t* bytes, uint8_t* utf16le) {
    portable::WidenBlock16(bytes, utf16le);
}
#endif

}  // namespace asciiruns
