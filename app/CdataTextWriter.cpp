#include "app/CdataTextWriter.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum class ByteRole : uint8_t { Plain, Bracket, Greater, Forbidden };

constexpr std::array<ByteRole, 256> MakeRoles() {
    std::array<ByteRole, 256> roles{};
    for (int byte = 0; byte < 0x20; ++byte) {
        roles[byte] = ByteRole::Forbidden;
    }
    roles['\t'] = roles['\n'] = roles['\r'] = ByteRole::Plain;
    roles[']'] = ByteRole::Bracket;
    roles['>'] = ByteRole::Greater;
    return roles;
}

constexpr std::array<ByteRole, 256> kRoles = MakeRoles();

// The bytes that end a plain run: the roles other than Plain, and tab, line feed and carriage
// return too (plain, but they would cost the fast form a test of their own).
constexpr std::array<bool, 256> MakeRunStops() {
    std::array<bool, 256> stops{};
    for (int byte = 0; byte < 0x20; ++byte) {
        stops[byte] = true;
    }
    stops[']'] = stops['>'] = true;
    return stops;
}

constexpr std::array<bool, 256> kRunStops = MakeRunStops();

}  // namespace

size_t CdataPlainRunPortable(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size() && !kRunStops[static_cast<unsigned char>(bytes[at])]) {
        ++at;
    }
    return at;
}

#if defined(__SSE2__)
size_t CdataPlainRun(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const __m128i bracket = _mm_set1_epi8(']');
    const __m128i greater = _mm_set1_epi8('>');
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    size_t at = 0;
    for (; at + 16 <= bytes.size(); at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        // A byte is at most 0x1F when the unsigned minimum with 0x1F leaves it as it is.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, highestControl), block);
        const __m128i stops = _mm_or_si128(
            control, _mm_or_si128(_mm_cmpeq_epi8(block, bracket), _mm_cmpeq_epi8(block, greater)));
        if (const int mask = _mm_movemask_epi8(stops)) {
            return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
    return at + CdataPlainRunPortable(bytes.substr(at));
}
#else
size_t CdataPlainRun(std::string_view bytes) {
    return CdataPlainRunPortable(bytes);
}
#endif

void CdataTextWriter::Write(std::string_view bytes) {
    size_t runStart = 0;  // the bytes from here on are written as they are, in one piece
    for (size_t at = 0;; ++at) {
        if (const size_t plain = CdataPlainRun(bytes.substr(at))) {
            closingBrackets_ = 0;
            at += plain;
        }
        if (at == bytes.size()) {
            break;
        }
        switch (kRoles[static_cast<unsigned char>(bytes[at])]) {
            case ByteRole::Plain:
                closingBrackets_ = 0;
                break;
            case ByteRole::Bracket:
                if (closingBrackets_ < 2) {
                    ++closingBrackets_;
                }
                break;
            case ByteRole::Greater:
                if (closingBrackets_ == 2) {
                    out_.WriteWidened(bytes.substr(runStart, at - runStart));
                    out_.Write(u"]]><![CDATA[");
                    runStart = at;  // the ">" opens the new section
                }
                closingBrackets_ = 0;
                break;
            case ByteRole::Forbidden:
                out_.WriteWidened(bytes.substr(runStart, at - runStart));
                out_.Write(u" ");
                runStart = at + 1;
                closingBrackets_ = 0;
                break;
        }
    }
    out_.WriteWidened(bytes.substr(runStart));
}
