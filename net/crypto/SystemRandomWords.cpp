/*
 * Hands out system random words from a 64-word block, refills the block when it is spent, and
 * zeroes each word as it is handed out.
 */
#include "net/crypto/SystemRandomWords.h"

#include "core/SecureWipe.h"
#include "platform/SystemRandom.h"

SystemRandomWords::~SystemRandomWords() {
    SecureWipeObject(block_);
}

bool SystemRandomWords::NextWord(uint32_t& word) {
    if (next_ == kBlockWords) {
        // After a failed fill, next_ stays at kBlockWords, so the next call tries again.
        if (!platform::FillSystemRandom(block_, sizeof(block_))) {
            SecureWipeObject(block_);
            return false;
        }
        next_ = 0;
    }
    word = block_[next_];
    block_[next_] = 0;
    ++next_;
    return true;
}

bool SystemRandomWords::Reseed() {
    SecureWipeObject(block_);
    next_ = kBlockWords;
    return true;
}
