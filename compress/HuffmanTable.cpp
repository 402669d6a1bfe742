#include "compress/HuffmanTable.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace huffman;

namespace {

// Length symbols 257..285: the shortest length each stands for and its extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbols 0..29.
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// How many positions a code of each alphabet may have: deflate's header can describe up to 288
// literal/length and 32 distance codes, two more of each than there are symbols.
uint32_t CodeSpace(HuffmanTable::Alphabet alphabet) {
    switch (alphabet) {
        case HuffmanTable::Alphabet::CodeLengths:
            return 19;
        case HuffmanTable::Alphabet::LiteralLength:
            return 288;
        case HuffmanTable::Alphabet::Distance:
            return 32;
    }
    return 0;
}

// The entry bits, apart from the taken-bits field, for code position `symbol`.
constexpr uint32_t SymbolPayload(HuffmanTable::Alphabet alphabet, uint32_t symbol) {
    switch (alphabet) {
        case HuffmanTable::Alphabet::CodeLengths:
            return symbol << 16;
        case HuffmanTable::Alphabet::LiteralLength:
            if (symbol < 256) {
                return symbol << 16 | kLiteral;
            }
            if (symbol == 256) {
                return kEndOfBlock;
            }
            if (symbol < 286) {
                return uint32_t{kLengthBase[symbol - 257]} << 16 |
                       uint32_t{kLengthExtra[symbol - 257]} << 8;
            }
            return kInvalid;
        case HuffmanTable::Alphabet::Distance:
            if (symbol < 30) {
                return uint32_t{kDistanceBase[symbol]} << 16 | uint32_t{kDistanceExtra[symbol]}
                                                                   << 8;
            }
            return kInvalid;
    }
    return kInvalid;
}

// The payloads of every code position of one alphabet, worked out once at compile time so that
// a build looks each one up instead of branching on the alphabet and the symbol.
template <HuffmanTable::Alphabet kAlphabet, uint32_t kPositions>
constexpr std::array<uint32_t, kPositions> MakePayloads() {
    std::array<uint32_t, kPositions> payloads{};
    for (uint32_t symbol = 0; symbol < kPositions; ++symbol) {
        payloads[symbol] = SymbolPayload(kAlphabet, symbol);
    }
    return payloads;
}
constexpr auto kCodeLengthPayloads = MakePayloads<HuffmanTable::Alphabet::CodeLengths, 19>();
constexpr auto kLiteralLengthPayloads = MakePayloads<HuffmanTable::Alphabet::LiteralLength, 288>();
constexpr auto kDistancePayloads = MakePayloads<HuffmanTable::Alphabet::Distance, 32>();

const uint32_t* Payloads(HuffmanTable::Alphabet alphabet) {
    switch (alphabet) {
        case HuffmanTable::Alphabet::CodeLengths:
            return kCodeLengthPayloads.data();
        case HuffmanTable::Alphabet::LiteralLength:
            return kLiteralLengthPayloads.data();
        case HuffmanTable::Alphabet::Distance:
            return kDistancePayloads.data();
    }
    return nullptr;
}

// Deflate sends codes most significant bit first but packs bits from the least significant
// end, so a code's table index is its bit reversal. Canonical codes are handed out by counting
// up, which is one addition from one code to the next; each code is then reversed on its own
// (two table lookups), so that the reversals of many codes can run side by side.
constexpr std::array<uint8_t, 256> MakeByteReversal() {
    std::array<uint8_t, 256> reversal{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (uint32_t bit = 0; bit < 8; ++bit) {
            reversal[byte] |= static_cast<uint8_t>(((byte >> bit) & 1) << (7 - bit));
        }
    }
    return reversal;
}
constexpr std::array<uint8_t, 256> kByteReversal = MakeByteReversal();

uint32_t Reversed(uint32_t code, uint32_t length) {
    const uint32_t reversed16 =
        uint32_t{kByteReversal[code & 0xFF]} << 8 | kByteReversal[(code >> 8) & 0xFF];
    return reversed16 >> (16 - length);
}

// The length of the last code, in canonical order from code `next` (the canonical `code`, of
// `length` bits) on, that begins with the same `rootBits` bits as code `next`: the longest of
// them. `ends[length]` is where the codes of each length end in canonical order.
uint32_t LongestWithPrefix(const uint32_t* ends, uint32_t codes, uint32_t next, uint32_t code,
                           uint32_t length, uint32_t rootBits) {
    const uint32_t prefix = code >> (length - rootBits);
    uint32_t longest = length;
    while (++next < codes) {
        ++code;
        while (next >= ends[length]) {
            ++length;
            code <<= 1;
        }
        if (code >> (length - rootBits) != prefix) {
            break;
        }
        longest = length;
    }
    return longest;
}

// Fills every `step`-th slot of table[0 .. size) from `first` with `entry`: a code shorter than
// the level's width owns all the slots whose low bits are the code.
void Replicate(uint32_t* table, uint32_t first, uint32_t step, uint32_t size, uint32_t entry) {
    for (uint32_t slot = first; slot < size; slot += step) {
        table[slot] = entry;
    }
}

}  // namespace

void HuffmanTable::Clear() {
    std::fill(entries_, entries_ + (uint32_t{1} << rootBits_), kInvalid | rootBits_);
    rootCodeCount_ = 0;
}

