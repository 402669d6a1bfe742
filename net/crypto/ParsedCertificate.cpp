/*
 * Reads one DER certificate into owned copies of its parts. Parse checks the outer three-part
 * SEQUENCE, and ParseSignedPart walks the TBSCertificate fields in order, calling ParseValidity.
 * The inner and outer algorithm encodings are then compared byte for byte, and ReadSubjectText
 * fills the common name and the log label from the stored subject. Every stored string except the
 * signature holds a whole encoding (tag, length and content), so names and algorithms can be
 * compared or parsed again directly.
 */
#include "net/crypto/ParsedCertificate.h"

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/CertificateTime.h"
#include "net/crypto/DerCursor.h"

namespace {

// The whole tag-length-content encoding, not just its content, as an owned copy.
std::string Bytes(const DerElement& element) {
    return std::string(reinterpret_cast<const char*>(element.whole), element.wholeLength);
}

bool ReadAlgorithm(const std::string& der, SignatureAlgorithm& out, LogBase& log) {
    // The stored AlgorithmIdentifier must decode to exactly one top-level item, which
    // ParseSignatureAlgorithm then reads.
    ExtPtrArray items;
    items.SetOwnsItems(true);
    if (!Asn1::DecodeDer(reinterpret_cast<const unsigned char*>(der.data()),
                         static_cast<uint32_t>(der.size()), log, false, items) ||
        items.Count() != 1) {
        return false;
    }
    return ParseSignatureAlgorithm(*items.ItemAs<AsnItem>(0), out, log);
}

// The short names of the attributes a log label shows.
const char* AttributeLabel(std::string_view oid) {
    // Only these six attribute types appear in Label; any other attribute is left out of it.
    if (oid == "2.5.4.3")
        return "CN";
    if (oid == "2.5.4.10")
        return "O";
    if (oid == "2.5.4.11")
        return "OU";
    if (oid == "2.5.4.6")
        return "C";
    if (oid == "2.5.4.8")
        return "ST";
    if (oid == "2.5.4.7")
        return "L";
    return nullptr;
}

bool IsTextString(const DerElement& value) {
    // These string types are copied byte for byte; no character set is converted.
    return value.IsUniversal(AsnTag::kUtf8String) || value.IsUniversal(AsnTag::kPrintableString) ||
           value.IsUniversal(AsnTag::kIa5String) || value.IsUniversal(AsnTag::kT61String);
}

}  // namespace

bool ParsedCertificate::Parse(const unsigned char* der, uint32_t length, LogBase& log) {
    DerCursor top(der, length);
    DerElement certificate, tbs, algorithm, signature;
    // Any bytes after the certificate SEQUENCE fail the parse.
    if (!top.NextUniversal(AsnTag::kSequence, certificate) || !top.AtEnd()) {
        log.AddError("Invalid certificate");
        return false;
    }
    DerCursor parts(certificate);
    // The BIT STRING must be primitive with an unused-bits byte of 0, so the signature is whole
    // bytes; that leading byte is dropped when the signature is stored.
    if (!parts.NextUniversal(AsnTag::kSequence, tbs) ||
        !parts.NextUniversal(AsnTag::kSequence, algorithm) ||
        !parts.NextUniversal(AsnTag::kBitString, signature) || !parts.AtEnd() ||
        signature.constructed || signature.contentLength < 2 || signature.content[0] != 0) {
        log.AddError("Invalid certificate");
        return false;
    }
    // These copies are made before the TBSCertificate is checked, so a failed parse can leave them
    // set.
    der_ = Bytes(certificate);
    tbs_ = Bytes(tbs);
    signature_.assign(reinterpret_cast<const char*>(signature.content) + 1,
                      signature.contentLength - 1);
    std::string innerAlgorithm;
    if (!ParseSignedPart(tbs.content, tbs.contentLength, innerAlgorithm, log)) {
        return false;
    }
    // The algorithm inside the signed part is what the issuer vouched for; the outer one must
    // say the same, or the signature could be checked under an algorithm the issuer never chose.
    if (innerAlgorithm != Bytes(algorithm)) {
        log.AddError("Certificate signature algorithms differ");
        return false;
    }
    if (!ReadAlgorithm(innerAlgorithm, algorithm_, log)) {
        return false;
    }
    // Runs last because it reads subject_, which ParseSignedPart sets.
    ReadSubjectText();
    return true;
}

