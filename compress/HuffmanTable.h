#pragma once
// HuffmanTable: a table-driven decoder for one canonical Huffman code of deflate (the code of
// the code lengths, of literals/lengths, or of distances).
//
// Decoding is one lookup for most symbols: the next `rootBits` input bits index the first-level
// table directly. Codes longer than that go through one second-level table (a "subtable"),
// reached from a first-level pointer entry and indexed by the bits after the first rootBits.
//
// Every entry is one 32-bit word:
//   bits 31..16  value: a literal byte, a length or distance base, a code-length symbol, or
//                (pointer entries) the index where the subtable starts
//   bit  15      kLiteral
//   bit  14      kEndOfBlock
//   bit  13      kSubtable     (a pointer to the second level)
//   bit  12      kInvalid      (no symbol: a bit pattern the code leaves unassigned, or a symbol
//                               that exists in the code but not in the alphabet, such as
//                               literal/length 286 and 287 or distances 30 and 31)
//   bits 11..8   the number of extra bits that follow the code (lengths and distances), or the
//                index width of the subtable (pointer entries)
//   bits  7..0   all the bits the entry takes: the code's length in a first-level entry, the
//                rest of it in a subtable entry, and for lengths and distances their extra bits
//                as well; rootBits in a pointer entry. The entry of an unassigned pattern takes
//                the whole width of its level, so a caller that checks it has that many bits
//                knows the pattern really is unassigned and is not merely cut short.
// Lengths and distances carry no flag: an entry with none of the four flags is one of them.
// The low byte is laid out for the hot loop: it drops a symbol with its extra bits by shifting
// the bit buffer by the entry itself (a 64-bit shift uses only the count's low six bits), so
// the next lookup waits for no arithmetic on the entry.
//
// MultiSymbolTable is a second form of a literal/length table's first level for the decoder's
// hot loop, whose entries may stand for two symbols at once:
// - where the bits of a slot hold two whole literal codes, its entry gives both literals
//   (first in the low byte of the value) and the bits of both codes, with kSecondLiteral set;
// - where they hold a length code with all its extra bits and then a whole distance code, its
//   entry (a match entry, flagged kMatch) gives the length, the distance table's slot, where
//   the distance's extra bits start, and all the bits taken, those extra bits included:
//     bits 31..24  the distance table slot (its first level) of the distance code
//     bits 23..16  the length - 3
//     bits 15..12  kMatch (kSubtable and kInvalid together, which no other entry has)
//     bits 11..8   the bits before the distance's extra bits
//     bits  7..0   all the bits taken
//
// Every slot of every level is written when a table is built, so a lookup never reads an
// unfilled entry; Clear() leaves a table whose every slot is invalid (a missing table).
//
// Cost of Build: the symbols are sorted by code length (one counting pass), then the first level
// is written one code length at a time, each code one slot, and doubled by block copies as the
// codes get longer; only subtable slots are written one by one. A dynamic block builds its
// tables anew, so on data with many small blocks this cost shows beside the decoding itself.

#include <cstdint>
#include <cstring>

namespace huffman {

constexpr uint32_t kLiteral = 0x8000;
constexpr uint32_t kEndOfBlock = 0x4000;
constexpr uint32_t kSubtable = 0x2000;
constexpr uint32_t kInvalid = 0x1000;
constexpr uint32_t kSecondLiteral = 0x0100;        // MultiSymbolTable entries only, with kLiteral
constexpr uint32_t kMatch = kSubtable | kInvalid;  // MultiSymbolTable entries only

constexpr uint32_t Value(uint32_t entry) {
    return entry >> 16;
}
constexpr uint32_t ExtraBits(uint32_t entry) {
    return (entry >> 8) & 0xF;
}
constexpr uint32_t SubtableBits(uint32_t pointerEntry) {
    return ExtraBits(pointerEntry);
}
constexpr uint32_t TakenBits(uint32_t entry) {
    return entry & 0xFF;
}
// The code's own bits, before its extra bits.
constexpr uint32_t CodeBits(uint32_t entry) {
    return TakenBits(entry) - ExtraBits(entry);
}

// The longest code deflate allows, and the widest first level a table may have.
constexpr uint32_t kMaxCodeBits = 15;
constexpr uint32_t kMaxRootBits = 11;

}  // namespace huffman

