/*
 * Implements the DER cursor. Peek decodes the next element's header without moving, and Next
 * advances past that element and makes any failure sticky through ok_. The two Next variants add
 * tag checks on top of Next. DerOidText and DerSmallInteger read the content of a single element.
 */
#include "net/crypto/DerCursor.h"

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "net/crypto/AsnHeader.h"

bool DerCursor::Peek(DerElement& out) const {
    if (!ok_ || left_ == 0) {
        return false;
    }
    LogNull quiet;  // a malformed element is reported by the caller, with its own text
    AsnHeader header;
    // End-of-contents markers, indefinite lengths and content longer than what remains all count
    // as unreadable.
    if (!ParseAsnHeader(at_, left_, header, quiet, false) || header.endOfContents ||
        header.indefiniteLength || header.dataLength > left_ - header.headerLength) {
        return false;
    }
    out.tagClass = header.tagClass;
    out.constructed = header.constructed;
    out.tag = header.tag;
    out.whole = at_;
    out.wholeLength = header.headerLength + header.dataLength;
    out.content = at_ + header.headerLength;
    out.contentLength = header.dataLength;
    return true;
}

bool DerCursor::Next(DerElement& out) {
    if (!ok_ || left_ == 0) {
        return false;
    }
    if (!Peek(out)) {
        // Once ok_ is false, every later call returns false.
        ok_ = false;
        return false;
    }
    at_ += out.wholeLength;
    left_ -= out.wholeLength;
    return true;
}

bool DerCursor::NextUniversal(uint32_t tag, DerElement& out) {
    // Running out of elements also fails here, so a required element that is missing counts as
    // malformed.
    if (!Next(out)) {
        ok_ = false;
        return false;
    }
    if (!out.IsUniversal(tag)) {
        ok_ = false;
        return false;
    }
    return true;
}

bool DerCursor::NextIfContext(uint32_t tag, DerElement& out) {
    DerElement next;
    // Peek does not touch ok_, so an unreadable or different element leaves the cursor usable.
    if (!Peek(next) || !next.IsContext(tag)) {
        return false;
    }
    return Next(out);
}

bool DerOidText(const DerElement& oid, StringBuffer& out) {
    // A set high bit on the last byte means the final arc is unfinished.
    if (!oid.IsUniversal(AsnTag::kObjectIdentifier) || oid.constructed || oid.contentLength == 0 ||
        (oid.content[oid.contentLength - 1] & 0x80) != 0) {
        return false;
    }
    // Cleared only after the outer checks pass; a failure inside the loop leaves partial text in
    // out.
    out.Clear();
    uint64_t arc = 0;
    bool first = true;
    for (uint32_t i = 0; i < oid.contentLength; ++i) {
        const unsigned char byte = oid.content[i];
        if (arc == 0 && byte == 0x80) {
            return false;  // a leading zero group: not the shortest form
        }
        // One more 7-bit shift would push bits out of 64.
        if (arc > (UINT64_MAX >> 7)) {
            return false;
        }
        arc = (arc << 7) | (byte & 0x7F);
        if (byte & 0x80) {
            continue;
        }
        if (first) {
            const uint64_t top = arc < 40 ? 0 : (arc < 80 ? 1 : 2);
            out.AppendUint64(top);
            out.AppendChar('.');
            out.AppendUint64(arc - top * 40);
            first = false;
        } else {
            out.AppendChar('.');
            out.AppendUint64(arc);
        }
        arc = 0;
    }
    return true;
}

bool DerSmallInteger(const DerElement& integer, uint32_t& out) {
    if (!integer.IsUniversal(AsnTag::kInteger) || integer.constructed ||
        integer.contentLength == 0 || (integer.content[0] & 0x80) != 0) {
        return false;
    }
    uint32_t start = 0;
    // Leading zero bytes are skipped, but the last byte is always kept. Example: 00 80 00 00 00
    // drops one zero, leaves 4 bytes and gives 0x80000000.
    while (start + 1 < integer.contentLength && integer.content[start] == 0) {
        ++start;
    }
    if (integer.contentLength - start > 4) {
        return false;
    }
    uint32_t value = 0;
    for (uint32_t i = start; i < integer.contentLength; ++i) {
        value = (value << 8) | integer.content[i];
    }
    out = value;
    return true;
}