bool ParsedCertificate::ParseSignedPart(const unsigned char* der, uint32_t length,
                                        std::string& innerAlgorithm, LogBase& log) {
    DerCursor fields(der, length);
    DerElement version, serial, algorithm, issuer, validity, subject, spki, field;
    // The [0] version is optional; without it, version_ keeps its default of 1.
    if (fields.NextIfContext(0, version)) {
        DerCursor inner(version);
        DerElement number;
        if (!inner.NextUniversal(AsnTag::kInteger, number) || !inner.AtEnd() ||
            !DerSmallInteger(number, version_) || version_ > 2) {
            log.AddError("Invalid certificate");
            return false;
        }
        // The encoded 0, 1 or 2 becomes version 1, 2 or 3.
        version_ += 1;
    }
    if (!fields.NextUniversal(AsnTag::kInteger, serial) ||
        !fields.NextUniversal(AsnTag::kSequence, algorithm) ||
        !fields.NextUniversal(AsnTag::kSequence, issuer) ||
        !fields.NextUniversal(AsnTag::kSequence, validity) ||
        !fields.NextUniversal(AsnTag::kSequence, subject) ||
        !fields.NextUniversal(AsnTag::kSequence, spki)) {
        log.AddError("Invalid certificate");
        return false;
    }
    innerAlgorithm = Bytes(algorithm);
    issuer_ = Bytes(issuer);
    subject_ = Bytes(subject);
    if (!ParseValidity(validity.content, validity.contentLength, log)) {
        return false;
    }
    LogNull quiet;  // a key this library cannot use matters only if something is verified with it
    // The result of LoadDer is not checked; HasUsableKey tells afterwards, by the key's kind,
    // whether a key was taken.
    key_.LoadDer(spki.whole, spki.wholeLength, quiet);
    while (fields.Next(field)) {
        // Extensions count only in a version 3 certificate. A [3] field in version 1 or 2 falls
        // through to the next branch and fails the parse, while [1] and [2] are skipped unread in
        // any version.
        if (field.IsContext(3) && version_ == 3) {
            if (!ParseCertificateExtensions(field.content, field.contentLength, extensions_, log)) {
                return false;
            }
        } else if (!field.IsContext(1) && !field.IsContext(2)) {
            log.AddError("Invalid certificate");
            return false;
        }
    }
    // The loop also ends when Next cannot read a field; Ok turns that into a failure instead of a
    // quiet end.
    if (!fields.Ok()) {
        log.AddError("Invalid certificate");
        return false;
    }
    return true;
}

bool ParsedCertificate::ParseValidity(const unsigned char* der, uint32_t length, LogBase& log) {
    DerCursor times(der, length);
    DerElement notBefore, notAfter;
    // Either time may carry any tag here; ParseCertificateTime decides which tags it accepts.
    if (!times.Next(notBefore) || !times.Next(notAfter) || !times.AtEnd() ||
        !ParseCertificateTime(notBefore, notBefore_) ||
        !ParseCertificateTime(notAfter, notAfter_)) {
        log.AddError("Invalid certificate validity");
        return false;
    }
    return true;
}

// Name ::= SEQUENCE OF SET OF SEQUENCE { type OBJECT IDENTIFIER, value ANY }
void ParsedCertificate::ReadSubjectText() {
    DerCursor top(reinterpret_cast<const unsigned char*>(subject_.data()),
                  static_cast<uint32_t>(subject_.size()));
    DerElement name, set, attribute, type, value;
    // An unreadable subject leaves CommonName and Label empty instead of failing the parse.
    if (!top.Next(name)) {
        return;
    }
    DerCursor sets(name);
    StringBuffer oid;
    while (sets.Next(set)) {
        DerCursor attributes(set);
        while (attributes.Next(attribute)) {
            DerCursor parts(attribute);
            if (!parts.Next(type) || !parts.Next(value) || !DerOidText(type, oid) ||
                !IsTextString(value)) {
                // A malformed attribute, an unreadable OID or a value that is not text is skipped,
                // not treated as an error.
                continue;
            }
            const char* shortName = AttributeLabel(oid.GetString());
            const std::string text(reinterpret_cast<const char*>(value.content),
                                   value.contentLength);
            if (shortName == nullptr) {
                continue;
            }
            // Each CN overwrites the one before, so CommonName ends up as the last CN in encoding
            // order.
            if (std::string_view(shortName) == "CN") {
                commonName_ = text;
            }
            // Attributes are joined with ", " in encoding order, for example "CN=a, O=b".
            if (!label_.empty()) {
                label_ += ", ";
            }
            label_ += shortName;
            label_ += "=";
            // The label goes into logs: control bytes a hostile name may hold are shown as "?".
            for (const char c : text) {
                const auto byte = static_cast<unsigned char>(c);
                // Bytes from 0x80 up pass through unchanged; only the control bytes below 0x20 and
                // DEL become "?".
                label_ += byte < 0x20 || byte == 0x7F ? '?' : c;
            }
        }
    }
}
