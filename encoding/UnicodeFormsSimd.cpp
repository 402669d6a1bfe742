#include "encoding/UnicodeFormsSimd.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/DataBuffer.h"
#include "encoding/AsciiRuns.h"
#include "encoding/ChunkedOutput.h"
#include "encoding/UnicodeForms.h"
#include "encoding/UnicodeSteps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_UNICODE_SIMD 1
#define SIMD_TARGET [[gnu::target("avx2,popcnt")]]
#endif

namespace unicodeforms::simd {

#if defined(QV_UNICODE_SIMD)

namespace {

using steps::kStepRoom;
constexpr size_t kChunkSize = ChunkedOutput::kChunkSize;

// A byte shuffle (pshufb indexes: 0x80 and above give a zero byte, the low four bits pick a
// byte otherwise). The tables put their counts into index bytes that give a zero byte anyway.
struct alignas(16) Shuffle {
    uint8_t index[16];
};

// UTF-16 to UTF-8: for four 32-bit lanes holding the UTF-8 bytes of a unit each (first byte
// lowest) and their lengths (0 for U+0000, which is dropped, to 3), the shuffle that packs
// them together. The key has the low bit of each length in bits 0-3 and the high bit in bits
// 4-7; index byte 15 holds the bytes packed (at most 12).
std::array<Shuffle, 256> BuildUtf16Shuffles() {
    std::array<Shuffle, 256> table{};
    for (unsigned key = 0; key < table.size(); ++key) {
        uint8_t* index = table[key].index;
        std::fill(index, index + 16, 0x80);
        unsigned packed = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const unsigned length = (key >> lane & 1) | (key >> (4 + lane) & 1) << 1;
            for (unsigned b = 0; b < length; ++b) {
                index[packed++] = static_cast<uint8_t>(4 * lane + b);
            }
        }
        index[15] = static_cast<uint8_t>(0x80 | packed);
    }
    return table;
}

const Shuffle* Utf16Shuffles() {
    static const std::array<Shuffle, 256> table = BuildUtf16Shuffles();
    return table.data();
}

SIMD_TARGET inline __m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

SIMD_TARGET inline void Store(uint8_t* at, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}

SIMD_TARGET inline unsigned Mask(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

SIMD_TARGET inline uint32_t Mask(__m256i bytes) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
}

SIMD_TARGET inline __m128i LoadAligned(const Shuffle& shuffle) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.index));
}

SIMD_TARGET inline void WidenBlock(__m128i block, uint8_t* write) {
    const __m128i zero = _mm_setzero_si128();
    Store(write, _mm_unpacklo_epi8(block, zero));
    Store(write + 16, _mm_unpackhi_epi8(block, zero));
}

// UTF-8 to UTF-16: for 8 units in 16-bit lanes and a mask of the lanes to keep, the shuffle that
// packs the kept ones together.
std::array<Shuffle, 256> BuildUnitPackShuffles() {
    std::array<Shuffle, 256> table{};
    for (unsigned keep = 0; keep < table.size(); ++keep) {
        uint8_t* index = table[keep].index;
        std::fill(index, index + 16, 0x80);
        unsigned packed = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (keep >> lane & 1) {
                index[packed++] = static_cast<uint8_t>(2 * lane);
                index[packed++] = static_cast<uint8_t>(2 * lane + 1);
            }
        }
    }
    return table;
}

const Shuffle* UnitPackShuffles() {
    static const std::array<Shuffle, 256> table = BuildUnitPackShuffles();
    return table.data();
}

SIMD_TARGET inline void WidenBlock32(__m256i block, uint8_t* write) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(write),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(block)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(write + 32),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(block, 1)));
}