class HuffmanTable {
public:
    // Which symbols the code's positions stand for.
    enum class Alphabet { CodeLengths, LiteralLength, Distance };

    enum class BuildResult {
        Complete,        // every bit pattern decodes to a symbol
        Incomplete,      // some patterns are unassigned (their entries are invalid)
        OverSubscribed,  // more codes than bit patterns: no table (Clear() was applied)
        InternalFault,   // more symbols than the alphabet has, or the storage would overflow;
                         // impossible for any input, checked so that it can never corrupt memory
    };

    // Builds the table for `count` code lengths (0 = symbol unused, else 1..15).
    BuildResult Build(Alphabet alphabet, const uint8_t* lengths, uint32_t count);
    void Clear();

    const uint32_t* Entries() const { return entries_; }
    uint32_t RootBits() const { return rootBits_; }

    // The codes that decode in the first level, as their first slot (the code's bits, reversed)
    // and their length: the code owns the slots index + k * 2^length. In canonical order, so
    // the shortest come first. None after Clear().
    struct RootCode {
        uint16_t index;
        uint8_t length;
    };
    const RootCode* RootCodes() const { return rootCodes_; }
    uint32_t RootCodeCount() const { return rootCodeCount_; }

protected:
    // The storage belongs to the subclass and holds `capacity` entries (see SizedHuffmanTable).
    HuffmanTable(uint32_t* storage, uint32_t capacity, uint32_t rootBits)
        : entries_(storage), capacity_(capacity), rootBits_(rootBits) {}
    ~HuffmanTable() = default;
    HuffmanTable(const HuffmanTable&) = delete;
    HuffmanTable& operator=(const HuffmanTable&) = delete;

private:
    uint32_t* entries_;
    uint32_t capacity_;
    uint32_t rootBits_;
    RootCode rootCodes_[288];  // no more codes than the largest alphabet's positions
    uint32_t rootCodeCount_ = 0;
};

// A table with its storage, sized for the worst case of `kSymbols` symbols with codes of up to
// `kMaxBits` bits and a first level `kRoot` bits wide: the first level plus one subtable of
// 2^(kMaxBits - kRoot) slots for every first-level slot that can lead to a longer code (no more
// than there are symbols, nor than there are slots).
template <uint32_t kRoot, uint32_t kSymbols, uint32_t kMaxBits = huffman::kMaxCodeBits>
class SizedHuffmanTable : public HuffmanTable {
public:
    static_assert(kRoot <= huffman::kMaxRootBits && kRoot <= kMaxBits &&
                  kMaxBits <= huffman::kMaxCodeBits);
    static constexpr uint32_t kRootSlots = uint32_t{1} << kRoot;
    static constexpr uint32_t kSubtableSlots = uint32_t{1} << (kMaxBits - kRoot);
    static constexpr uint32_t kCapacity =
        kRootSlots + (kSymbols < kRootSlots ? kSymbols : kRootSlots) * kSubtableSlots;

    SizedHuffmanTable() : HuffmanTable(storage_, kCapacity, kRoot) { Clear(); }

private:
    uint32_t storage_[kCapacity];
};

// The first level of a literal/length table with pairs of literals and length/distance pairs
// joined (see above). Every other entry is the table's own. Building it copies the first
// level, then visits only the slots of the codes that may be joined with a second one: for
// literals those whose code leaves room for the shortest literal code after it, for lengths
// the slots that a fitting distance code continues.
template <uint32_t kRoot>
class MultiSymbolTable {
public:
    static_assert(kRoot <= 15, "the bits before a distance's extra bits take four bits");

