#pragma once
// AsnItem: one element decoded from BER/DER (see Asn1). A decoded tree is owned by its root:
// every constructed item owns its children. An item wipes its bytes when it goes, since they
// may be key material.
//
// What an item holds depends on its kind:
// - constructed: its children, in encoding order (a constructed OCTET STRING never survives
//   decoding: it becomes one primitive OCTET STRING of its parts' bytes);
// - BOOLEAN: true when its one content byte is FF;
// - INTEGER: the content bytes as encoded (two's complement, big-endian);
// - BIT STRING: the bits, packed most significant first, and their count; the bits past the
//   count in the last byte are zero;
// - OBJECT IDENTIFIER: the arcs in decimal, joined by ".";
// - NULL: nothing;
// - every other primitive (OCTET STRING, the string types, UTCTime, and any tag or class this
//   reader does not interpret): the content bytes.

#include <cstdint>

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"

// The class of a tag (the top two bits of the identifier byte).
namespace AsnClass {
constexpr int kUniversal = 0;
constexpr int kApplication = 1;
constexpr int kContextSpecific = 2;
constexpr int kPrivate = 3;
}  // namespace AsnClass

// The universal tag numbers this reader gives a meaning.
namespace AsnTag {
constexpr uint32_t kBoolean = 1;
constexpr uint32_t kInteger = 2;
constexpr uint32_t kBitString = 3;
constexpr uint32_t kOctetString = 4;
constexpr uint32_t kNull = 5;
constexpr uint32_t kObjectIdentifier = 6;
constexpr uint32_t kUtf8String = 12;
constexpr uint32_t kSequence = 16;
constexpr uint32_t kSet = 17;
constexpr uint32_t kPrintableString = 19;
constexpr uint32_t kT61String = 20;
constexpr uint32_t kIa5String = 22;
constexpr uint32_t kUtcTime = 23;
constexpr uint32_t kBmpString = 30;
}  // namespace AsnTag

class AsnItem : public QuorvelObject {
public:
    AsnItem(int tagClass, uint32_t tag, bool constructed);
    ~AsnItem() override;
    AsnItem(const AsnItem&) = delete;
    AsnItem& operator=(const AsnItem&) = delete;

    int TagClass() const { return tagClass_; }
    uint32_t Tag() const { return tag_; }
    bool IsConstructed() const { return constructed_; }
    // A universal item with this tag number (constructed or not).
    bool IsUniversal(uint32_t tag) const {
        return tagClass_ == AsnClass::kUniversal && tag_ == tag;
    }

    // --- constructed items
    uint32_t ChildCount() const { return children_.Count(); }
    AsnItem* Child(uint32_t index) const { return children_.ItemAs<AsnItem>(index); }
    // The list the decoder fills; the item owns what is put in it.
    ExtPtrArray& Children() { return children_; }

    // --- primitive items
    bool BoolValue() const { return boolValue_; }
    void SetBoolValue(bool value) { boolValue_ = value; }
    // The content bytes (INTEGER, OCTET STRING, strings, uninterpreted items) or the packed
    // bits (BIT STRING).
    const DataBuffer& Bytes() const { return bytes_; }
    DataBuffer& MutableBytes() { return bytes_; }
    uint32_t BitCount() const { return bitCount_; }
    void SetBitCount(uint32_t count) { bitCount_ = count; }
    // The OBJECT IDENTIFIER as dotted decimal text ("1.2.840.113549").
    const StringBuffer& OidText() const { return oidText_; }
    StringBuffer& MutableOidText() { return oidText_; }

private:
    int tagClass_;
    uint32_t tag_;
    bool constructed_;
    bool boolValue_ = false;
    uint32_t bitCount_ = 0;
    ExtPtrArray children_;
    DataBuffer bytes_;
    StringBuffer oidText_;
};
