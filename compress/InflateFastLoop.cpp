#include "compress/InflateFastLoop.h"

#include <cstring>

#include "compress/HuffmanTable.h"

using namespace huffman;

namespace inflatefast {
namespace {

#if defined(__GNUC__) || defined(__clang__)
#define QV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QV_ALWAYS_INLINE inline
#endif

// ---------------------------------------------------------------- back references
//
// A back reference copies `length` bytes (3..258) from `distance` bytes back (1..32768), where
// the source may overlap the copy: a distance shorter than the length repeats the last
// `distance` bytes. Byte by byte that is one load and one store a byte; here it is done in
// whole 16- or 8-byte blocks, which may write up to 40 bytes past the end of the copy (the
// caller leaves room; later output overwrites those bytes before anything reads them).

QV_ALWAYS_INLINE void Copy8(unsigned char* to, const unsigned char* from) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(to, &word, 8);
}

QV_ALWAYS_INLINE void Copy16(unsigned char* to, const unsigned char* from) {
    unsigned char block[16];
    std::memcpy(block, from, 16);
    std::memcpy(to, block, 16);
}

// A distance below 8: the copy repeats with a period of `distance`, so also with a period of
// 8 or more (a multiple of the distance). Stores that advance by `distance` make the first
// bytes of that longer period; from there whole words can be copied.
void CopyShortDistance(unsigned char* out, uint32_t distance, unsigned char* end) {
    if (distance == 1) {
        const uint64_t run = uint64_t{out[-1]} * 0x0101010101010101u;
        for (; out < end; out += 8) {
            std::memcpy(out, &run, 8);
        }
        return;
    }
    static constexpr uint8_t kWordPeriod[8] = {0, 0, 8, 9, 8, 10, 12, 14};
    const uint32_t period = kWordPeriod[distance];
    unsigned char* const periodStart = out + period - distance;
    while (out < periodStart) {
        Copy8(out, out - distance);
        out += distance;
    }
    const unsigned char* from = out - period;
    for (; out < end; out += 8, from += 8) {
        Copy8(out, from);
    }
}

QV_ALWAYS_INLINE void CopyMatch(unsigned char* out, uint32_t distance, uint32_t length) {
    const unsigned char* from = out - distance;
    unsigned char* const end = out + length;
    if (distance >= 16) {
        // A 16-byte block never overlaps its own source here. Most references are short: two
        // blocks go without a test, longer ones in a loop.
        Copy16(out, from);
        Copy16(out + 16, from + 16);
        for (out += 32, from += 32; out < end; out += 32, from += 32) {
            Copy16(out, from);
            Copy16(out + 16, from + 16);
        }
    } else if (distance >= 8) {
        Copy8(out, from);
        Copy8(out + 8, from + 8);
        Copy8(out + 16, from + 16);
        Copy8(out + 24, from + 24);
        Copy8(out + 32, from + 32);
        for (out += 40, from += 40; out < end; out += 16, from += 16) {
            Copy8(out, from);
            Copy8(out + 8, from + 8);
        }
    } else {
        CopyShortDistance(out, distance, end);
    }
}

// ---------------------------------------------------------------- the loop

// The extra bits of a length or distance entry, from the bits as they were before the entry's
// bits were dropped.
QV_ALWAYS_INLINE uint32_t ExtraValue(uint64_t bits, uint32_t entry) {
    return BitReader::Field(bits, CodeBits(entry), ExtraBits(entry));
}
//
// Each pass starts with a refill (one 8-byte load: 56 bits or more at hand) and with the table
// entry of the next symbol already looked up. Literals go first, up to three pair entries (one
// or two literals each, at most 10 bits each) from one refill. A length and its distance need
// at most 15 + 5 + 15 + 13 = 48 bits, so they get a refill of their own when literals came
// first. As soon as the bits of a symbol are dropped the next entry is looked up, so that the
// lookup runs beside the work on the symbol before it (above all beside a copy). A refill only
// adds bits above those at hand, so an entry looked up before it stays right; and a lookup
// needs no refill before it: a full buffer holds 64 true input bits, at most 54 of which are
// taken between refills, leaving the 10 a lookup reads.

QV_ALWAYS_INLINE End Loop(BitReader& reader, unsigned char*& outRef,
                          const unsigned char* outputLimit, const Tables& tables) {
    BitReader in = reader;  // a copy in registers
    unsigned char* out = outRef;
    const uint32_t* const pairs = tables.pairs;
    const uint32_t* const distances = tables.distances;
    End end = End::Margin;

    auto nextEntry = [&] { return pairs[in.Peek(kLiteralLengthRootBits)]; };
    // One or two literals from a pair entry: both bytes are stored, `out` moves by one or two
    // (a second byte that is not a literal is overwritten by what follows).
    auto takeLiterals = [&](uint32_t entry) {
        in.Drop(TakenBits(entry));
        const uint16_t bytes = static_cast<uint16_t>(Value(entry));
        std::memcpy(out, &bytes, 2);
        out += 1 + ((entry & kSecondLiteral) >> 8);
    };

    uint32_t entry = 0;
    if (out < outputLimit && in.BytesLeft() >= kInputMargin) {
        in.RefillFast();
        entry = nextEntry();
    }
    while (out < outputLimit && in.BytesLeft() >= kInputMargin) {
        in.RefillFast();
        if (entry & kLiteral) {
            takeLiterals(entry);
            entry = nextEntry();
            if (entry & kLiteral) {
                takeLiterals(entry);
                entry = nextEntry();
                if (entry & kLiteral) {
                    takeLiterals(entry);
                    entry = nextEntry();
                    continue;
                }
            }
            in.RefillFast();  // at most 20 bits were taken: `entry` is still the right one
        }
        if (entry & (kSubtable | kEndOfBlock | kInvalid)) {
            if (entry & kSubtable) {
                in.Drop(kLiteralLengthRootBits);
                entry = tables.literals[Value(entry) + in.Peek(SubtableBits(entry))];
                if (entry & kLiteral) {
                    in.Drop(TakenBits(entry));
                    *out++ = static_cast<unsigned char>(Value(entry));
                    entry = nextEntry();
                    continue;
                }
            }
            if (entry & kEndOfBlock) {
                in.Drop(TakenBits(entry));
                end = End::EndOfBlock;
                break;
            }
            if (entry & kInvalid) {
                end = End::BadCode;
                break;
            }
        }
        // A length: its code and extra bits go at once, the extra bits read from the bits as
        // they were.
        uint64_t bits = in.Bits();
        in.Drop(TakenBits(entry));
        const uint32_t length = Value(entry) + ExtraValue(bits, entry);

        uint32_t distanceEntry = distances[in.Peek(kDistanceRootBits)];
        if (distanceEntry & (kSubtable | kInvalid)) {
            if (distanceEntry & kSubtable) {
                in.Drop(kDistanceRootBits);
                distanceEntry =
                    distances[Value(distanceEntry) + in.Peek(SubtableBits(distanceEntry))];
            }
            if (distanceEntry & kInvalid) {
                end = End::BadCode;
                break;
            }
        }
        bits = in.Bits();
        in.Drop(TakenBits(distanceEntry));
        const uint32_t distance = Value(distanceEntry) + ExtraValue(bits, distanceEntry);
        entry = nextEntry();
        CopyMatch(out, distance, length);
        out += length;
    }

    reader = in;
    outRef = out;
    return end;
}

}  // namespace

End RunPortable(BitReader& in, unsigned char*& out, const unsigned char* outputLimit,
                const Tables& tables) {
    return Loop(in, out, outputLimit, tables);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

[[gnu::target("bmi2")]] End RunBmi2(BitReader& in, unsigned char*& out,
                                    const unsigned char* outputLimit, const Tables& tables) {
    return Loop(in, out, outputLimit, tables);
}

bool HasBmi2() {
    static const bool has = __builtin_cpu_supports("bmi2");
    return has;
}

}  // namespace

End Run(BitReader& in, unsigned char*& out, const unsigned char* outputLimit,
        const Tables& tables) {
    return HasBmi2() ? RunBmi2(in, out, outputLimit, tables)
                     : RunPortable(in, out, outputLimit, tables);
}

#else

End Run(BitReader& in, unsigned char*& out, const unsigned char* outputLimit,
        const Tables& tables) {
    return RunPortable(in, out, outputLimit, tables);
}

#endif

}  // namespace inflatefast
