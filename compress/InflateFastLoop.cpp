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
// whole 8- or 16-byte blocks, which may write up to 40 bytes past the end of the copy (the
// caller leaves room; later output overwrites those bytes before anything reads them).
//
// A load that overlaps a store made just before it, but not exactly, has to wait until that
// store is done. Short references (most of them) take that wait for their few blocks. A long
// one whose source overlaps its own output would take it for every block, so it loads the
// repeating bytes once, into registers, and stores them again and again, advancing by a whole
// number of periods each time (RepeatPeriod, CopyShortDistance).

QV_ALWAYS_INLINE uint64_t Load8(const unsigned char* from) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    return word;
}

QV_ALWAYS_INLINE void Store8(unsigned char* to, uint64_t word) {
    std::memcpy(to, &word, 8);
}

struct Block16 {
    unsigned char bytes[16];
};

QV_ALWAYS_INLINE Block16 Load16(const unsigned char* from) {
    Block16 block;
    std::memcpy(block.bytes, from, 16);
    return block;
}

QV_ALWAYS_INLINE void Store16(unsigned char* to, const Block16& block) {
    std::memcpy(to, block.bytes, 16);
}

// The first `period` bytes of `word` (2..7), repeated over all eight bytes.
QV_ALWAYS_INLINE uint64_t RepeatBytes(uint64_t word, uint32_t period) {
    word &= (uint64_t{1} << (8 * period)) - 1;
    word |= word << (8 * period);  // 2 * period bytes (4..14) hold the pattern
    if (period < 4) {
        word |= word << (16 * period);  // 4 * period bytes (8 or 12)
    }
    return word;
}

// A distance below 8. The bytes at out - distance .. out repeat: eight of them, made in a
// register, are stored at steps of the largest multiple of the distance that fits in eight.
// The first 32 bytes or so go without a test (most references are short).
void CopyShortDistance(unsigned char* out, uint32_t distance, unsigned char* end) {
    if (distance == 1) {
        const uint64_t run = uint64_t{out[-1]} * 0x0101010101010101u;
        for (; out < end; out += 32) {
            Store8(out, run);
            Store8(out + 8, run);
            Store8(out + 16, run);
            Store8(out + 24, run);
        }
        return;
    }
    const uint64_t pattern = RepeatBytes(Load8(out - distance), distance);
    const uint32_t step = 8 - 8 % distance;
    for (; out < end; out += 4 * step) {
        Store8(out, pattern);
        Store8(out + step, pattern);
        Store8(out + 2 * step, pattern);
        Store8(out + 3 * step, pattern);
    }
}

// The rest of a long reference whose distance is below 32, from `out` on: one period (the
// `distance` bytes before `out`) is loaded once, into two blocks, and stored again and again.
[[gnu::noinline]] void RepeatPeriod(unsigned char* out, uint32_t distance, unsigned char* end) {
    const Block16 first = Load16(out - distance);
    const Block16 second = Load16(out - distance + 16);  // only below 16: bytes of `first`
    for (; out < end; out += distance) {
        Store16(out, first);
        Store16(out + 16, second);
    }
}

