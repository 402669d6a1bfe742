#pragma once
// InflateFastLoop: the hot loop of the inflate decoder, which decodes the Huffman-coded data of
// a block while input and output are far enough from their ends that no symbol needs checking.
//
// Contract: decoding starts at `out` and goes on while `out` is below `outputLimit` and at least
// kInputMargin bytes of input are left; it stops early at the end of the block or at a bad code.
// It reads no input beyond the reader's end. It writes output beyond `outputLimit`, by up to
// kOutputOverrun bytes, and back references read up to 32768 bytes before the output; the
// caller provides both. Every symbol is consumed whole: the reader and `out` are left exactly
// after the last symbol decoded, so the careful one-symbol decoder can take over from there.
//
// Two builds of the same loop: one for any x86-64 (or other) processor, and one that uses the
// BMI2 shifts (shift by a register without touching the flags, extract the low n bits), chosen
// at run time where the processor has them. Run picks the fast one; RunPortable is there so that
// tests can hold the two against each other.

#include <cstddef>
#include <cstdint>

#include "compress/BitReader.h"

namespace inflatefast {

// Whole-code lookups need the first level of the literal/length table to be this wide (its
// pair entries included) and the distance table's first level to be this wide.
constexpr uint32_t kLiteralLengthRootBits = 11;
constexpr uint32_t kDistanceRootBits = 8;

// The least input left for a pass of the loop (a pass loads at most 15 bytes ahead), and the
// most a pass writes beyond the output limit (a back reference of 258 bytes started just below
// it, with the whole words of its copy).
constexpr size_t kInputMargin = 16;
constexpr size_t kOutputOverrun = 258 + 64;

enum class End {
    Margin,      // the input or the output came too near its end: the careful decoder goes on
    EndOfBlock,  // the end-of-block code was taken
    BadCode,     // a bit pattern no code assigns, or a symbol outside the alphabet: decoding
                 // has to stop (the reader is left inside the bad item)
};

// The block's tables: the first level of the literal/length table with its joined symbols
// (MultiSymbolTable), the whole literal/length table (for its second level), the distance table.
struct Tables {
    const uint32_t* multiSymbol;
    const uint32_t* literals;
    const uint32_t* distances;
};

End Run(BitReader& in, unsigned char*& out, const unsigned char* outputLimit, const Tables& tables);
End RunPortable(BitReader& in, unsigned char*& out, const unsigned char* outputLimit,
                const Tables& tables);

}  // namespace inflatefast
