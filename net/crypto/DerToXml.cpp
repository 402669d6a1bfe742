/*
 * Renders decoded ASN.1 items as XML text. DerToXml decodes the bytes with Asn1::DecodeDer and
 * passes the items to AsnItemsToXml, which runs an XmlWriter over them. The writer recurses
 * through Item, picking an element by class, constructed flag and universal tag, and appends
 * everything to one StringBuffer. A failed append clears ok_ for good while writing goes on, and
 * the verdict is read at the end. Large octet strings can be moved into a caller's array and
 * referred to by index instead of being written inline.
 */
#include "net/crypto/DerToXml.h"

#include <new>

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "encoding/Base64.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"

namespace {

// Octet strings of at most this many bytes are always written inline as base64.
constexpr uint32_t kLargestInlineOctets = 256;

// Every class value other than the three named ones reads as "private".
const char* ClassWord(int tagClass) {
    switch (tagClass) {
        case AsnClass::kUniversal:
            return "universal";
        case AsnClass::kApplication:
            return "application";
        case AsnClass::kContextSpecific:
            return "contextSpecific";
        default:
            return "private";
    }
}

// The element name of the string-like universal types, null for the others.
const char* TextElementName(uint32_t tag) {
    switch (tag) {
        case AsnTag::kUtf8String:
            return "utf8";
        case AsnTag::kPrintableString:
            return "printable";
        case AsnTag::kT61String:
            return "t61";
        case AsnTag::kIa5String:
            return "ia5";
        case AsnTag::kUtcTime:
            return "utctime";
        default:
            return nullptr;
    }
}

class XmlWriter {
public:
    XmlWriter(StringBuffer& out, ExtPtrArray* external) : out_(out), external_(external) {}

    void Item(const AsnItem& item);
    // Several top-level items are wrapped in one sequence.
    void TopLevel(const ExtPtrArray& items);
    bool Ok() const { return ok_; }

private:
    // ok_ is ANDed after the append, so once one append fails it stays false while later appends
    // are still made.
    void Put(const char* text) { ok_ = out_.Append(text) && ok_; }
    void PutUint(uint32_t value) { ok_ = out_.AppendUint32(value) && ok_; }
    void PutHex(const DataBuffer& bytes) {
        ok_ = out_.AppendHex(bytes.GetData(), bytes.GetSize(), false) && ok_;
    }
    void PutBase64(const DataBuffer& bytes) {
        const uint32_t before = out_.GetSize();
        EncodeBase64(bytes.GetData(), bytes.GetSize(), out_);
        // EncodeBase64 returns no result, so success is judged by growth of the output. Empty
        // input adds nothing and is not a failure.
        ok_ = ok_ && (bytes.GetSize() == 0 || out_.GetSize() > before);
    }
    void PutEscaped(const DataBuffer& bytes);
    void Element(const char* name, void (XmlWriter::*body)(const AsnItem&), const AsnItem& item);
    void Children(const AsnItem& item);
    void Base64Body(const AsnItem& item) { PutBase64(item.Bytes()); }
    void Octets(const AsnItem& item);
    void Bits(const AsnItem& item);
    void Other(const AsnItem& item);

