/*
 * Reads a certificate's Extensions SEQUENCE into CertificateExtensions. ParseCertificateExtensions
 * walks the list with DerCursor and checks the shape of each Extension. It rejects a repeated OID
 * through the `seen` set and records the first unknown critical OID. It then passes the content of
 * the extnValue OCTET STRING to ReadExtension, which picks the reader for the OID. Each reader
 * requires its value to be exactly one element and fills `out` as it goes. The first fault stops
 * everything, so `out` keeps only what was read before it.
 */
#include "net/crypto/CertificateExtensions.h"

#include <set>

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "net/crypto/DerCursor.h"

namespace {

constexpr const char* kBasicConstraints = "2.5.29.19";
constexpr const char* kKeyUsageOid = "2.5.29.15";
constexpr const char* kExtendedKeyUsage = "2.5.29.37";
constexpr const char* kSubjectAltName = "2.5.29.17";
constexpr const char* kServerAuth = "1.3.6.1.5.5.7.3.1";
constexpr const char* kAnyExtendedKeyUsage = "2.5.29.37.0";

// Extensions that are read elsewhere or carry nothing a server check needs, but may be critical.
bool IsKnownWithoutMeaningHere(const std::string& oid) {
    return oid == "2.5.29.14"              // subject key identifier
           || oid == "2.5.29.35"           // authority key identifier
           || oid == "2.5.29.32"           // certificate policies
           || oid == "2.5.29.31"           // CRL distribution points
           || oid == "1.3.6.1.5.5.7.1.1";  // authority information access
}

// The one element of an extension's value, which must fill it.
bool SoleElement(const DerElement& value, uint32_t tag, DerElement& out) {
    // AtEnd rejects any bytes after the one element inside the OCTET STRING.
    DerCursor cursor(value.content, value.contentLength);
    return cursor.NextUniversal(tag, out) && cursor.AtEnd();
}

bool ReadBasicConstraints(const DerElement& value, CertificateExtensions& out) {
    DerElement sequence;
    if (!SoleElement(value, AsnTag::kSequence, sequence) || !sequence.constructed) {
        return false;
    }
    DerCursor fields(sequence);
    DerElement field;
    // Set before the fields are read, so an empty SEQUENCE still counts as present.
    out.hasBasicConstraints = true;
    // An empty SEQUENCE leaves the defaults; the result is whatever the cursor reports through Ok.
    if (!fields.Next(field)) {
        return fields.Ok();  // cA FALSE and no path length
    }
    if (field.IsUniversal(AsnTag::kBoolean)) {
        if (field.contentLength != 1) {
            return false;
        }
        // Any nonzero byte counts as TRUE.
        out.isCa = field.content[0] != 0;
        if (!fields.Next(field)) {
            return fields.Ok();
        }
    }
    // The element after cA, or the first element when cA is absent, must be the path length.
    if (!DerSmallInteger(field, out.pathLength)) {
        return false;
    }
    out.hasPathLength = true;
    return fields.AtEnd();
}

bool ReadKeyUsage(const DerElement& value, CertificateExtensions& out) {
    DerElement bits;
    if (!SoleElement(value, AsnTag::kBitString, bits) || bits.constructed ||
        bits.contentLength < 2 || bits.content[0] > 7 || bits.contentLength > 3) {
        return false;
    }
    uint32_t usage = 0;
    // Bit n of the BIT STRING becomes bit n of `usage`. For example, content 00 A0 sets BIT STRING
    // bits 0 and 2, giving usage 5, which is kDigitalSignature | kKeyEncipherment.
    for (uint32_t byte = 1; byte < bits.contentLength; ++byte) {
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if (bits.content[byte] & (0x80u >> bit)) {
                usage |= 1u << ((byte - 1) * 8 + bit);
            }
        }
    }
    out.hasKeyUsage = true;
    out.keyUsage = usage;
    return true;
}

bool ReadExtendedKeyUsage(const DerElement& value, CertificateExtensions& out) {
    DerElement sequence;
    if (!SoleElement(value, AsnTag::kSequence, sequence) || !sequence.constructed) {
        return false;
    }
    out.hasExtendedKeyUsage = true;
    DerCursor purposes(sequence);
    DerElement purpose;
    StringBuffer oid;
    uint32_t count = 0;
    while (purposes.Next(purpose)) {
        if (!DerOidText(purpose, oid)) {
            return false;
        }
        const std::string_view text(oid.GetString());
        // Accumulates, so one matching purpose anywhere in the list is enough.
        out.allowsServerAuth =
            out.allowsServerAuth || text == kServerAuth || text == kAnyExtendedKeyUsage;
        ++count;
    }
    // An empty purpose list is rejected.
    return purposes.Ok() && count > 0;
}

