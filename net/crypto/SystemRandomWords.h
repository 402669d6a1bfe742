#pragma once
// SystemRandomWords: random words from the operating system's cryptographic source. Words are
// fetched 64 at a time (one system call serves a whole pre-master secret or padding string); a
// word is wiped from the block as it is handed out, so the block never holds spent randomness.
//
// One object belongs to one owner; QuorvelRand puts a lock around the process-wide one.

#include <cstdint>

#include "net/crypto/RandomWords.h"

class SystemRandomWords : public RandomWords {
public:
    SystemRandomWords() = default;
    ~SystemRandomWords() override;

    bool NextWord(uint32_t& word) override;
    // Drops the words fetched but not yet handed out.
    bool Reseed() override;

private:
    static constexpr int kBlockWords = 64;

    uint32_t block_[kBlockWords] = {};
    int next_ = kBlockWords;  // index of the next unused word; kBlockWords: block is empty
};
