/*
 * Decodes ASN.1 bytes into a tree of AsnItem objects appended to an ExtPtrArray, logging through
 * LogBase what fails and, when verbose, what it reads. Asn1::DecodeDer starts
 * AsnDecoder::DecodeLevel at depth 0; each level reads headers with ParseAsnHeader and hands each
 * element to DecodeConstructed, which recurses into DecodeLevel for its contents, or to
 * DecodePrimitive, which checks and stores the value through FillPrimitive. Both definite and
 * indefinite lengths are accepted for constructed elements, nesting is capped at Asn1::kMaxDepth,
 * and a constructed OCTET STRING is flattened into one primitive item once its parts are decoded.
 * The first failure stops decoding and returns false.
 */
#include "net/crypto/Asn1.h"

#include <new>

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "net/crypto/AsnHeader.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/ObjectIdentifier.h"

namespace {

// True for well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(const unsigned char* bytes, uint32_t length) {
    // Lead bytes 0xC0 and 0xC1 fall to the reject branch, which rules out overlong two-byte forms;
    // the overlong test below only needs to cover three- and four-byte forms.
    uint32_t pos = 0;
    while (pos < length) {
        const unsigned char lead = bytes[pos];
        uint32_t extra;
        uint32_t value;
        if (lead < 0x80) {
            ++pos;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            value = lead & 0x07;
        } else {
            return false;
        }
        // pos < length holds here, so length - pos - 1 cannot wrap; a truncated sequence at the
        // end, such as a lone 0xE2, is rejected before any continuation byte is read.
        if (extra > length - pos - 1) {
            return false;
        }
        for (uint32_t i = 1; i <= extra; ++i) {
            const unsigned char next = bytes[pos + i];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
        // Lead 0xF4 still lets values up to 0x13FFFF through the loop, so the upper bound is
        // checked here: F4 90 80 80 decodes to 0x110000 and fails.
        if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            return false;
        }
        pos += 1 + extra;
    }
    return true;
}

// The verbose name of a primitive universal element; null for the uninterpreted tags.
const char* PrimitiveName(uint32_t tag) {
    switch (tag) {
        case AsnTag::kBoolean:
            return "Boolean";
        case AsnTag::kInteger:
            return "Integer";
        case AsnTag::kBitString:
            return "Bit String";
        case AsnTag::kOctetString:
            return "Octet String";
        case AsnTag::kNull:
            return "Null";
        case AsnTag::kObjectIdentifier:
            return "Oid";
        case AsnTag::kUtf8String:
            return "UTF-8 String";
        case AsnTag::kPrintableString:
            return "Printable String";
        case AsnTag::kT61String:
            return "T61 String";
        case AsnTag::kIa5String:
            return "IA5 String";
        case AsnTag::kUtcTime:
            return "UTC String";
        default:
            return nullptr;
    }
}

const char* ConstructedName(const AsnHeader& header) {
    if (header.tagClass == AsnClass::kUniversal) {
        switch (header.tag) {
            case AsnTag::kSequence:
                return "SEQUENCE";
            case AsnTag::kSet:
                return "SET";
            case AsnTag::kOctetString:
                return "Constructed Octet String";
            default:
                break;
        }
    }
    return "Tag=Constructed";
}

class AsnDecoder {
public:
    AsnDecoder(LogBase& log, bool verbose) : log_(log), verbose_(verbose) {}

    // Decodes the elements of one level, bytes[0, length), into `into`. `consumed` ends after
    // the last element read (and after the end-of-contents marker when one ended the level).
    bool DecodeLevel(const unsigned char* bytes, uint32_t length, uint32_t depth, ExtPtrArray& into,
                     uint32_t& consumed, bool& sawEndOfContents);

private:
    bool DecodeConstructed(const AsnHeader& header, const unsigned char* bytes, uint32_t available,
                           uint32_t depth, ExtPtrArray& into, uint32_t& elementLength);
    bool DecodePrimitive(const AsnHeader& header, const unsigned char* content, uint32_t available,
                         ExtPtrArray& into);
    bool FillPrimitive(AsnItem& item, const unsigned char* content, uint32_t length);
    bool ConcatenateOctetParts(AsnItem*& item);
    bool Keep(ExtPtrArray& into, AsnItem* item);
    bool OutOfMemory();

    LogBase& log_;
    bool verbose_;
};

bool AsnDecoder::OutOfMemory() {
    log_.AddError("Out of memory while decoding ASN.1.");
    return false;
}

bool AsnDecoder::Keep(ExtPtrArray& into, AsnItem* item) {
    if (!into.Append(item)) {
        delete item;
        return OutOfMemory();
    }
    return true;
}