HuffmanTable::BuildResult HuffmanTable::Build(Alphabet alphabet, const uint8_t* lengths,
                                              uint32_t count) {
    if (count > CodeSpace(alphabet)) {
        Clear();
        return BuildResult::InternalFault;
    }
    uint32_t longest = 0;
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
        longest |= lengths[symbol];  // above kMaxCodeBits if any length is
    }
    if (longest > kMaxCodeBits) {
        Clear();
        return BuildResult::InternalFault;
    }

    // Symbols of one length often come in runs, and counting or placing them one after the
    // other would make every step wait for the store of the step before. So the symbols are
    // taken in four parts side by side, each part with counters of its own.
    constexpr uint32_t kParts = 4;
    const uint32_t partSize = (count + kParts - 1) / kParts;
    uint32_t partCount[kParts][kMaxCodeBits + 1] = {};
    for (uint32_t i = 0; i < partSize; ++i) {
        for (uint32_t part = 0; part < kParts; ++part) {
            const uint32_t symbol = part * partSize + i;
            if (symbol < count) {
                ++partCount[part][lengths[symbol]];
            }
        }
    }

    // How many codes of each length, and whether they fit the code space: with `left` the
    // unused patterns at each length, a negative count means more codes than patterns.
    uint32_t lengthCount[kMaxCodeBits + 1] = {};
    int32_t left = 1;
    for (uint32_t length = 1; length <= kMaxCodeBits; ++length) {
        for (uint32_t part = 0; part < kParts; ++part) {
            lengthCount[length] += partCount[part][length];
        }
        left = left * 2 - static_cast<int32_t>(lengthCount[length]);
        if (left < 0) {
            Clear();
            return BuildResult::OverSubscribed;
        }
    }
    const bool complete = left == 0;

    // The symbols in canonical order (by code length, then by symbol), in which their codes
    // count up: `start[length]` is where the symbols of each length begin in `sorted`, and each
    // part places its symbols after those of the parts before it.
    uint32_t start[kMaxCodeBits + 2] = {};
    uint32_t place[kParts][kMaxCodeBits + 1];
    for (uint32_t length = 1; length <= kMaxCodeBits; ++length) {
        start[length + 1] = start[length] + lengthCount[length];
        for (uint32_t part = 0, at = start[length]; part < kParts; ++part) {
            place[part][length] = at;
            at += partCount[part][length];
        }
    }
    const uint32_t codes = start[kMaxCodeBits + 1];
    uint16_t sorted[288];  // count <= 288
    for (uint32_t i = 0; i < partSize; ++i) {
        for (uint32_t part = 0; part < kParts; ++part) {
            const uint32_t symbol = part * partSize + i;
            if (symbol < count && lengths[symbol]) {
                sorted[place[part][lengths[symbol]]++] = static_cast<uint16_t>(symbol);
            }
        }
    }

    rootCodeCount_ = 0;
    if (codes == 0) {
        Clear();
        return BuildResult::Incomplete;
    }
    const uint32_t* const payloads = Payloads(alphabet);
    const uint32_t unassigned = kInvalid | rootBits_;

    // The first level, built as wide as the shortest code and then doubled, one code length at
    // a time: at width 2^length every code so far owns exactly the slots of its pattern
    // repeated, so a copy of the table after itself is the table one bit wider. Each code then
    // writes one slot, and the rest is block copies. Patterns no code of up to rootBits bits
    // takes stay unassigned (or get a subtable below).
    uint32_t length = 1;
    while (lengthCount[length] == 0 && length < rootBits_) {
        ++length;
    }
    uint32_t width = uint32_t{1} << length;
    std::fill(entries_, entries_ + width, unassigned);
    uint32_t code = 0;  // the next canonical code, of `length` bits
    uint32_t next = 0;  // its symbol's place in `sorted`
    for (;; ++length, code <<= 1) {
        for (uint32_t i = 0; i < lengthCount[length]; ++i, ++next, ++code) {
            const uint32_t reversed = Reversed(code, length);
            const uint32_t payload = payloads[sorted[next]];
            entries_[reversed] = payload | (length + ExtraBits(payload));
            rootCodes_[rootCodeCount_++] = {static_cast<uint16_t>(reversed),
                                            static_cast<uint8_t>(length)};
        }
        if (length == rootBits_) {
            break;
        }
        std::memcpy(entries_ + width, entries_, width * sizeof(uint32_t));
        width *= 2;
    }

    // Codes longer than rootBits: those that begin with the same rootBits bits follow one
    // another in canonical order, longest last, and share one subtable as wide as the longest
    // of them needs. A code of the next length counts on from the last code of the one before
    // with a zero appended.
    const uint32_t rootMask = (uint32_t{1} << rootBits_) - 1;
    uint32_t used = uint32_t{1} << rootBits_;
    uint32_t subtable = 0;
    uint32_t subtableBits = 0;
    for (; next < codes; ++next) {
        while (next >= start[length + 1]) {
            ++length;
            code <<= 1;
        }
        const uint32_t reversed = Reversed(code, length);
        const uint32_t prefix = reversed & rootMask;
        if ((entries_[prefix] & kSubtable) == 0) {  // the first code with this prefix
            subtableBits =
                LongestWithPrefix(start + 1, codes, next, code, length, rootBits_) - rootBits_;
            const uint32_t size = uint32_t{1} << subtableBits;
            if (used + size > capacity_) {
                Clear();
                return BuildResult::InternalFault;
            }
            entries_[prefix] = used << 16 | kSubtable | subtableBits << 8 | rootBits_;
            if (!complete) {
                std::fill(entries_ + used, entries_ + used + size, kInvalid | subtableBits);
            }
            subtable = used;
            used += size;
        }
        const uint32_t rest = length - rootBits_;
        const uint32_t payload = payloads[sorted[next]];
        Replicate(entries_ + subtable, reversed >> rootBits_, uint32_t{1} << rest,
                  uint32_t{1} << subtableBits, payload | (rest + ExtraBits(payload)));
        ++code;
    }
    return complete ? BuildResult::Complete : BuildResult::Incomplete;
}