// The 16 bytes at `at` as UTF-8 (reading from at - 2 to at + 29): every character that starts
// among them becomes its unit at `write` (32 bytes are stored), when the bytes from at to at + 17
// are what DecodeUtf8 reads as sequences of one to three bytes: leads C2-DF with one continuation
// byte, E0-EF with two (E0 not overlong; surrogate values are taken), no byte C0, C1 or F0-FF
// and no continuation byte that no lead before calls for. Continuation bytes at `at` that a lead
// before it calls for are passed over: the single step before dropped that lead as ill-formed
// (a block step takes the continuation bytes of its last character itself), and DecodeUtf8 then
// drops them too, the result already false.
// Returns how many bytes were taken: 0 (writing nothing) when the bytes are not all such, else
// the 16 and the continuation bytes after them that belong to the last character.
SIMD_TARGET inline unsigned ConvertUtf8Block(const uint8_t* at, const Shuffle* packs,
                                             uint8_t*& write) {
    // Bit k of each mask is the byte at - 2 + k. As signed bytes: 80-BF are -128..-65, C2-DF
    // -62..-33, E0-EF -32..-17.
    const __m256i around = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 2));
    const uint32_t continuations = Mask(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), around));
    const uint32_t twos = Mask(_mm256_and_si256(_mm256_cmpgt_epi8(around, _mm256_set1_epi8(-63)),
                                                _mm256_cmpgt_epi8(_mm256_set1_epi8(-32), around)));
    const uint32_t threes =
        Mask(_mm256_and_si256(_mm256_cmpgt_epi8(around, _mm256_set1_epi8(-33)),
                              _mm256_cmpgt_epi8(_mm256_set1_epi8(-16), around)));
    const uint32_t others = Mask(around) & ~(continuations | twos | threes);
    const uint32_t expected = (twos | threes) << 1 | threes << 2;
    const uint32_t overlong = Mask(_mm256_cmpeq_epi8(around, _mm256_set1_epi8(-32))) << 1 &
                              Mask(_mm256_cmpgt_epi8(_mm256_set1_epi8(-96), around));
    if ((((continuations ^ expected) | overlong) & 0xFFFFC) != 0 || (others & 0x3FFFC) != 0) {
        return 0;
    }
    // Each lane's unit as if a character started there: ASCII, two bytes or three.
    const __m256i first = _mm256_cvtepu8_epi16(Load(at));
    const __m256i second = _mm256_cvtepu8_epi16(Load(at + 1));
    const __m256i third = _mm256_cvtepu8_epi16(Load(at + 2));
    const __m256i secondLow = _mm256_and_si256(second, _mm256_set1_epi16(0x3F));
    const __m256i twoBytes = _mm256_or_si256(
        _mm256_and_si256(_mm256_slli_epi16(first, 6), _mm256_set1_epi16(0x7C0)), secondLow);
    const __m256i threeBytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi16(first, 12), _mm256_slli_epi16(secondLow, 6)),
        _mm256_and_si256(third, _mm256_set1_epi16(0x3F)));
    const __m256i units = _mm256_blendv_epi8(
        _mm256_blendv_epi8(first, twoBytes, _mm256_cmpgt_epi16(first, _mm256_set1_epi16(0xBF))),
        threeBytes, _mm256_cmpgt_epi16(first, _mm256_set1_epi16(0xDF)));
    // Each 16-byte half packs its kept units with its own shuffle.
    const unsigned starts = ~continuations >> 2 & 0xFFFF;
    const __m256i packed = _mm256_shuffle_epi8(
        units,
        _mm256_set_m128i(LoadAligned(packs[starts >> 8]), LoadAligned(packs[starts & 0xFF])));
    Store(write, _mm256_castsi256_si128(packed));
    write += 2 * std::popcount(starts & 0xFF);
    Store(write, _mm256_extracti128_si256(packed, 1));
    write += 2 * std::popcount(starts >> 8);
    // The continuation bytes of the last character beyond the 16 (bits 18 and 19).
    const uint32_t after = continuations >> 18 & 3;
    return 16 + (after & 1) + (after == 3);
}

