#include "core/NameBytes.h"

namespace {

constexpr bool IsNameByteByRule(unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') || c == '!' || c == '-' || c == '.' || c == ':' || c == '_';
}

// The rule as a table: names are filtered for every element a parser makes.
struct NameByteTable {
    bool isName[256];
    constexpr NameByteTable() : isName{} {
        for (int c = 0; c < 256; ++c) {
            isName[c] = IsNameByteByRule(static_cast<unsigned char>(c));
        }
    }
};
constexpr NameByteTable kNameBytes;

}  // namespace

namespace qvtext {

bool IsNameByte(unsigned char c) {
    return kNameBytes.isName[c];
}

}  // namespace qvtext