QV_ALWAYS_INLINE void CopyMatch(unsigned char* out, uint32_t distance, uint32_t length) {
    const unsigned char* from = out - distance;
    unsigned char* const end = out + length;
    // Most references are short: the first 32 or 40 bytes go without a test.
    if (distance >= 16) {
        // A 16-byte block never overlaps its own source here.
        Store16(out, Load16(from));
        Store16(out + 16, Load16(from + 16));
        out += 32;
        if (out < end) {
            if (distance >= 32) {
                for (from += 32; out < end; out += 32, from += 32) {
                    Store16(out, Load16(from));
                    Store16(out + 16, Load16(from + 16));
                }
            } else {
                RepeatPeriod(out, distance, end);
            }
        }
    } else if (distance >= 8) {
        Store8(out, Load8(from));
        Store8(out + 8, Load8(from + 8));
        Store8(out + 16, Load8(from + 16));
        Store8(out + 24, Load8(from + 24));
        Store8(out + 32, Load8(from + 32));
        if (out + 40 < end) {
            RepeatPeriod(out + 40, distance, end);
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
// or two literals each, at most 11 bits each) from one refill. A match entry (a length and its
// distance code from one lookup) takes at most 11 + 13 bits, the distance's extra bits
// included. A length and its distance looked up one after the other need at most
// 15 + 5 + 15 + 13 = 48 bits, so they get a refill of their own when literals came first. As
// soon as the bits of a symbol are dropped the next entry is looked up, so that the lookup
// runs beside the work on the symbol before it (above all beside a copy). A refill only adds
// bits above those at hand, so an entry looked up before it stays right; and a lookup needs no
// refill before it: a full buffer holds 64 true input bits, at most 48 of which are taken
// between refills, leaving more than the 11 a lookup reads.

QV_ALWAYS_INLINE End Loop(BitReader& reader, unsigned char*& outRef,
                          const unsigned char* outputLimit, const Tables& tables) {
    // The reader's state in plain local variables, which stay in registers (BitReader has the
    // same steps, explained there).
    uint64_t bits = reader.Bits();
    uint32_t count = reader.BitsAvailable();
    const unsigned char* next = reader.Next();
    unsigned char* out = outRef;
    if (reader.BytesLeft() < kInputMargin || out >= outputLimit) {
        return End::Margin;
    }
    const unsigned char* const inputLimit = reader.End() - kInputMargin;
    const uint32_t* const multiSymbol = tables.multiSymbol;
    const uint32_t* const distances = tables.distances;
    End end = End::Margin;

    auto refill = [&] {
        bits |= Load8(next) << count;
        next += (63 - count) >> 3;
        count |= 56;
    };
    auto drop = [&](uint32_t n) {
        bits >>= (n & 63);
        count -= n;
    };
    auto peek = [&](uint32_t n) { return static_cast<uint32_t>(bits & ((uint64_t{1} << n) - 1)); };
    auto nextEntry = [&] { return multiSymbol[peek(kLiteralLengthRootBits)]; };
    // One or two literals from a pair entry: both bytes are stored, `out` moves by one or two
    // (a second byte that is not a literal is overwritten by what follows).
    auto takeLiterals = [&](uint32_t entry) {
        drop(TakenBits(entry));
        const uint16_t bytes = static_cast<uint16_t>(Value(entry));
        std::memcpy(out, &bytes, 2);
        out += 1 + ((entry & kSecondLiteral) >> 8);
    };

    refill();
    uint32_t entry = nextEntry();
    while (out < outputLimit && next <= inputLimit) {
        refill();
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
            refill();  // at most 20 bits were taken: `entry` is still the right one
        }
        if ((entry & kMatch) == kMatch) {
            // A length and its distance code from one lookup: the distance's extra bits are
            // dropped with them and read from the bits as they were.
            const uint64_t before = bits;
            drop(TakenBits(entry));
            const uint32_t length = ((entry >> 16) & 0xFF) + 3;
            const uint32_t distanceEntry = distances[entry >> 24];
            const uint32_t distance =
                Value(distanceEntry) +
                BitReader::Field(before, (entry >> 8) & 0xF, ExtraBits(distanceEntry));
            entry = nextEntry();
            CopyMatch(out, distance, length);
            out += length;
            continue;
        }
        if (entry & (kSubtable | kEndOfBlock | kInvalid)) {
            if (entry & kSubtable) {
                drop(kLiteralLengthRootBits);
                entry = tables.literals[Value(entry) + peek(SubtableBits(entry))];
                if (entry & kLiteral) {
                    drop(TakenBits(entry));
                    *out++ = static_cast<unsigned char>(Value(entry));
                    entry = nextEntry();
                    continue;
                }
            }
            if (entry & kEndOfBlock) {
                drop(TakenBits(entry));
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
        uint64_t before = bits;
        drop(TakenBits(entry));
        const uint32_t length = Value(entry) + ExtraValue(before, entry);

        uint32_t distanceEntry = distances[peek(kDistanceRootBits)];
        if (distanceEntry & (kSubtable | kInvalid)) {
            if (distanceEntry & kSubtable) {
                drop(kDistanceRootBits);
                distanceEntry = distances[Value(distanceEntry) + peek(SubtableBits(distanceEntry))];
            }
            if (distanceEntry & kInvalid) {
                end = End::BadCode;
                break;
            }
        }
        before = bits;
        drop(TakenBits(distanceEntry));
        const uint32_t distance = Value(distanceEntry) + ExtraValue(before, distanceEntry);
        entry = nextEntry();
        CopyMatch(out, distance, length);
        out += length;
    }

    reader.Resume(bits, count, next);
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