    // `literals` has a first level kRoot bits wide; `distances` is the block's distance
    // table, whose first level is 8 bits wide (a match entry keeps a slot of it in 8 bits).
    void Build(const HuffmanTable& literals, const HuffmanTable& distances) {
        using namespace huffman;
        const uint32_t* entries = literals.Entries();
        // In 64-byte blocks: one fixed 8 KB copy is made a string instruction, slower to start.
        for (uint32_t slot = 0; slot < kSlots; slot += 16) {
            std::memcpy(entries_ + slot, entries + slot, 64);
        }
        uint32_t shortestLiteral = kMaxCodeBits + 1;
        for (uint32_t i = 0; i < literals.RootCodeCount(); ++i) {
            const HuffmanTable::RootCode code = literals.RootCodes()[i];
            if ((entries[code.index] & kLiteral) && code.length < shortestLiteral) {
                shortestLiteral = code.length;
            }
        }
        for (uint32_t i = 0; i < literals.RootCodeCount(); ++i) {
            const HuffmanTable::RootCode code = literals.RootCodes()[i];
            const uint32_t first = entries[code.index];
            if (first & kLiteral) {
                if (code.length + shortestLiteral <= kRoot) {
                    JoinLiterals(entries, code, first);
                }
            } else if (!(first & kEndOfBlock)) {
                JoinMatches(distances, code, first);
            }
        }
    }
    const uint32_t* Entries() const { return entries_; }

private:
    // The slots of literal code `code`: where the bits after it hold a whole literal code too,
    // both literals. Without a branch on the second entry, which no predictor learns.
    void JoinLiterals(const uint32_t* entries, HuffmanTable::RootCode code, uint32_t first) {
        using namespace huffman;
        for (uint32_t rest = 0; rest < (uint32_t{1} << (kRoot - code.length)); ++rest) {
            const uint32_t second = entries[rest];
            const uint32_t both = code.length + TakenBits(second);
            const uint32_t pair =
                (Value(first) | Value(second) << 8) << 16 | kLiteral | kSecondLiteral | both;
            const uint32_t keep = 0u - (((second & kLiteral) >> 15) & Fits(both));
            entries_[code.index | rest << code.length] = (pair & keep) | (first & ~keep);
        }
    }

    // The slots of length code `code` (whose entry `first` takes its extra bits too) where the
    // extra bits and a whole distance code of the first level follow within the slot: for
    // every value of the extra bits and every distance code short enough, one match entry,
    // written to every slot that begins with those bits. Only the slots that get a match
    // entry are visited, with an entry worked out once for all of them.
    void JoinMatches(const HuffmanTable& distances, HuffmanTable::RootCode code, uint32_t first) {
        using namespace huffman;
        const uint32_t used = TakenBits(first);
        const uint32_t extraBits = ExtraBits(first);
        const HuffmanTable::RootCode* distanceCodes = distances.RootCodes();
        const uint32_t distanceCount = distances.RootCodeCount();
        // The distance codes come shortest first: stop at the first that does not fit.
        for (uint32_t i = 0; i < distanceCount && used + distanceCodes[i].length <= kRoot; ++i) {
            const HuffmanTable::RootCode distanceCode = distanceCodes[i];
            const uint32_t distance = distances.Entries()[distanceCode.index];
            if (distance & kInvalid) {
                continue;  // a distance code outside the alphabet stays for the slow road
            }
            const uint32_t beforeExtra = used + distanceCode.length;
            const uint32_t shared = uint32_t{distanceCode.index} << 24 | kMatch | beforeExtra << 8 |
                                    (beforeExtra + ExtraBits(distance));
            for (uint32_t extra = 0; extra < (uint32_t{1} << extraBits); ++extra) {
                const uint32_t match = shared | ((Value(first) + extra - 3) & 0xFF) << 16;
                const uint32_t pattern =
                    code.index | (extra | uint32_t{distanceCode.index} << extraBits) << code.length;
                for (uint32_t slot = pattern; slot < (uint32_t{1} << kRoot);
                     slot += uint32_t{1} << beforeExtra) {
                    entries_[slot] = match;
                }
            }
        }
    }

    // 1 where `bits` (far below 2^31) fit in the first level.
    static uint32_t Fits(uint32_t bits) { return (bits - kRoot - 1) >> 31; }

    static constexpr uint32_t kSlots = uint32_t{1} << kRoot;
    uint32_t entries_[kSlots];
};
