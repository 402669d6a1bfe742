// The decoding tables against a plain reading of canonical codes: every bit pattern a decoder can
// meet must decode to the symbol whose code begins it, with that code's length, or be marked
// unassigned with the whole width of its level; and the joined first level must hold exactly the
// literal pairs and length/distance pairs that fit in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compress/HuffmanTable.h"
#include "compress/InflateState2.h"

using namespace huffman;

namespace {

using LiteralTable = InflateState2::LiteralLengthTable;
using DistanceTable = InflateState2::DistanceTable;

constexpr uint32_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint32_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// What a table entry should say for a code position, apart from the bits it takes.
struct Expected {
    uint32_t flags;  // kLiteral, kEndOfBlock, kInvalid or 0 (a length or distance)
    uint32_t value;
    uint32_t extraBits;
};

Expected ExpectedFor(HuffmanTable::Alphabet alphabet, uint32_t symbol) {
    if (alphabet == HuffmanTable::Alphabet::LiteralLength) {
        if (symbol < 256) {
            return {kLiteral, symbol, 0};
        }
        if (symbol == 256) {
            return {kEndOfBlock, 0, 0};
        }
        if (symbol < 286) {
            const uint32_t i = symbol - 257;
            return {0, kLengthBase[i], i < 8 || i == 28 ? 0 : (i - 4) / 4};
        }
        return {kInvalid, 0, 0};
    }
    if (symbol < 30) {
        return {0, kDistanceBase[symbol], symbol < 4 ? 0 : symbol / 2 - 1};
    }
    return {kInvalid, 0, 0};
}

// The canonical codes of `lengths`, bit-reversed as they arrive (first bit lowest).
std::vector<uint32_t> ReversedCodes(const std::vector<uint8_t>& lengths) {
    uint32_t count[16] = {}, next[16] = {};
    for (uint8_t length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    for (uint32_t length = 1, code = 0; length < 16; ++length) {
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<uint32_t> reversed(lengths.size(), 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const uint32_t length = lengths[symbol];
        if (length) {
            const uint32_t code = next[length]++;
            for (uint32_t bit = 0; bit < length; ++bit) {
                reversed[symbol] |= ((code >> (length - 1 - bit)) & 1) << bit;
            }
        }
    }
    return reversed;
}

// The symbol whose code begins the 15-bit pattern, or -1.
int SymbolAt(const std::vector<uint8_t>& lengths, const std::vector<uint32_t>& reversed,
             uint32_t pattern) {
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const uint32_t length = lengths[symbol];
        if (length && (pattern & ((1u << length) - 1)) == reversed[symbol]) {
            return static_cast<int>(symbol);
        }
    }
    return -1;
}

// Random code lengths of `codes` codes of at most 15 bits over `positions` code positions: a
// complete code (a tree grown by splitting leaves, often the deepest one so that long codes
// appear), then with `dropLeaves` codes taken away (an incomplete code).
std::vector<uint8_t> RandomLengths(std::mt19937& random, uint32_t positions, uint32_t codes,
                                   uint32_t dropLeaves) {
    codes = std::min(codes, positions);
    std::vector<uint8_t> depths = {0};
    while (depths.size() < codes) {
        size_t pick = random() % depths.size();
        if (random() % 2) {  // the deepest leaf that can still split
            for (size_t i = 0; i < depths.size(); ++i) {
                if (depths[i] < 15 && (depths[pick] == 15 || depths[i] > depths[pick])) {
                    pick = i;
                }
            }
        }
        if (depths[pick] == 15) {
            continue;
        }
        const uint8_t depth = depths[pick] + 1;
        depths[pick] = depth;
        depths.push_back(depth);
    }
    std::shuffle(depths.begin(), depths.end(), random);
    depths.resize(depths.size() - std::min<size_t>(dropLeaves, depths.size() - 1));
    std::vector<uint8_t> lengths(positions, 0);
    std::vector<uint32_t> symbols(positions);
    for (uint32_t i = 0; i < positions; ++i) {
        symbols[i] = i;
    }
    std::shuffle(symbols.begin(), symbols.end(), random);
    for (size_t i = 0; i < depths.size(); ++i) {
        lengths[symbols[i]] = depths[i];
    }
    return lengths;
}

// Decodes the 15-bit `pattern` with `table` as a decoder does (first level, then subtable) and
// checks the entry against the code.
testing::AssertionResult DecodesLikeTheCode(const HuffmanTable& table,
                                            HuffmanTable::Alphabet alphabet,
                                            const std::vector<uint8_t>& lengths,
                                            const std::vector<uint32_t>& reversed,
                                            uint32_t pattern) {
    const uint32_t root = table.RootBits();
    uint32_t entry = table.Entries()[pattern & ((1u << root) - 1)];
    uint32_t levelBits = 0;      // the bits before the entry's own
    uint32_t levelWidth = root;  // the width of the entry's level
    if (entry & kSubtable) {
        levelBits = root;
        levelWidth = SubtableBits(entry);
        entry = table.Entries()[Value(entry) + ((pattern >> root) & ((1u << levelWidth) - 1))];
    }
    const int symbol = SymbolAt(lengths, reversed, pattern);
    if (symbol < 0) {
        if (!(entry & kInvalid)) {
            return testing::AssertionFailure() << "pattern " << pattern << " is unassigned";
        }
        if (TakenBits(entry) != levelWidth) {
            return testing::AssertionFailure()
                   << "unassigned pattern " << pattern << " takes " << TakenBits(entry) << " bits";
        }
        return testing::AssertionSuccess();
    }
    const Expected expected = ExpectedFor(alphabet, static_cast<uint32_t>(symbol));
    const uint32_t codeBits = lengths[symbol] - levelBits;
    const bool right =
        (entry & (kLiteral | kEndOfBlock | kSubtable | kInvalid)) == expected.flags &&
        (expected.flags == kInvalid || expected.flags == kEndOfBlock ||
         Value(entry) == expected.value) &&
        ExtraBits(entry) == expected.extraBits && TakenBits(entry) == codeBits + expected.extraBits;
    if (!right) {
        return testing::AssertionFailure()
               << "pattern " << pattern << " (symbol " << symbol << ", " << int{lengths[symbol]}
               << " bits) has entry " << std::hex << entry;
    }
    return testing::AssertionSuccess();
}

}  // namespace

// Complete and incomplete codes of both big alphabets, with codes from 1 to 15 bits (so with
// and without subtables, one or many per first-level slot), including the positions outside
// the alphabet: every 15-bit pattern decodes as the code says.
TEST(HuffmanTable, EveryPatternDecodesToTheSymbolOfItsCode) {
    std::mt19937 random(2024);
    LiteralTable literals;
    DistanceTable distances;
    for (int round = 0; round < 60; ++round) {
        const bool literal = round % 2 == 0;
        const uint32_t positions = literal ? 288 : 32;
        const uint32_t codes = 1 + random() % positions;
        const uint32_t drop = round % 3 == 0 ? 1 + random() % 3 : 0;
        const std::vector<uint8_t> lengths =
            RandomLengths(random, positions, std::max(codes, 2u), drop);
        const auto alphabet =
            literal ? HuffmanTable::Alphabet::LiteralLength : HuffmanTable::Alphabet::Distance;
        HuffmanTable& table = literal ? static_cast<HuffmanTable&>(literals) : distances;
        const auto result = table.Build(alphabet, lengths.data(), positions);
        EXPECT_EQ(result, drop ? HuffmanTable::BuildResult::Incomplete
                               : HuffmanTable::BuildResult::Complete)
            << "round " << round;
        const std::vector<uint32_t> reversed = ReversedCodes(lengths);
        for (uint32_t pattern = 0; pattern < (1u << 15); ++pattern) {
            ASSERT_TRUE(DecodesLikeTheCode(table, alphabet, lengths, reversed, pattern))
                << "round " << round;
        }
    }
}

TEST(HuffmanTable, OverSubscribedAndEmptyCodesLeaveNoSymbol) {
    struct Case {
        const char* name;
        std::vector<uint8_t> lengths;
        HuffmanTable::BuildResult result;
    };
    const Case cases[] = {
        {"three codes of one bit", {1, 1, 1}, HuffmanTable::BuildResult::OverSubscribed},
        {"one code too many at 15 bits",
         [] {
             std::vector<uint8_t> lengths(30, 0);
             lengths[0] = 1;
             for (int i = 1; i <= 14; ++i) {
                 lengths[i] = static_cast<uint8_t>(i + 1);
             }
             lengths[15] = lengths[16] = 15;
             return lengths;
         }(),
         HuffmanTable::BuildResult::OverSubscribed},
        {"no codes", std::vector<uint8_t>(30, 0), HuffmanTable::BuildResult::Incomplete},
    };
    DistanceTable table;
    for (const Case& c : cases) {
        EXPECT_EQ(table.Build(HuffmanTable::Alphabet::Distance, c.lengths.data(),
                              static_cast<uint32_t>(c.lengths.size())),
                  c.result)
            << c.name;
        for (uint32_t slot = 0; slot < 256; ++slot) {
            ASSERT_EQ(table.Entries()[slot], kInvalid | 8u) << c.name << ", slot " << slot;
        }
        EXPECT_EQ(table.RootCodeCount(), 0u) << c.name;
    }
}

// The joined first level against its definition, slot by slot: a literal whose following bits
// hold a whole literal code of the first level becomes a pair; a length whose extra bits and a
// whole first-level distance code fit in the slot becomes a match entry; every other slot is the
// plain table's.
TEST(HuffmanTable, JoinedLevelHoldsExactlyThePairsThatFit) {
    std::mt19937 random(77);
    LiteralTable literals;
    DistanceTable distances;
    InflateState2::LiteralLengthMultiSymbol joined;
    uint32_t pairs = 0, matches = 0;
    for (int round = 0; round < 200; ++round) {
        // Few codes make short codes, so that pairs fit; some rounds use the fixed code.
        std::vector<uint8_t> literalLengths =
            RandomLengths(random, 286, 2 + random() % (round % 2 ? 20 : 286), 0);
        std::vector<uint8_t> distanceLengths =
            RandomLengths(random, 32, 1 + random() % 32, round % 4 == 0 ? 1 : 0);
        if (round % 10 == 0) {
            std::fill(literalLengths.begin(), literalLengths.begin() + 144, 8);
            std::fill(literalLengths.begin() + 144, literalLengths.begin() + 256, 9);
            std::fill(literalLengths.begin() + 256, literalLengths.begin() + 280, 7);
            std::fill(literalLengths.begin() + 280, literalLengths.end(), 8);
        }
        literals.Build(HuffmanTable::Alphabet::LiteralLength, literalLengths.data(), 286);
        distances.Build(HuffmanTable::Alphabet::Distance, distanceLengths.data(), 32);
        joined.Build(literals, distances);
        const uint32_t* plain = literals.Entries();
        for (uint32_t slot = 0; slot < 2048; ++slot) {
            const uint32_t first = plain[slot];
            uint32_t expected = first;
            if (first & kLiteral) {
                const uint32_t second = plain[slot >> TakenBits(first)];
                if ((second & kLiteral) && TakenBits(first) + TakenBits(second) <= 11) {
                    expected = (Value(first) | Value(second) << 8) << 16 | kLiteral |
                               kSecondLiteral | (TakenBits(first) + TakenBits(second));
                    ++pairs;
                }
            } else if (!(first & (kEndOfBlock | kSubtable | kInvalid))) {
                const uint32_t used = TakenBits(first);
                const uint32_t distanceSlot = (slot >> used) & 0xFF;
                const uint32_t distance = distances.Entries()[distanceSlot];
                const uint32_t beforeExtra = used + CodeBits(distance);
                if (!(distance & (kSubtable | kInvalid)) && beforeExtra <= 11) {
                    const uint32_t extra =
                        (slot >> CodeBits(first)) & ((1u << ExtraBits(first)) - 1);
                    expected = distanceSlot << 24 | (Value(first) + extra - 3) << 16 | kMatch |
                               beforeExtra << 8 | (beforeExtra + ExtraBits(distance));
                    ++matches;
                }
            }
            // The distance slot of a match may be any slot of its code: compare what it leads to.
            uint32_t got = joined.Entries()[slot];
            if ((got & kMatch) == kMatch && (expected & kMatch) == kMatch) {
                ASSERT_EQ(distances.Entries()[got >> 24], distances.Entries()[expected >> 24])
                    << "round " << round << ", slot " << slot;
                got &= 0xFFFFFF;
                expected &= 0xFFFFFF;
            }
            ASSERT_EQ(got, expected)
                << "round " << round << ", slot " << slot << std::hex << ", plain entry " << first;
        }
    }
    EXPECT_GT(pairs, 1000u);  // the rounds did reach both kinds of joined entry
    EXPECT_GT(matches, 1000u);
}