SIMD_TARGET bool Utf8ToUtf16LeAvx2(const uint8_t* bytes, size_t length, DataBuffer& out) {
    const Shuffle* const packs = UnitPackShuffles();
    ChunkedOutput sink(out);
    bool ok = true;
    size_t i = 0;
    while (i < length) {
        uint8_t* const room = sink.Room(kChunkSize);
        uint8_t* write = room;
        uint8_t* const full = room + kChunkSize - 2 * kStepRoom;  // room for a block of 32
        // The block step reads two bytes before its own and 32 from them.
        while (i < 2 && i < length && write <= full) {
            write = steps::PutUtf8Sequence(bytes, length, i, write, ok);
        }
        while (i + 32 <= length && write <= full) {
            const __m128i block = Load(bytes + i);
            const unsigned high = Mask(block);
            if ((high & 0xF) == 0) {
                // A run of at least 4 ASCII bytes (every byte below 0x80 is its own unit):
                // widen 16, keep those of the run.
                WidenBlock(block, write);
                const unsigned run = static_cast<unsigned>(std::countr_zero(high | 0x10000u));
                write += 2 * run;
                i += run;
                // A long run: whole blocks of 32 go at once.
                while (run == 16 && i + 32 <= length && write <= full) {
                    const __m256i next =
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
                    if (Mask(next) != 0) {
                        break;
                    }
                    WidenBlock32(next, write);
                    write += 64;
                    i += 32;
                }
                continue;
            }
            if (const unsigned taken = ConvertUtf8Block(bytes + i, packs, write)) {
                i += taken;
            } else {
                write = steps::PutUtf8Sequence(bytes, length, i, write, ok);
            }
        }
        while (i < length && i + 32 > length && write <= full) {
            if (bytes[i] < 0x80) {
                write = steps::PutUnit(write, bytes[i++]);
            } else {
                write = steps::PutUtf8Sequence(bytes, length, i, write, ok);
            }
        }
        sink.Advance(static_cast<size_t>(write - room));
    }
    return sink.Flush() && ok;
}

// Whether the 32 units at `utf16le` are all plain ASCII (1 to 0x7F); if so, they are narrowed to
// 32 bytes at `out` (otherwise `out` may hold anything).
SIMD_TARGET inline bool NarrowIfPlain32(const uint8_t* utf16le, uint8_t* out) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(utf16le));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(utf16le + 32));
    // A unit is plain when the unit less one is at most 0x7E (0 wraps around to 0xFFFF).
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i most = _mm256_set1_epi16(0x7E);
    const __m256i lowLess = _mm256_sub_epi16(low, one);
    const __m256i highLess = _mm256_sub_epi16(high, one);
    const __m256i plain =
        _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(lowLess, most), most),
                         _mm256_cmpeq_epi16(_mm256_max_epu16(highLess, most), most));
    // packus works within 128-bit halves: put the four 8-byte quarters back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    return Mask(plain) == 0xFFFFFFFFu;
}

// Four units (zero-extended to 32-bit lanes, with their lengths' masks: at least 0x80 and at
// least 0x800) to their UTF-8 bytes, packed at `write`; 16 bytes are stored.
SIMD_TARGET inline void PutUtf8Lanes(__m128i units, __m128i twoOrMore, __m128i three,
                                     const Shuffle& shuffle, uint8_t*& write) {
    const __m128i low6 = _mm_and_si128(units, _mm_set1_epi32(0x3F));
    const __m128i twoBytes = _mm_or_si128(
        _mm_or_si128(_mm_set1_epi32(0x80C0), _mm_srli_epi32(units, 6)), _mm_slli_epi32(low6, 8));
    const __m128i middle6 = _mm_and_si128(_mm_srli_epi32(units, 6), _mm_set1_epi32(0x3F));
    const __m128i threeBytes =
        _mm_or_si128(_mm_or_si128(_mm_set1_epi32(0x8080E0), _mm_srli_epi32(units, 12)),
                     _mm_or_si128(_mm_slli_epi32(middle6, 8), _mm_slli_epi32(low6, 16)));
    const __m128i lanes =
        _mm_blendv_epi8(_mm_blendv_epi8(units, twoBytes, twoOrMore), threeBytes, three);
    Store(write,
          _mm_shuffle_epi8(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.index))));
    write += shuffle.index[15] & 0x0F;
}

