/*
 * Gives every Utf16Output a byte-widening write built on its Write, 256 code units per call.
 */
#include "platform/Utf16Output.h"

#include <algorithm>

namespace platform {

void Utf16Output::WriteWidened(std::string_view bytes) {
    char16_t piece[256];
    while (!bytes.empty()) {
        const size_t count = std::min(bytes.size(), std::size(piece));
        for (size_t i = 0; i < count; ++i) {
            // Going through unsigned char maps bytes 0x80 to 0xFF to U+0080 to U+00FF rather than
            // sign-extending them.
            piece[i] = static_cast<unsigned char>(bytes[i]);
        }
        Write(std::u16string_view(piece, count));
        bytes.remove_prefix(count);
    }
}

}  // namespace platform
