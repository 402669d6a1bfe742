#pragma once
// Helpers of the primitive tests: hexadecimal texts, log text, and the processor paths each
// primitive is run on.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/crypto/CpuFeatures.h"

class Logger;

namespace primitivetest {

using Bytes = std::vector<unsigned char>;

Bytes FromHex(const std::string& hex);  // blanks ignored
std::string ToHex(const unsigned char* bytes, size_t count);
std::string ToHex(const Bytes& bytes);
Bytes FromText(const std::string& text);
std::string LogText(Logger& log);

Bytes RandomBytes(std::mt19937& random, size_t count);
// Random cut points: pieces of 0 to `largest` units, summing to `total` units.
std::vector<size_t> RandomPieces(std::mt19937& random, size_t total, size_t largest);

// A set of processor features to run the primitives with.
struct CpuPath {
    const char* name;
    CpuFeatures features;
};

// The portable path, the 128-bit AES/SHA/carry-less multiply instructions, the 256-bit ones
// (VAES, AVX2, with BMI2), and everything this processor has (AVX-512 too);
// paths the processor cannot take, or that repeat an earlier one here, are left out.
std::vector<CpuPath> PathsOnThisMachine();

// A fixture parametrised by path: every test body runs with its features as the active set.
class OnEveryPath : public ::testing::TestWithParam<CpuPath> {
protected:
    OnEveryPath() : limit_(GetParam().features) {}

private:
    ScopedCpuFeatureLimit limit_;
};

std::string PathName(const ::testing::TestParamInfo<CpuPath>& info);

}  // namespace primitivetest