bool AsnDecoder::DecodeLevel(const unsigned char* bytes, uint32_t length, uint32_t depth,
                             ExtPtrArray& into, uint32_t& consumed, bool& sawEndOfContents) {
    consumed = 0;
    sawEndOfContents = false;
    // On success consumed equals length, unless an end-of-contents marker returned early.
    while (consumed < length) {
        const unsigned char* at = bytes + consumed;
        const uint32_t available = length - consumed;
        AsnHeader header;
        if (!ParseAsnHeader(at, available, header, log_, verbose_)) {
            log_.AddError("Failed to parse ASN.1 header.");
            return false;
        }
        // The marker's header length is counted in consumed, so an indefinite-length parent's
        // element length includes its closing marker.
        if (header.endOfContents) {
            consumed += header.headerLength;
            sawEndOfContents = true;
            return true;
        }
        uint32_t elementLength = 0;
        const bool ok = header.constructed
                            ? DecodeConstructed(header, at, available, depth, into, elementLength)
                            : DecodePrimitive(header, at + header.headerLength,
                                              available - header.headerLength, into);
        if (!ok) {
            return false;
        }
        // For a constructed element DecodeConstructed reports the length, since an indefinite one
        // has no data length to add.
        consumed += header.constructed ? elementLength : header.headerLength + header.dataLength;
    }
    return true;
}

bool AsnDecoder::DecodeConstructed(const AsnHeader& header, const unsigned char* bytes,
                                   uint32_t available, uint32_t depth, ExtPtrArray& into,
                                   uint32_t& elementLength) {
    // A definite length larger than what is left is rejected before any child is decoded.
    const uint32_t room = available - header.headerLength;
    if (!header.indefiniteLength && header.dataLength > room) {
        log_.AddError("ASN data length exceeds remaining number of bytes available.");
        log_.AddDataInt64("tag", header.tag);
        log_.AddDataInt("idClass", header.tagClass);
        log_.AddDataInt("bConstructed", 1);
        log_.AddDataInt64("headerLen", header.headerLength);
        log_.AddDataInt64("dataLen", header.dataLength);
        log_.AddDataInt64("inlen", available);
        return false;
    }
    // Children are decoded at depth + 1, so the top level is 0 and a constructed element at depth
    // kMaxDepth - 1 is the deepest accepted; this bounds the recursion through DecodeLevel.
    if (depth >= Asn1::kMaxDepth) {
        log_.AddError("ASN.1 elements are nested too deeply.");
        log_.AddDataInt64("maxDepth", Asn1::kMaxDepth);
        return false;
    }
    if (verbose_) {
        log_.AddInfo(ConstructedName(header));
    }
    AsnItem* item = new (std::nothrow) AsnItem(header.tagClass, header.tag, true);
    if (!item) {
        return OutOfMemory();
    }
    // An indefinite-length element may use all the remaining bytes; its end is found by the
    // end-of-contents marker, and used then gives its real size.
    const uint32_t contentLength = header.indefiniteLength ? room : header.dataLength;
    uint32_t used = 0;
    bool sawEnd = false;
    bool ok;
    {
        OptionalLogContext context(log_, "DecodeAsnConstructed", verbose_);
        ok = DecodeLevel(bytes + header.headerLength, contentLength, depth + 1, item->Children(),
                         used, sawEnd);
    }
    // Running out of bytes without a marker leaves the indefinite element unterminated, which
    // fails.
    if (ok && header.indefiniteLength && !sawEnd) {
        log_.AddError("Indefinite-length ASN.1 element has no end-of-contents marker.");
        ok = false;
    }
    // Inner constructed OCTET STRINGs were flattened when they were kept, so by now every valid
    // part is primitive.
    if (ok && item->IsUniversal(AsnTag::kOctetString)) {
        ok = ConcatenateOctetParts(item);
    }
    // The item is appended even when decoding its contents failed, so it and its decoded children
    // end up in `into` or, if the append fails, deleted; the earlier failure is then returned
    // through ok.
    if (!Keep(into, item)) {
        return false;
    }
    // Example: a header of 2 bytes with indefinite length whose contents and marker used 10 bytes
    // gives 12.
    elementLength = header.headerLength + (header.indefiniteLength ? used : header.dataLength);
    return ok;
}

// Replaces a constructed OCTET STRING by a primitive one holding its parts' bytes. Nested
// constructed parts were already replaced when they were decoded.
bool AsnDecoder::ConcatenateOctetParts(AsnItem*& item) {
    // Example: parts holding "ab" and "cd" become one primitive OCTET STRING holding "abcd".
    AsnItem* joined = new (std::nothrow) AsnItem(AsnClass::kUniversal, AsnTag::kOctetString, false);
    if (!joined) {
        return OutOfMemory();
    }
    for (uint32_t i = 0; i < item->ChildCount(); ++i) {
        const AsnItem* part = item->Child(i);
        if (!part->IsUniversal(AsnTag::kOctetString) || part->IsConstructed()) {
            delete joined;
            log_.AddError(
                "Invalid ASN.1 - constructed octet string holds a part that is not an octet "
                "string.");
            return false;
        }
        if (!joined->MutableBytes().Append(part->Bytes())) {
            delete joined;
            return OutOfMemory();
        }
    }
    // Only on success is the constructed item freed and the caller's pointer redirected; on
    // failure `item` is left as it was for the caller to keep.
    delete item;
    item = joined;
    return true;
}

