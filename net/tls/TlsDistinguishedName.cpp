/*
 * Renders a DER distinguished name as text. Asn1 decodes the bytes into one item tree. The code
 * then walks the RDN sets in encoded order, and AppendAttribute adds each type/value pair, using
 * ShortName for the label.
 */
#include "net/tls/TlsDistinguishedName.h"

#include <cstring>

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"

namespace {

// Returns the OID string itself when it is not in the table. The result is used at once, while the
// text from OidText still exists.
const char* ShortName(const char* oid) {
    static const struct {
        const char* oid;
        const char* name;
    } kNames[] = {{"2.5.4.3", "CN"},
                  {"2.5.4.6", "C"},
                  {"2.5.4.8", "ST"},
                  {"2.5.4.7", "L"},
                  {"2.5.4.10", "O"},
                  {"2.5.4.11", "OU"},
                  {"1.2.840.113549.1.9.1", "E"}};
    for (const auto& entry : kNames) {
        if (std::strcmp(entry.oid, oid) == 0) {
            return entry.name;
        }
    }
    return oid;
}

bool AppendAttribute(const AsnItem& attribute, StringBuffer& out) {
    // Any children after the first two are ignored.
    if (!attribute.IsUniversal(AsnTag::kSequence) || attribute.ChildCount() < 2) {
        return false;
    }
    const AsnItem* type = attribute.Child(0);
    const AsnItem* value = attribute.Child(1);
    if (!type->IsUniversal(AsnTag::kObjectIdentifier) || value->IsConstructed()) {
        return false;
    }
    // The separator goes only between attributes, which relies on out being cleared before the
    // first one.
    if (!out.IsEmpty()) {
        out.Append(", ");
    }
    out.Append(ShortName(type->OidText().GetString()));
    out.Append("=");
    const DataBuffer& bytes = value->Bytes();
    // The value's bytes are copied as they are, whatever the string type.
    out.AppendN(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    return true;
}

}  // namespace

bool DistinguishedNameText(const unsigned char* der, uint32_t length, StringBuffer& out) {
    out.Clear();
    ExtPtrArray items;
    items.SetOwnsItems(true);
    // Decode errors are discarded, not logged.
    LogNull quiet;
    // Data that decodes to more than one top-level item is rejected. On a later failure, out keeps
    // the text appended so far.
    if (length == 0 || !Asn1::DecodeDer(der, length, quiet, false, items) || items.Count() != 1) {
        return false;
    }
    const AsnItem* name = items.ItemAs<AsnItem>(0);
    if (!name->IsUniversal(AsnTag::kSequence)) {
        return false;
    }
    // An empty SEQUENCE returns true with empty text.
    for (uint32_t i = 0; i < name->ChildCount(); ++i) {
        const AsnItem* set = name->Child(i);
        if (!set->IsUniversal(AsnTag::kSet)) {
            return false;
        }
        for (uint32_t j = 0; j < set->ChildCount(); ++j) {
            if (!AppendAttribute(*set->Child(j), out)) {
                return false;
            }
        }
    }
    return true;
}
