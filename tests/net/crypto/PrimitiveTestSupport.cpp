/*
 * Conversions between bytes, hexadecimal text and strings, plus random byte strings and piece
 * lengths drawn from a caller's std::mt19937, so a fixed seed gives the same inputs on every run.
 * PathsOnThisMachine builds the processor feature sets that OnEveryPath fixtures are instantiated
 * over, and PathName turns each one into the suffix of a test name.
 */
#include "tests/net/crypto/PrimitiveTestSupport.h"

#include <cctype>

#include "core/Logger.h"
#include "core/StringBuffer.h"

namespace primitivetest {

// Pairs hex digits into bytes, high digit first, skipping whitespace anywhere, even between the
// two digits of a pair. For example "0a f f" gives {0x0a, 0xff}. A final unpaired digit is
// dropped.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    int high = -1;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        const int value = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<unsigned char>(high * 16 + value));
            high = -1;
        }
    }
    return bytes;
}

// Two lowercase digits per byte, high nibble first.
std::string ToHex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

Bytes FromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

// Each byte is the low 8 bits of one draw, so a count of n consumes exactly n draws.
Bytes RandomBytes(std::mt19937& random, size_t count) {
    Bytes bytes(count);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

// Each piece is 0 to `largest`, and the last one is cut to what remains. For example, total 5 with
// largest 3 and draws 3, 0, 7 gives 3, 0, 2. A total of 0 gives an empty list.
std::vector<size_t> RandomPieces(std::mt19937& random, size_t total, size_t largest) {
    std::vector<size_t> pieces;
    while (total > 0) {
        size_t piece = random() % (largest + 1);
        piece = piece > total ? total : piece;
        pieces.push_back(piece);
        total -= piece;
    }
    return pieces;
}

// Portable always comes first. The narrow set copies only aesNi, shaNi and pclmul from the
// detected features; the wide set is everything detected except AVX-512. Each later path is added
// only when its features are present.
std::vector<CpuPath> PathsOnThisMachine() {
    const CpuFeatures detected = CpuFeatures::Detected();
    CpuFeatures narrow;
    narrow.aesNi = detected.aesNi;
    narrow.shaNi = detected.shaNi;
    narrow.pclmul = detected.pclmul;
    std::vector<CpuPath> paths = {{"Portable", CpuFeatures::None()}};
    if (narrow.aesNi || narrow.shaNi || narrow.pclmul) {
        paths.push_back({"AesNiShaNi", narrow});
    }
    CpuFeatures wide = detected;
    wide.avx512 = false;
    if (detected.vaes || detected.avx2) {
        paths.push_back({"WithVaes", wide});
    }
    if (detected.avx512) {
        paths.push_back({"WithAvx512", detected});
    }
    return paths;
}

// The path name becomes the test-name suffix, so names must be unique and valid in a GoogleTest
// name.
std::string PathName(const ::testing::TestParamInfo<CpuPath>& info) {
    return info.param.name;
}

}  // namespace primitivetest