// Eight units as PutUtf8Lanes takes four, in one 256-bit register: the first four packed by
// `first`, the next four by `second`; 32 bytes are stored.
SIMD_TARGET inline void PutUtf8Lanes8(__m256i units, __m256i twoOrMore, __m256i three,
                                      const Shuffle& first, const Shuffle& second,
                                      uint8_t*& write) {
    const __m256i low6 = _mm256_and_si256(units, _mm256_set1_epi32(0x3F));
    const __m256i twoBytes =
        _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0x80C0), _mm256_srli_epi32(units, 6)),
                        _mm256_slli_epi32(low6, 8));
    const __m256i middle6 = _mm256_and_si256(_mm256_srli_epi32(units, 6), _mm256_set1_epi32(0x3F));
    const __m256i threeBytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_set1_epi32(0x8080E0), _mm256_srli_epi32(units, 12)),
        _mm256_or_si256(_mm256_slli_epi32(middle6, 8), _mm256_slli_epi32(low6, 16)));
    const __m256i lanes =
        _mm256_blendv_epi8(_mm256_blendv_epi8(units, twoBytes, twoOrMore), threeBytes, three);
    const __m256i packed =
        _mm256_shuffle_epi8(lanes, _mm256_set_m128i(LoadAligned(second), LoadAligned(first)));
    Store(write, _mm256_castsi256_si128(packed));
    write += first.index[15] & 0x0F;
    Store(write, _mm256_extracti128_si256(packed, 1));
    write += second.index[15] & 0x0F;
}

// The 8 units at `at` to UTF-8 at `write` (at most 24 bytes; 28 are written), when none is a
// surrogate. Returns false (writing nothing) when one is.
SIMD_TARGET inline bool ConvertUtf16Units(const uint8_t* at, const Shuffle* shuffles,
                                          uint8_t*& write) {
    const __m128i units = Load(at);
    const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-0x800)),
                                               _mm_set1_epi16(-0x2800));  // D800-DFFF
    if (Mask(surrogates)) {
        return false;
    }
    // Each unit's UTF-8 length (0 for U+0000, which is dropped), as the sum of three masks.
    const __m128i nonzero = _mm_cmpeq_epi16(_mm_max_epu16(units, _mm_set1_epi16(1)), units);
    const __m128i twoOrMore = _mm_cmpeq_epi16(_mm_max_epu16(units, _mm_set1_epi16(0x80)), units);
    const __m128i three = _mm_cmpeq_epi16(_mm_max_epu16(units, _mm_set1_epi16(0x800)), units);
    const __m128i lengths =
        _mm_sub_epi16(_mm_setzero_si128(), _mm_add_epi16(_mm_add_epi16(nonzero, twoOrMore), three));
    const __m128i zero = _mm_setzero_si128();
    const unsigned lowBits = Mask(_mm_packs_epi16(_mm_slli_epi16(lengths, 15), zero));
    const unsigned highBits = Mask(_mm_packs_epi16(_mm_slli_epi16(lengths, 14), zero));

    PutUtf8Lanes(_mm_cvtepu16_epi32(units), _mm_cvtepi16_epi32(twoOrMore),
                 _mm_cvtepi16_epi32(three), shuffles[(lowBits & 0xF) | (highBits & 0xF) << 4],
                 write);
    PutUtf8Lanes(_mm_cvtepu16_epi32(_mm_srli_si128(units, 8)),
                 _mm_cvtepi16_epi32(_mm_srli_si128(twoOrMore, 8)),
                 _mm_cvtepi16_epi32(_mm_srli_si128(three, 8)),
                 shuffles[(lowBits >> 4) | (highBits & 0xF0)], write);
    return true;
}

