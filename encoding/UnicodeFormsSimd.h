#pragma once
// The direct conversions between UTF-8 and UTF-16LE with AVX2, chosen at run time. UTF-8 goes
// 16 bytes a step where they are sequences of one to three bytes (any mix), UTF-16 16 or 8 units
// a step where none is a surrogate; long runs of plain ASCII go 32 at a time. Anything else
// (surrogates, four-byte sequences, ill-formed or cut ones, the last bytes of the input) takes
// the single steps of the portable form, so the results are byte for byte those of
// unicodeforms::portable (the tests compare them).

#include <cstddef>
#include <cstdint>

class DataBuffer;

namespace unicodeforms::simd {

// Whether this processor runs the SIMD forms; where it does not, they must not be called.
bool Available();

bool Utf8ToUtf16Le(const uint8_t* bytes, size_t length, DataBuffer& out);
bool Utf16LeToUtf8(const uint8_t* bytes, size_t length, DataBuffer& out);

}  // namespace unicodeforms::simd