bool ReadSubjectAltName(const DerElement& value, CertificateExtensions& out) {
    DerElement sequence;
    if (!SoleElement(value, AsnTag::kSequence, sequence) || !sequence.constructed) {
        return false;
    }
    out.hasSubjectAltName = true;
    DerCursor names(sequence);
    DerElement name;
    uint32_t count = 0;
    while (names.Next(name)) {
        ++count;
        // Every name must use a context-specific tag; a name in any other class fails the whole
        // extension.
        if (name.tagClass != AsnClass::kContextSpecific) {
            return false;
        }
        const std::string bytes(reinterpret_cast<const char*>(name.content), name.contentLength);
        if (name.tag == 2 && !name.constructed) {  // dNSName (IA5String)
            for (const char c : bytes) {
                // Each dNSName byte must be printable ASCII other than space (21 to 7E
                // hexadecimal).
                if (static_cast<unsigned char>(c) > 0x7E || static_cast<unsigned char>(c) < 0x21) {
                    return false;
                }
            }
            out.dnsNames.push_back(bytes);
        } else if (name.tag == 7 && !name.constructed) {  // iPAddress
            // 4 bytes for IPv4, 16 for IPv6.
            if (bytes.size() != 4 && bytes.size() != 16) {
                return false;
            }
            out.ipAddresses.push_back(bytes);
        }
        // Other forms (e-mail, URI, directory names, ...) do not name a server.
    }
    return names.Ok() && count > 0;
}

// An OID that matches none of the four readers is accepted with nothing read.
bool ReadExtension(const std::string& oid, const DerElement& value, CertificateExtensions& out,
                   LogBase& log) {
    if (oid == kBasicConstraints) {
        if (!ReadBasicConstraints(value, out)) {
            log.AddError("Invalid basic constraints");
            return false;
        }
    } else if (oid == kKeyUsageOid) {
        if (!ReadKeyUsage(value, out)) {
            log.AddError("Invalid key usage");
            return false;
        }
    } else if (oid == kExtendedKeyUsage) {
        if (!ReadExtendedKeyUsage(value, out)) {
            log.AddError("Invalid extended key usage");
            return false;
        }
    } else if (oid == kSubjectAltName) {
        if (!ReadSubjectAltName(value, out)) {
            log.AddError("Invalid subject alternative name");
            return false;
        }
    }
    return true;
}

bool IsKnown(const std::string& oid) {
    return oid == kBasicConstraints || oid == kKeyUsageOid || oid == kExtendedKeyUsage ||
           oid == kSubjectAltName || IsKnownWithoutMeaningHere(oid);
}

}  // namespace

bool ParseCertificateExtensions(const unsigned char* der, uint32_t length,
                                CertificateExtensions& out, LogBase& log) {
    DerCursor outer(der, length);
    DerElement list;
    // The whole input must be exactly one constructed, non-empty SEQUENCE.
    if (!outer.NextUniversal(AsnTag::kSequence, list) || !list.constructed || !outer.AtEnd() ||
        list.contentLength == 0) {
        log.AddError("Invalid certificate extensions");
        return false;
    }
    std::set<std::string> seen;
    DerCursor extensions(list);
    DerElement extension;
    StringBuffer oidText;
    while (extensions.Next(extension)) {
        DerCursor fields(extension);
        DerElement oid, critical, value;
        if (!extension.IsUniversal(AsnTag::kSequence) ||
            !fields.NextUniversal(AsnTag::kObjectIdentifier, oid) || !DerOidText(oid, oidText) ||
            !fields.Next(value)) {
            log.AddError("Invalid certificate extensions");
            return false;
        }
        bool isCritical = false;
        // `critical` is optional; when the second field is a BOOLEAN, the OCTET STRING must follow
        // it.
        if (value.IsUniversal(AsnTag::kBoolean)) {
            critical = value;
            if (critical.contentLength != 1 || !fields.Next(value)) {
                log.AddError("Invalid certificate extensions");
                return false;
            }
            isCritical = critical.content[0] != 0;
        }
        if (!value.IsUniversal(AsnTag::kOctetString) || value.constructed || !fields.AtEnd()) {
            log.AddError("Invalid certificate extensions");
            return false;
        }
        const std::string name(oidText.GetString());
        // A second extension with the same OID fails even if its content is identical to the
        // first.
        if (!seen.insert(name).second) {
            log.AddError("Duplicate certificate extension");
            log.AddData("extension", name.c_str());
            return false;
        }
        // Only the first unknown critical OID is kept.
        if (isCritical && !IsKnown(name) && out.unknownCritical.empty()) {
            out.unknownCritical = name;
        }
        if (!ReadExtension(name, value, out, log)) {
            return false;
        }
    }
    // Tells a cursor that stopped on a decoding fault apart from one that reached the end of the
    // list.
    if (!extensions.Ok()) {
        log.AddError("Invalid certificate extensions");
        return false;
    }
    return true;
}