// The 16 units at `at` to UTF-8 at `write` (at most 48 bytes; 52 are written), when none is a
// surrogate: the same as two steps of ConvertUtf16Units, in 256-bit registers.
SIMD_TARGET inline bool ConvertUtf16Units16(const uint8_t* at, const Shuffle* shuffles,
                                            uint8_t*& write) {
    const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i surrogates = _mm256_cmpeq_epi16(
        _mm256_and_si256(units, _mm256_set1_epi16(-0x800)), _mm256_set1_epi16(-0x2800));
    if (Mask(surrogates)) {
        return false;
    }
    const __m256i nonzero =
        _mm256_cmpeq_epi16(_mm256_max_epu16(units, _mm256_set1_epi16(1)), units);
    const __m256i twoOrMore =
        _mm256_cmpeq_epi16(_mm256_max_epu16(units, _mm256_set1_epi16(0x80)), units);
    const __m256i three =
        _mm256_cmpeq_epi16(_mm256_max_epu16(units, _mm256_set1_epi16(0x800)), units);
    const __m256i lengths = _mm256_sub_epi16(
        _mm256_setzero_si256(), _mm256_add_epi16(_mm256_add_epi16(nonzero, twoOrMore), three));
    // packs works within 128-bit halves: units 0-7 give mask bits 0-7, units 8-15 bits 16-23.
    const __m256i zero = _mm256_setzero_si256();
    const uint32_t low = Mask(_mm256_packs_epi16(_mm256_slli_epi16(lengths, 15), zero));
    const uint32_t high = Mask(_mm256_packs_epi16(_mm256_slli_epi16(lengths, 14), zero));
    const unsigned lowBits = (low & 0xFF) | (low >> 8 & 0xFF00);
    const unsigned highBits = (high & 0xFF) | (high >> 8 & 0xFF00);
    for (unsigned half = 0; half < 2; ++half) {
        const __m128i halfUnits =
            half ? _mm256_extracti128_si256(units, 1) : _mm256_castsi256_si128(units);
        const __m128i halfTwo =
            half ? _mm256_extracti128_si256(twoOrMore, 1) : _mm256_castsi256_si128(twoOrMore);
        const __m128i halfThree =
            half ? _mm256_extracti128_si256(three, 1) : _mm256_castsi256_si128(three);
        const unsigned lows = lowBits >> (8 * half), highs = highBits >> (8 * half);
        PutUtf8Lanes8(_mm256_cvtepu16_epi32(halfUnits), _mm256_cvtepi16_epi32(halfTwo),
                      _mm256_cvtepi16_epi32(halfThree), shuffles[(lows & 0xF) | (highs & 0xF) << 4],
                      shuffles[(lows >> 4 & 0xF) | (highs & 0xF0)], write);
    }
    return true;
}

SIMD_TARGET bool Utf16LeToUtf8Avx2(const uint8_t* bytes, size_t length, DataBuffer& out) {
    const Shuffle* const shuffles = Utf16Shuffles();
    ChunkedOutput sink(out);
    const size_t units = length / 2;
    size_t i = 0;
    while (i < units) {
        uint8_t* const room = sink.Room(kChunkSize);
        uint8_t* write = room;
        // No unit gives more than 3 bytes (a surrogate pair gives 4 for 2 units), so this many
        // units fit the chunk, with kStepRoom to spare for the stores beyond the bytes kept (a
        // step of n units starts n units or more before `stop`, and stores at most 3n + 4).
        const size_t stop = std::min(units, i + (kChunkSize - kStepRoom) / 3);
        while (i + 8 <= stop) {
            const uint32_t first = steps::UnitAt(bytes, i);
            if (first < 0x80 && first != 0) {
                // Narrow 8 units at a time and keep those of the plain run.
                const unsigned run = asciiruns::NarrowPlainRun8(bytes + 2 * i, write);
                write += run;
                i += run;
                if (run == 8) {  // a long run: whole blocks of 32 go at once
                    while (i + 32 <= stop && NarrowIfPlain32(bytes + 2 * i, write)) {
                        write += 32;
                        i += 32;
                    }
                }
                continue;
            }
            if (i + 16 <= stop && ConvertUtf16Units16(bytes + 2 * i, shuffles, write)) {
                i += 16;
                continue;
            }
            if (ConvertUtf16Units(bytes + 2 * i, shuffles, write)) {
                i += 8;
                continue;
            }
            write = steps::PutUtf16Unit(bytes, units, i, write);
        }
        while (i < stop) {
            write = steps::PutUtf16Unit(bytes, units, i, write);
        }
        sink.Advance(static_cast<size_t>(write - room));
    }
    return sink.Flush() && length % 2 == 0;
}

}  // namespace

bool Available() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}

bool Utf8ToUtf16Le(const uint8_t* bytes, size_t length, DataBuffer& out) {
    return Utf8ToUtf16LeAvx2(bytes, length, out);
}

bool Utf16LeToUtf8(const uint8_t* bytes, size_t length, DataBuffer& out) {
    return Utf16LeToUtf8Avx2(bytes, length, out);
}

#else

bool Available() {
    return false;
}

bool Utf8ToUtf16Le(const uint8_t* bytes, size_t length, DataBuffer& out) {
    return portable::Utf8ToUtf16Le(bytes, length, out);
}

bool Utf16LeToUtf8(const uint8_t* bytes, size_t length, DataBuffer& out) {
    return portable::Utf16LeToUtf8(bytes, length, out);
}

#endif

}  // namespace unicodeforms::simd
