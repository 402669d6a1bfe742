#pragma once
// The bytes a tag or attribute name keeps when it is filtered: ASCII letters and digits, "!",
// "-", ".", ":", "_" and every byte of 0x80 and above (so UTF-8 names pass whole).

namespace qvtext {

bool IsNameByte(unsigned char c);

}  // namespace qvtext
