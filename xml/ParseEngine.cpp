/*
 * Implements the cursor primitives over a NUL-terminated text, which is either the engine's own
 * copy in text_ or a caller's string given to UseText. Every scan tests bytes only up to the first
 * NUL and leaves pos_ on it at the latest. The length is counted only when asked for and is then
 * cached in length_ and lengthKnown_. Refresh and UseText reset the cursor, the cached length and
 * the remembered miss, and one of them must run whenever data_ changes.
 */
#include "xml/ParseEngine.h"

#include <cstring>

#include "core/AsciiText.h"
#include "core/DataBuffer.h"

ParseEngine::ParseEngine()
    : data_(nullptr),
      pos_(0),
      length_(0),
      lengthKnown_(false),
      missingMarker_(nullptr),
      missingFrom_(0) {
    // Points data_ at the copy held in text_ and resets the cursor and the cached state.
    Refresh();
}

ParseEngine::ParseEngine(const DataBuffer& bytes)
    : text_(bytes.View().data(), bytes.GetSize()),
      data_(nullptr),
      pos_(0),
      length_(0),
      lengthKnown_(false),
      missingMarker_(nullptr),
      missingFrom_(0) {
    Refresh();
}

bool ParseEngine::LoadText(const char* text) {
    const bool loaded = text_.SetString(text);
    // Refresh runs whether or not the copy succeeded, so data_ never keeps pointing into a buffer
    // that SetString may have replaced.
    Refresh();
    return loaded;
}

void ParseEngine::UseText(const char* text) {
    text_.Clear();
    // A null text is read as an empty string literal, so AtEnd is true at once and no primitive
    // dereferences null.
    data_ = text ? text : "";
    lengthKnown_ = false;
    pos_ = 0;
    missingMarker_ = nullptr;
}

void ParseEngine::Refresh() {
    data_ = text_.GetString();
    lengthKnown_ = false;
    pos_ = 0;
    missingMarker_ = nullptr;
}

uint32_t ParseEngine::Length() const {
    if (!lengthKnown_) {
        // The strnlen bound keeps the count below UINT32_MAX, so it fits the uint32_t positions; a
        // 10-byte text gives 10, and later calls reuse that value.
        length_ = static_cast<uint32_t>(strnlen(data_, UINT32_MAX - 1));
        lengthKnown_ = true;
    }
    return length_;
}

uint32_t ParseEngine::EndFrom(uint32_t from) const {
    // Uses the cached length when there is one; otherwise it counts only from `from`, so a miss
    // near the end of a large text does not rescan from the start.
    return lengthKnown_
               ? length_
               : from + static_cast<uint32_t>(strnlen(data_ + from, UINT32_MAX - 1 - from));
}

void ParseEngine::Advance(uint32_t count) {
    // The bytes ahead end at the first NUL, which memchr stops at.
    const void* end = std::memchr(data_ + pos_, '\0', count);
    // With count 5 at position 10 and a NUL at 12, pos_ becomes 12; with no NUL in range, it
    // becomes 15.
    pos_ = end ? static_cast<uint32_t>(static_cast<const char*>(end) - data_) : pos_ + count;
}

bool ParseEngine::LookingAt(const char* text) const {
    const char* at = data_ + pos_;
    for (; *text; ++text, ++at) {
        if (*at != *text) {
            return false;  // the NUL at the end differs from every byte of `text`
        }
    }
    return true;
}

bool ParseEngine::LookingAtNoCase(const char* text) const {
    const char* at = data_ + pos_;
    for (; *text; ++text, ++at) {
        if (*at == '\0' || AsciiLower(*at) != AsciiLower(*text)) {
            return false;
        }
    }
    return true;
}

void ParseEngine::SkipWhitespace() {
    // NUL is not whitespace, so the loop stops at the end.
    while (IsXmlWhitespace(data_[pos_])) {
        ++pos_;
    }
}

void ParseEngine::ScanTo(char b) {
    const char* found = std::strchr(data_ + pos_, b);  // stops at the NUL too
    // When b is absent, strchr gives null and the cursor goes to the NUL through EndFrom.
    pos_ = found ? static_cast<uint32_t>(found - data_) : EndFrom(pos_);
}

bool ParseEngine::ScanToUnless(char b, char c) {
    while (data_[pos_] != '\0') {
        // b is tested before c, so when they are the same byte the answer is true.
        if (data_[pos_] == b) {
            return true;
        }
        if (data_[pos_] == c) {
            return false;
        }
        ++pos_;
    }
    return true;
}

uint32_t ParseEngine::CaptureUntil(const ByteSet& stops) {
    const uint32_t start = pos_;
    // ByteSet always holds NUL, so the loop needs no separate end test.
    while (!stops.Has(data_[pos_])) {
        ++pos_;
    }
    return start;
}

bool ParseEngine::BalancedCapture(char open, char close, uint32_t& start) {
    start = pos_;
    // Starting at depth 1 takes the opening byte as already consumed: at the start of "x(y))z",
    // the depth goes 2, 1, 0, and pos_ stops after the second ')'.
    uint32_t depth = 1;
    while (data_[pos_] != '\0') {
        const char c = data_[pos_++];
        // If open and close are the same byte, this branch always wins and the depth never falls.
        if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            break;
        }
    }
    return depth == 0;
}

bool ParseEngine::CaptureThroughNoCase(const char* marker, uint32_t& start) {
    const size_t markerLength = std::strlen(marker);
    // An empty marker would match anywhere. A marker, compared by address, that is known to be
    // missing from missingFrom_ cannot occur from any later position either.
    if (markerLength == 0 || (marker == missingMarker_ && pos_ >= missingFrom_)) {
        return false;
    }
    // A mismatch on the NUL at the end ends each comparison (no marker holds a NUL).
    for (uint32_t at = pos_; data_[at] != '\0'; ++at) {
        uint32_t matched = 0;
        // The whole marker is compared at each start: "-->" in "--x-->" fails at 0, 1 and 2,
        // matches at 3, and pos_ becomes 6.
        while (matched < markerLength &&
               AsciiLower(data_[at + matched]) == AsciiLower(marker[matched])) {
            ++matched;
        }
        if (matched == markerLength) {
            start = pos_;
            pos_ = at + static_cast<uint32_t>(markerLength);
            return true;
        }
    }
    // Only the last miss is remembered; a different marker replaces it.
    missingMarker_ = marker;
    missingFrom_ = pos_;
    return false;
}

bool ParseEngine::SkipPast(const char* marker) {
    const char* found = std::strstr(data_ + pos_, marker);  // stops at the NUL too
    if (!found) {
        return false;
    }
    // An empty marker matches at the cursor and leaves the cursor in place.
    pos_ = static_cast<uint32_t>(found - data_ + std::strlen(marker));
    return true;
}

bool ParseEngine::DistanceTo(const char* marker, uint32_t& distance) const {
    const char* found = std::strstr(data_ + pos_, marker);
    // On a miss, the distance runs to the NUL: a cursor at 4 with the end at 20 gives 16 and
    // false.
    distance = found ? static_cast<uint32_t>(found - data_) - pos_ : EndFrom(pos_) - pos_;
    return found != nullptr;
}
