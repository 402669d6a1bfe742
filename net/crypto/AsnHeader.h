#pragma once
// Reading the header (identifier and length octets) of one BER/DER element.
//
// The identifier: class in the top two bits, the constructed flag in bit 5, the tag number in
// the low five bits; 31 there means a tag number of up to 4 further base-128 bytes (high bit:
// more follows). The identifier byte 0 followed by 0 is the end-of-contents marker of an
// indefinite-length element. The length: below 80 hexadecimal it is the length; 80 means
// indefinite (the content ends at an end-of-contents marker); otherwise the low 7 bits count
// 1 to 4 big-endian length bytes.
//
// A header that cannot be read logs why (fixed texts, see AsnHeader.cpp) and returns false.
// Nothing past `available` bytes is ever read.

#include <cstdint>

class LogBase;

struct AsnHeader {
    int tagClass = 0;
    bool constructed = false;
    uint32_t tag = 0;
    bool endOfContents = false;
    bool indefiniteLength = false;
    uint32_t headerLength = 0;  // identifier and length bytes
    uint32_t dataLength = 0;    // the declared content length (0 when indefinite)
};

// Reads the header at the start of `bytes`. With `verbose`, the steps are logged inside a
// context "ParseAsnHeader".
bool ParseAsnHeader(const unsigned char* bytes, uint32_t available, AsnHeader& header, LogBase& log,
                    bool verbose);
