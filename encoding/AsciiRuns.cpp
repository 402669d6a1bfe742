/*
 * Finds how far a run of plain ASCII (bytes or UTF-16LE units 1 to 0x7F) reaches, and widens or
 * narrows runs between bytes and UTF-16LE. The portable forms read eight bytes at a time through a
 * 64-bit word. When SSE2 is targeted, the vector forms take 16 bytes at a time and pass their
 * leftover tail to the portable forms. Without SSE2 the public names just forward to the portable
 * ones.
 */
#include "encoding/AsciiRuns.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace asciiruns {
namespace portable {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The index of the first byte of the word (in memory order) that is 0 or 0x80 and above, or
// 8. Below the first such byte no byte is flagged: each is 1 to 0x7F, so subtracting 1 borrows
// nothing and sets no high bit.
unsigned FirstNonPlainByte(uint64_t word) {
    // The left term flags zero bytes (0 minus 1 wraps to 0xFF, and ~word keeps that high bit); the
    // right term flags bytes of 0x80 and above. Bytes 'A', 0, ... loaded little-endian set bit 15,
    // so the result is 15 / 8 = 1.
    const uint64_t flagged = ((word - kOnes) & ~word & kHighBits) | (word & kHighBits);
    if (!flagged) {
        return 8;
    }
    // A little-endian load puts the first byte in memory lowest, so trailing zeros reach it; a
    // big-endian load puts it highest.
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<unsigned>(std::countr_zero(flagged)) / 8;
    } else {
        return static_cast<unsigned>(std::countl_zero(flagged)) / 8;
    }
}

bool IsPlainUnit(const uint8_t* unit) {
    return unit[1] == 0 && unit[0] != 0 && unit[0] < 0x80;
}

}  // namespace

size_t PlainPrefix(const uint8_t* bytes, size_t length) {
    size_t i = 0;
    // memcpy reads eight bytes at any alignment; the loop stops with fewer than eight left.
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        const unsigned first = FirstNonPlainByte(word);
        if (first < 8) {
            return i + first;
        }
    }
    while (i < length && bytes[i] != 0 && bytes[i] < 0x80) {
        ++i;
    }
    return i;
}

size_t PlainUnitPrefix(const uint8_t* utf16le, size_t units) {
    size_t i = 0;
    while (i < units && IsPlainUnit(utf16le + 2 * i)) {
        ++i;
    }
    return i;
}

void Widen(const uint8_t* bytes, size_t count, uint8_t* utf16le) {
    for (size_t i = 0; i < count; ++i) {
        utf16le[2 * i] = bytes[i];
        utf16le[2 * i + 1] = 0;
    }
}

// Only the low byte of each unit is kept; the high byte is not looked at.
void Narrow(const uint8_t* utf16le, size_t count, uint8_t* bytes) {
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = utf16le[2 * i];
    }
}

}  // namespace portable

#if defined(__SSE2__)

namespace {
__m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
void Store(uint8_t* at, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}
}  // namespace

size_t PlainPrefix(const uint8_t* bytes, size_t length) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i block = Load(bytes + i);
        // High bit set, or the byte is 0.
        const int flagged =
            _mm_movemask_epi8(block) | _mm_movemask_epi8(_mm_cmpeq_epi8(block, zero));
        if (flagged) {
            // Mask bit k belongs to byte k, so the lowest set bit marks the first byte that is not
            // plain: a NUL at byte 5 gives i + 5.
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(flagged)));
        }
    }
    // The last 0 to 15 bytes go to the portable form, which may still read one whole word.
    return i + portable::PlainPrefix(bytes + i, length - i);
}

size_t PlainUnitPrefix(const uint8_t* utf16le, size_t units) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i aboveAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    size_t i = 0;
    for (; i + 8 <= units; i += 8) {
        const __m128i block = Load(utf16le + 2 * i);
        const __m128i isZero = _mm_cmpeq_epi16(block, zero);
        const __m128i isAscii = _mm_cmpeq_epi16(_mm_and_si128(block, aboveAscii), zero);
        // Two mask bits per unit: plain units are ASCII and not zero.
        const int plain = _mm_movemask_epi8(_mm_andnot_si128(isZero, isAscii));
        if (plain != 0xFFFF) {
            // Each plain unit sets two mask bits, so the run of ones from bit 0 is twice the plain
            // units: 'a', 'b', 0 gives four ones, and 4 / 2 = 2.
            return i + static_cast<size_t>(std::countr_one(static_cast<unsigned>(plain))) / 2;
        }
    }
    return i + portable::PlainUnitPrefix(utf16le + 2 * i, units - i);
}

void Widen(const uint8_t* bytes, size_t count, uint8_t* utf16le) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i block = Load(bytes + i);
        // Interleaving with zero bytes puts each byte in the low half of a little-endian unit; the
        // block's low eight bytes fill output bytes 0 to 15, the high eight bytes 16 to 31.
        Store(utf16le + 2 * i, _mm_unpacklo_epi8(block, zero));
        Store(utf16le + 2 * i + 16, _mm_unpackhi_epi8(block, zero));
    }
    portable::Widen(bytes + i, count - i, utf16le + 2 * i);
}

void Narrow(const uint8_t* utf16le, size_t count, uint8_t* bytes) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = Load(utf16le + 2 * i);
        const __m128i high = Load(utf16le + 2 * i + 16);
        // The pack saturates signed 16-bit values to 0..255, which leaves units below 0x100 as
        // they are.
        Store(bytes + i, _mm_packus_epi16(low, high));
    }
    portable::Narrow(utf16le + 2 * i, count - i, bytes + i);
}

#else

size_t PlainPrefix(const uint8_t* bytes, size_t length) {
    return portable::PlainPrefix(bytes, length);
}
size_t PlainUnitPrefix(const uint8_t* utf16le, size_t units) {
    return portable::PlainUnitPrefix(utf16le, units);
}
void Widen(const uint8_t* bytes, size_t count, uint8_t* utf16le) {
    portable::Widen(bytes, count, utf16le);
}
void Narrow(const uint8_t* utf16le, size_t count, uint8_t* bytes) {
    portable::Narrow(utf16le, count, bytes);
}

#endif

}  // namespace asciiruns