    StringBuffer& out_;
    ExtPtrArray* external_;
    bool ok_ = true;
};

void XmlWriter::PutEscaped(const DataBuffer& bytes) {
    const unsigned char* text = bytes.GetData();
    const uint32_t size = bytes.GetSize();
    // Runs of bytes that need no escape are copied with one AppendN. Example: a<b writes a, then
    // &lt;, then b. Only &, <, > and NUL are replaced; other bytes, quotes included, go through
    // unchanged.
    uint32_t plainFrom = 0;
    for (uint32_t i = 0; i < size; ++i) {
        const char* escape = nullptr;
        switch (text[i]) {
            case '&':
                escape = "&amp;";
                break;
            case '<':
                escape = "&lt;";
                break;
            case '>':
                escape = "&gt;";
                break;
            case 0:
                escape = "&#0;";
                break;
            default:
                continue;
        }
        ok_ = out_.AppendN(text + plainFrom, i - plainFrom) && ok_;
        Put(escape);
        plainFrom = i + 1;
    }
    ok_ = out_.AppendN(text + plainFrom, size - plainFrom) && ok_;
}

// body is a member pointer, so one wrapper serves children, base64 or any other body.
void XmlWriter::Element(const char* name, void (XmlWriter::*body)(const AsnItem&),
                        const AsnItem& item) {
    Put("<");
    Put(name);
    Put(">");
    (this->*body)(item);
    Put("</");
    Put(name);
    Put(">");
}

void XmlWriter::Children(const AsnItem& item) {
    for (uint32_t i = 0; i < item.ChildCount(); ++i) {
        Item(*item.Child(i));
    }
}

void XmlWriter::Octets(const AsnItem& item) {
    const DataBuffer& bytes = item.Bytes();
    // Written inline when no external array is given or when the octets are small.
    if (!external_ || bytes.GetSize() <= kLargestInlineOctets) {
        Element("octets", &XmlWriter::Base64Body, item);
        return;
    }
    DataBuffer* moved = new (std::nothrow) DataBuffer(bytes);
    // A copy whose size differs from the source is treated as out of memory. On any failure the
    // copy is freed here, because the array did not take it.
    if (!moved || moved->GetSize() != bytes.GetSize() || !external_->Append(moved)) {
        delete moved;
        ok_ = false;
        return;
    }
    Put("<octets src=\"ext\">");
    // The index of the buffer just appended, so a reader finds these octets at that position in
    // the external array.
    PutUint(external_->Count() - 1);
    Put("</octets>");
}

void XmlWriter::Bits(const AsnItem& item) {
    Put("<bits n=\"");
    PutUint(item.BitCount());
    // A bit count of 0 gives a self-closing element. Otherwise the n attribute counts bits while
    // the hex content shows whole bytes.
    if (item.BitCount() == 0) {
        Put("\" />");
        return;
    }
    Put("\">");
    PutHex(item.Bytes());
    Put("</bits>");
}

// Any item without an element of its own: named by its class, with its tag number.
void XmlWriter::Other(const AsnItem& item) {
    const char* name = ClassWord(item.TagClass());
    Put("<");
    Put(name);
    Put(" tag=\"");
    PutUint(item.Tag());
    Put(item.IsConstructed() ? "\" constructed=\"1\"" : "\" constructed=\"0\"");
    // Empty means no children for a constructed item and no content bytes for a primitive one;
    // either case gives a self-closing element.
    const bool empty = item.IsConstructed() ? item.ChildCount() == 0 : item.Bytes().GetSize() == 0;
    if (empty) {
        Put(" />");
        return;
    }
    Put(">");
    if (item.IsConstructed()) {
        Children(item);
    } else {
        PutBase64(item.Bytes());
    }
    Put("</");
    Put(name);
    Put(">");
}

void XmlWriter::Item(const AsnItem& item) {
    // Every non-universal item goes to Other whatever it holds. Among universal constructed items,
    // only SEQUENCE and SET get named elements.
    if (item.TagClass() != AsnClass::kUniversal) {
        Other(item);
        return;
    }
    if (item.IsConstructed()) {
        if (item.Tag() == AsnTag::kSequence) {
            Element("sequence", &XmlWriter::Children, item);
        } else if (item.Tag() == AsnTag::kSet) {
            Element("set", &XmlWriter::Children, item);
        } else {
            Other(item);
        }
        return;
    }
    // String and time types are written as escaped text, not encoded.
    if (const char* textName = TextElementName(item.Tag())) {
        Put("<");
        Put(textName);
        Put(">");
        PutEscaped(item.Bytes());
        Put("</");
        Put(textName);
        Put(">");
        return;
    }
    switch (item.Tag()) {
        case AsnTag::kBoolean:
            Put(item.BoolValue() ? "<bool>1</bool>" : "<bool>0</bool>");
            break;
        case AsnTag::kInteger:
            Put("<int>");
            // An INTEGER with no content bytes is written as 00.
            if (item.Bytes().GetSize() == 0) {
                Put("00");
            } else {
                PutHex(item.Bytes());
            }
            Put("</int>");
            break;
        case AsnTag::kBitString:
            Bits(item);
            break;
        case AsnTag::kOctetString:
            Octets(item);
            break;
        case AsnTag::kNull:
            Put("<null />");
            break;
        case AsnTag::kObjectIdentifier:
            Put("<oid>");
            // The OID arrives as text from the item, and a failed append is folded into ok_ like
            // the others.
            ok_ = out_.Append(item.OidText()) && ok_;
            Put("</oid>");
            break;
        default:
            Other(item);
            break;
    }
}

void XmlWriter::TopLevel(const ExtPtrArray& items) {
    // A single item is written bare, and no items write nothing.
    const bool wrap = items.Count() > 1;
    if (wrap) {
        Put("<sequence>");
    }
    for (uint32_t i = 0; i < items.Count(); ++i) {
        Item(*items.ItemAs<AsnItem>(i));
    }
    if (wrap) {
        Put("</sequence>");
    }
}

}  // namespace

// False only when an append failed, and out may by then hold part of the XML.
bool AsnItemsToXml(const ExtPtrArray& items, StringBuffer& out, ExtPtrArray* externalOctets) {
    XmlWriter writer(out, externalOctets);
    writer.TopLevel(items);
    return writer.Ok();
}

bool DerToXml(const unsigned char* der, uint32_t length, StringBuffer& out, LogBase& log,
              ExtPtrArray* externalOctets) {
    if (!der || length == 0) {
        log.AddError("Failed to decode DER -- number of bytes in DER is zero.");
        return false;
    }
    ExtPtrArray items;
    // The array owns the decoded items and frees them when it goes out of scope.
    items.SetOwnsItems(true);
    // Decoding is judged only by whether any items came back.
    Asn1::DecodeDer(der, length, log, false, items);
    if (items.Count() == 0) {
        log.AddError("DER contains no ASN.1 nodes.");
        return false;
    }
    // Only a failed append makes this false, hence the out-of-memory text.
    if (!AsnItemsToXml(items, out, externalOctets)) {
        log.AddError("Out of memory while rendering ASN.1 as XML.");
        return false;
    }
    return true;
}
