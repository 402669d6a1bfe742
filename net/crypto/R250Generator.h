#pragma once
// R250Generator: the R250 shift-register generator of Kirkpatrick and Stoll, seeded from the
// operating system's random source.
//
// State: 250 words r[0..249], index j (from 0) and index k (from 103). Each word of the stream
// is r[j] ^= r[k], after which both indices advance modulo 250.
//
// Seeding (on first use, and again when the non-zero form has rejected too many words): j = 0,
// k = 103, the 250 words from 1000 seed bytes (each word from four bytes, least significant
// first), then for i from 0 to 31 the word r[3 + 7i] gets bit 31 - i set and every bit above it
// cleared, which makes the 32 bit columns linearly independent. The seed bytes come from the
// seed source; when it fails, the C library's rand(), seeded with the millisecond tick count,
// fills the words from r[249] down to r[0], each ((b << 15) | a) << 2 | (c & 3) of three
// successive values a, b, c.
//
// NOT FOR SECRETS. Every output word is a fixed XOR of the 8000 seed bits, so anyone who sees
// enough output can solve for the state and predict the rest. Keys, randoms sent beside them and
// padding come from QuorvelRand, which draws on the operating system instead.
//
// One generator belongs to one owner; it has no lock of its own.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "net/crypto/RandomWords.h"

class R250Generator : public RandomWords {
public:
    static constexpr int kWordCount = 250;
    static constexpr size_t kSeedBytes = 4 * kWordCount;

    // Fills `count` seed bytes; false when it cannot (the C library fallback then seeds).
    using SeedSource = std::function<bool(unsigned char* bytes, size_t count)>;

    // Seeded from the operating system's random source on first use.
    R250Generator();
    // Seeded from `source` on first use and on every re-seed.
    explicit R250Generator(SeedSource source);
    ~R250Generator() override;

    // Seeds from exactly these 1000 bytes (the same bytes give the same stream).
    void SeedFrom(const unsigned char (&seed)[kSeedBytes]);

    bool NextWord(uint32_t& word) override;
    bool Reseed() override;

    bool IsSeeded() const { return seeded_; }

private:
    void SeedFromCLibrary();
    void FinishSeeding();

    SeedSource source_;
    uint32_t r_[kWordCount] = {};
    int j_ = 0;
    int k_ = 103;
    bool seeded_ = false;
};
