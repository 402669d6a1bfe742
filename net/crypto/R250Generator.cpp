/*
 * Runs the R250 shift-register generator. Seeding fills r_ from the seed source or, when that
 * fails, from rand(); FinishSeeding then resets the indices and forces a diagonal of set bits.
 * NextWord seeds on first use, then XORs word j_ with the word 103 places ahead and returns it.
 */
#include "net/crypto/R250Generator.h"

#include <cstdlib>
#include <utility>

#include "core/SecureWipe.h"
#include "platform/Clock.h"
#include "platform/SystemRandom.h"

namespace {

constexpr int kFirstTapIndex = 103;

}  // namespace

R250Generator::R250Generator() : R250Generator(platform::FillSystemRandom) {}

R250Generator::R250Generator(SeedSource source) : source_(std::move(source)) {}

R250Generator::~R250Generator() {
    SecureWipeObject(r_);
}

void R250Generator::SeedFrom(const unsigned char (&seed)[kSeedBytes]) {
    for (int i = 0; i < kWordCount; ++i) {
        const unsigned char* p = seed + 4 * i;
        r_[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    FinishSeeding();
}

bool R250Generator::Reseed() {
    unsigned char seed[kSeedBytes];
    // An empty or failing source falls back to the C library, so Reseed returns true either way.
    if (source_ && source_(seed, sizeof(seed))) {
        SeedFrom(seed);
    } else {
        SeedFromCLibrary();
    }
    SecureWipeObject(seed);
    return true;
}

void R250Generator::SeedFromCLibrary() {
    std::srand(platform::TickCount());
    for (int i = kWordCount - 1; i >= 0; --i) {
        uint32_t a = static_cast<uint32_t>(std::rand());
        uint32_t b = static_cast<uint32_t>(std::rand());
        uint32_t c = static_cast<uint32_t>(std::rand());
        // a lands from bit 2 up, b 15 places above it, and c's two low bits fill bits 0 and 1.
        // Bits of b shifted past bit 31 are dropped.
        r_[i] = ((b << 15) | a) << 2 | (c & 3);
    }
    FinishSeeding();
}

void R250Generator::FinishSeeding() {
    j_ = 0;
    k_ = kFirstTapIndex;
    // A diagonal of set bits, each with only zeros above it, keeps the 32 bit columns of the
    // state linearly independent whatever the seed was.
    for (int i = 0; i < 32; ++i) {
        const uint32_t bit = 0x80000000u >> i;
        // This touches words 3, 10, … 220. For i = 0 the mask keeps every bit and sets bit 31; for
        // i = 31 the word becomes exactly 1.
        uint32_t& word = r_[3 + 7 * i];
        word = (word & (bit | (bit - 1))) | bit;
    }
    seeded_ = true;
}

bool R250Generator::NextWord(uint32_t& word) {
    if (!seeded_ && !Reseed()) {
        return false;
    }
    // k_ stays 103 ahead of j_ modulo 250; when j_ wraps from 249 to 0, k_ goes from 102 to 103.
    r_[j_] ^= r_[k_];
    word = r_[j_];
    j_ = (j_ + 1) % kWordCount;
    k_ = (k_ + 1) % kWordCount;
    return true;
}
