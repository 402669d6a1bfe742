#pragma once
// Byte-level character tests and letter case of protocol and markup text, where only ASCII has
// meaning: header names, tokens, schemes, charset names and markup keywords compare without
// regard to the case of A-Z; every other byte (UTF-8 sequences included) compares as itself.

#include <cstddef>
#include <string>
#include <string_view>

// The value of one hexadecimal digit (either letter case), or -1.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A-Z as a-z; every other byte unchanged.
inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = AsciiLower(c);
    }
    return lower;
}

inline bool AsciiEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

inline bool AsciiBeginsWithNoCase(std::string_view text, std::string_view prefix) {
    return prefix.size() <= text.size() && AsciiEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The position of the first `needle` in `text` at or after `from`, ignoring ASCII case; npos
// when there is none. An empty needle is found at `from` (when that is inside the text).
inline size_t AsciiFindNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
    for (size_t at = from; at <= text.size() && text.size() - at >= needle.size(); ++at) {
        if (AsciiEqualsNoCase(text.substr(at, needle.size()), needle)) {
            return at;
        }
    }
    return std::string_view::npos;
}
