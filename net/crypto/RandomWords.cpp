/*
 * Turns the 32-bit words from a subclass's NextWord into bytes appended to a DataBuffer, either as
 * they come or keeping only words with no zero byte, in which case the source is re-seeded through
 * Reseed after too many rejections. Both public calls go through AppendWords. It reserves all the
 * room first, wipes each word's temporaries as it goes and, on failure, wipes and removes every
 * byte it added.
 */
#include "net/crypto/RandomWords.h"

#include "core/DataBuffer.h"
#include "core/SecureWipe.h"

namespace {

// True when any one of the four bytes is zero; for example 0x12003456 is rejected for its third
// byte from the low end.
bool HasZeroByte(uint32_t word) {
    return (word & 0xFFu) == 0 || (word & 0xFF00u) == 0 || (word & 0xFF0000u) == 0 ||
           (word & 0xFF000000u) == 0;
}

}  // namespace

RandomWords::~RandomWords() = default;

bool RandomWords::RandomBytes(uint32_t count, DataBuffer& out) {
    return AppendWords(count, out, false);
}

bool RandomWords::RandomNonZeroBytes(uint32_t count, DataBuffer& out) {
    return AppendWords(count, out, true);
}

bool RandomWords::NextNonZeroWord(uint32_t& word) {
    int rejected = 0;
    for (;;) {
        if (!NextWord(word)) {
            return false;
        }
        if (!HasZeroByte(word)) {
            return true;
        }
        // The count lives only for this call. After the 101st rejection in a row the source is
        // re-seeded and the count restarts, so the loop ends only on an accepted word or a
        // failure.
        if (++rejected > kMaxRejectedWords) {
            if (!Reseed()) {
                return false;
            }
            rejected = 0;
        }
    }
}

bool RandomWords::AppendWords(uint32_t count, DataBuffer& out, bool nonZeroOnly) {
    if (count == 0) {
        return true;
    }
    const uint32_t before = out.GetSize();
    // Rounds up to whole words: count 5 gives 1 + 1 = 2 words, or 8 bytes, of which 3 are trimmed
    // at the end.
    const uint32_t wordCount = count / 4 + (count % 4 != 0 ? 1 : 0);
    // Room for every whole word up front: a buffer that grows mid-way would leave copies of the
    // random bytes in the blocks it frees.
    if (static_cast<uint64_t>(before) + 4ull * wordCount > UINT32_MAX ||
        !out.EnsureCapacity(before + 4 * wordCount)) {
        return false;
    }
    for (uint32_t i = 0; i < wordCount; ++i) {
        uint32_t word = 0;
        bool ok = nonZeroOnly ? NextNonZeroWord(word) : NextWord(word);
        unsigned char bytes[4] = {
            static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
            static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
        ok = ok && out.Append(bytes, 4);
        SecureWipeObject(bytes);
        SecureWipeObject(word);
        if (!ok) {
            // Wipes and drops everything this call appended, so the buffer's size is back to what
            // it was.
            SecureWipe(out.GetMutableData() + before, out.GetSize() - before);
            out.Shorten(out.GetSize() - before);
            return false;
        }
    }
    const uint32_t excess = 4 * wordCount - count;
    // The unused tail of the last word is wiped before it is cut off; count 5 leaves an excess of
    // 3, count 8 leaves 0.
    SecureWipe(out.GetMutableData() + before + count, excess);
    out.Shorten(excess);
    return true;
}
