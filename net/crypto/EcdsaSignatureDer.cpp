/*
 * Checks and unpacks a strict DER ECDSA signature, a SEQUENCE of two INTEGERs, into two
 * fixed-width big-endian scalars. ReadElement validates one header and advances a shared offset.
 * ReadUnsigned uses it for each INTEGER. The public parser requires both offsets to land exactly
 * on the end of their spans.
 */
#include "net/crypto/EcdsaSignatureDer.h"

#include <cstdint>
#include <cstring>

#include "core/LogBase.h"
#include "net/crypto/AsnHeader.h"
#include "net/crypto/AsnItem.h"

namespace {

// The header length DER gives a universal tag with this content length.
uint32_t ShortestHeaderLength(uint32_t dataLength) {
    // Lengths below 128 fit in the single length byte. For example, 300 (0x12C) needs 0x82 and two
    // more length bytes, giving 4.
    if (dataLength < 0x80) {
        return 2;
    }
    uint32_t bytes = 0;
    for (uint32_t rest = dataLength; rest > 0; rest >>= 8) {
        ++bytes;
    }
    return 2 + bytes;
}

// Reads one element with a universal primitive or constructed `tag` at `at`; on success `at`
// moves past it and `content`/`contentLength` describe its content.
bool ReadElement(const unsigned char* der, size_t length, size_t& at, uint32_t tag,
                 bool constructed, const unsigned char*& content, size_t& contentLength) {
    if (at >= length) {
        return false;
    }
    // Header errors go to a sink that drops them, so parsing never logs.
    LogNull quiet;
    AsnHeader header;
    const uint32_t available = static_cast<uint32_t>(length - at);
    // A length field longer than needed is refused, which keeps one encoding per value. For
    // example, 30 81 40 is rejected because 30 40 says the same thing.
    if (!ParseAsnHeader(der + at, available, header, quiet, false) || header.endOfContents ||
        header.indefiniteLength || header.tagClass != AsnClass::kUniversal || header.tag != tag ||
        header.constructed != constructed ||
        header.headerLength != ShortestHeaderLength(header.dataLength) ||
        header.dataLength > available - header.headerLength) {
        return false;
    }
    content = der + at + header.headerLength;
    contentLength = header.dataLength;
    at += header.headerLength + header.dataLength;
    return true;
}

// A positive, minimally encoded INTEGER into `size` big-endian bytes.
bool ReadUnsigned(const unsigned char* der, size_t length, size_t& at, size_t size,
                  unsigned char* out) {
    const unsigned char* content = nullptr;
    size_t contentLength = 0;
    if (!ReadElement(der, length, at, AsnTag::kInteger, false, content, contentLength) ||
        contentLength == 0 || (content[0] & 0x80) != 0) {
        return false;
    }
    // A leading zero is allowed only to keep a byte with its top bit set positive: 00 80 becomes
    // 80, while 00 01 is refused.
    if (content[0] == 0 && contentLength > 1) {
        if ((content[1] & 0x80) == 0) {
            return false;  // a zero byte that was not needed
        }
        ++content;
        --contentLength;
    }
    if (contentLength > size) {
        return false;
    }
    // Pads with zeros on the left, so a 31-byte value with size 32 gets one zero byte in front.
    std::memset(out, 0, size - contentLength);
    std::memcpy(out + size - contentLength, content, contentLength);
    return true;
}

}  // namespace

bool ParseEcdsaSignatureDer(const unsigned char* der, size_t length, size_t scalarSize,
                            EcdsaSignature& out) {
    // Lengths above 0xFFFF are refused, which also keeps the narrowing to uint32_t in ReadElement
    // exact.
    if (der == nullptr || scalarSize == 0 || scalarSize > EcdsaSignature::kMaxScalarSize ||
        length > 0xFFFF) {
        return false;
    }
    size_t at = 0;
    const unsigned char* body = nullptr;
    size_t bodyLength = 0;
    if (!ReadElement(der, length, at, AsnTag::kSequence, true, body, bodyLength) || at != length) {
        return false;
    }
    // Results are built in a local copy, so `out` is left untouched whenever a check fails.
    EcdsaSignature parsed;
    size_t inner = 0;
    if (!ReadUnsigned(body, bodyLength, inner, scalarSize, parsed.r) ||
        !ReadUnsigned(body, bodyLength, inner, scalarSize, parsed.s) || inner != bodyLength) {
        return false;
    }
    parsed.size = scalarSize;
    out = parsed;
    return true;
}