bool AsnDecoder::DecodePrimitive(const AsnHeader& header, const unsigned char* content,
                                 uint32_t available, ExtPtrArray& into) {
    if (header.indefiniteLength) {
        log_.AddError("Invalid ASN.1 - a primitive element cannot have an indefinite length.");
        return false;
    }
    if (header.dataLength > available) {
        log_.AddError("Data length exceeds remaining amount of ASN.1 data.");
        return false;
    }
    if (verbose_) {
        const char* name =
            header.tagClass == AsnClass::kUniversal ? PrimitiveName(header.tag) : nullptr;
        if (name) {
            log_.AddInfo(name);
            if (header.tag == AsnTag::kInteger) {
                log_.AddDataInt64("intBytes", header.dataLength);
            }
        } else if (header.tagClass == AsnClass::kUniversal) {
            log_.AddInfo("Primitive Universal");
            log_.AddDataInt64("tag", header.tag);
        }
    }
    // The content is validated before the item is appended, so a rejected value never reaches
    // `into`.
    AsnItem* item = new (std::nothrow) AsnItem(header.tagClass, header.tag, false);
    if (!item) {
        return OutOfMemory();
    }
    if (!FillPrimitive(*item, content, header.dataLength)) {
        delete item;
        return false;
    }
    return Keep(into, item);
}

// Stores the value of a primitive item; false (logged) when it cannot be decoded.
bool AsnDecoder::FillPrimitive(AsnItem& item, const unsigned char* content, uint32_t length) {
    // Tags outside the universal class are mapped to a value no case matches, so they are stored
    // as raw bytes.
    const uint32_t tag = item.TagClass() == AsnClass::kUniversal ? item.Tag() : 0xFFFFFFFF;
    switch (tag) {
        case AsnTag::kBoolean:
            if (length != 1) {
                log_.AddError("Invalid ASN.1 - cannot decode boolean.");
                return false;
            }
            // Any byte other than 0xFF reads as false.
            item.SetBoolValue(content[0] == 0xFF);
            return true;
        case AsnTag::kInteger:
            if (length < 1) {
                log_.AddError("Invalid ASN.1 - cannot decode integer.");
                return false;
            }
            break;
        case AsnTag::kBitString: {
            // The first byte is read only when one exists; the length check follows because it
            // needs unusedBits.
            const uint32_t unusedBits = length ? content[0] : 0;
            if (length < 1 || unusedBits > 7 || (length == 1 && unusedBits != 0)) {
                log_.AddError("Invalid ASN.1 - cannot decode bit string.");
                return false;
            }
            // Example: content 04 AB CD gives 8 * 2 - 4 = 12 bits, and the mask below turns the
            // last byte CD into C0.
            item.SetBitCount(8 * (length - 1) - unusedBits);
            if (!item.MutableBytes().Append(content + 1, length - 1)) {
                return OutOfMemory();
            }
            if (length > 1) {
                // Keep only the counted bits, so equal bit strings hold equal bytes.
                unsigned char* last = item.MutableBytes().GetMutableData() + (length - 2);
                *last = static_cast<unsigned char>(*last & (0xFF << unusedBits));
            }
            return true;
        }
        case AsnTag::kNull:
            // NULL keeps no bytes, whatever its length.
            return true;
        case AsnTag::kObjectIdentifier:
            // An OID keeps its text form only; its raw bytes are not stored.
            if (!OidToText(content, length, item.MutableOidText())) {
                log_.AddError("Invalid ASN.1 - cannot decode OID.");
                return false;
            }
            return true;
        case AsnTag::kUtf8String:
            if (!IsWellFormedUtf8(content, length)) {
                log_.AddError("Invalid ASN.1 - cannot decode UTF-8 string.");
                return false;
            }
            break;
        default:
            break;
    }
    // Integers, UTF-8 strings and every uninterpreted tag keep their content bytes; an empty
    // content adds nothing.
    if (length > 0 && !item.MutableBytes().Append(content, length)) {
        return OutOfMemory();
    }
    return true;
}

}  // namespace

bool Asn1::DecodeDer(const unsigned char* der, uint32_t length, LogBase& log, bool verbose,
                     ExtPtrArray& items) {
    // A null pointer or empty input is an error, not an empty list.
    if (!der || length == 0) {
        log.AddError("nothing to parse.");
        return false;
    }
    AsnDecoder decoder(log, verbose);
    uint32_t consumed = 0;
    bool sawEndOfContents = false;
    // The top level runs at depth 0; the consumed count and end-of-contents flag are not passed on
    // to the caller.
    return decoder.DecodeLevel(der, length, 0, items, consumed, sawEndOfContents);
}
