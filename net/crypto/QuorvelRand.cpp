#include "net/crypto/QuorvelRand.h"

#include <mutex>

#include "net/crypto/SystemRandomWords.h"

namespace {

// The process's generator and its lock, made on first use (and never destroyed, so that a
// late caller during process exit still finds them). Every call ends with a re-seed, which wipes
// the words fetched but not used: no randomness outlives the call that drew it.
struct SharedGenerator {
    std::mutex lock;
    SystemRandomWords words;
};

SharedGenerator& Shared() {
    static SharedGenerator* shared = new SharedGenerator;
    return *shared;
}

}  // namespace

bool QuorvelRand::RandomBytes(uint32_t count, DataBuffer& out) {
    SharedGenerator& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    bool ok = shared.words.RandomBytes(count, out);
    shared.words.Reseed();
    return ok;
}

bool QuorvelRand::RandomNonZeroBytes(uint32_t count, DataBuffer& out) {
    SharedGenerator& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    bool ok = shared.words.RandomNonZeroBytes(count, out);
    shared.words.Reseed();
    return ok;
}
