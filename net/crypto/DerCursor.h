#pragma once
// DerCursor: walks the elements of DER bytes in place, without building a tree. Each element is
// seen as a span of the input (its whole encoding and its content), so a caller can keep the
// exact bytes a signature covers (a certificate's TBSCertificate) or compare names byte for byte.
//
//   DerCursor cursor(bytes, length);
//   DerElement element;
//   while (cursor.Next(element)) { ... DerCursor inner(element.content, element.contentLength); }
//   if (!cursor.Ok()) ... // the bytes were not well formed
//
// Only definite lengths are accepted (DER). Nothing past the input is ever read. Next returns
// false at the end of the input and at the first element that cannot be read; Ok() tells which.

#include <cstdint>

#include "net/crypto/AsnItem.h"

struct DerElement {
    int tagClass = 0;
    bool constructed = false;
    uint32_t tag = 0;
    const unsigned char* whole = nullptr;  // identifier, length and content
    uint32_t wholeLength = 0;
    const unsigned char* content = nullptr;
    uint32_t contentLength = 0;

    bool Is(int cls, uint32_t number) const { return tagClass == cls && tag == number; }
    bool IsUniversal(uint32_t number) const { return Is(AsnClass::kUniversal, number); }
    bool IsContext(uint32_t number) const { return Is(AsnClass::kContextSpecific, number); }
};

class DerCursor {
public:
    DerCursor() = default;
    DerCursor(const unsigned char* bytes, uint32_t length) : at_(bytes), left_(length) {}
    // The content of a constructed element.
    explicit DerCursor(const DerElement& element)
        : at_(element.content), left_(element.contentLength) {}

    bool Next(DerElement& out);
    // Reads the next element and requires it to be universal with this tag.
    bool NextUniversal(uint32_t tag, DerElement& out);
    // When the next element has this context-specific tag, reads it (true); otherwise leaves
    // the cursor where it is (false).
    bool NextIfContext(uint32_t tag, DerElement& out);

    bool AtEnd() const { return ok_ && left_ == 0; }
    bool Ok() const { return ok_; }

private:
    bool Peek(DerElement& out) const;

    const unsigned char* at_ = nullptr;
    uint32_t left_ = 0;
    bool ok_ = true;
};

// The content of an OBJECT IDENTIFIER as dotted decimal text ("2.5.29.17"); false when it is
// not well formed or an arc does not fit 64 bits.
bool DerOidText(const DerElement& oid, StringBuffer& out);
// A DER INTEGER that is small and not negative (pathLenConstraint, versions).
bool DerSmallInteger(const DerElement& integer, uint32_t& out);
