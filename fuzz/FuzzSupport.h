#pragma once
// What every fuzzing harness shares.

#include <cstdlib>

// A promise of the code under test that the input broke: abort, so that libFuzzer (or the
// replay of the seed corpus under CTest) reports the input as a finding.
inline void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}
