#pragma once
// Somewhere UTF-16 text can be written: a UTF-16LE file, or memory.

#include <string_view>

namespace platform {

class Utf16Output {
public:
    virtual ~Utf16Output() = default;
    virtual void Write(std::u16string_view text) = 0;
    // Writes each byte as the code unit of the same value (the C run-time's "C" locale
    // widening). Outputs that can widen on their own way in override it; this one widens a
    // piece at a time through Write.
    virtual void WriteWidened(std::string_view bytes);
};

}  // namespace platform
