/*
 * Turns the DER AlgorithmIdentifier of a signature, or a TLS SignatureScheme code, into a
 * SignatureAlgorithm of scheme, hash and RSA-PSS parameters. ParseSignatureAlgorithm splits the
 * identifier with SplitAlgorithm. It passes the id-RSASSA-PSS OID to ParsePssParameters and looks
 * up every other OID in kSignatureOids. The PSS reader gets its hash and MGF1 fields through
 * ReadHash, which maps hash OIDs with HashAlgorithmFromOid. Each parser builds its result in a
 * local and copies it to `out` only on success. SignatureAlgorithmFromTls needs no ASN.1 and fills
 * every field from its own table.
 */
#include "net/crypto/SignatureAlgorithm.h"

#include <cstring>

#include "core/LogBase.h"
#include "net/crypto/AsnItem.h"

namespace {

// A known signature OID in dotted text, with the scheme and hash it maps to;
// ParseSignatureAlgorithm compares the OID text with each entry in turn.
struct OidName {
    const char* oid;
    SignatureScheme scheme;
    HashAlgorithm hash;
};

const OidName kSignatureOids[] = {
    {"1.2.840.113549.1.1.5", SignatureScheme::RsaPkcs1, HashAlgorithm::Sha1},
    {"1.2.840.113549.1.1.11", SignatureScheme::RsaPkcs1, HashAlgorithm::Sha256},
    {"1.2.840.113549.1.1.12", SignatureScheme::RsaPkcs1, HashAlgorithm::Sha384},
    {"1.2.840.113549.1.1.13", SignatureScheme::RsaPkcs1, HashAlgorithm::Sha512},
    {"1.2.840.10045.4.1", SignatureScheme::Ecdsa, HashAlgorithm::Sha1},
    {"1.2.840.10045.4.3.2", SignatureScheme::Ecdsa, HashAlgorithm::Sha256},
    {"1.2.840.10045.4.3.3", SignatureScheme::Ecdsa, HashAlgorithm::Sha384},
    {"1.2.840.10045.4.3.4", SignatureScheme::Ecdsa, HashAlgorithm::Sha512},
};

// Checked before kSignatureOids is searched, since only this OID carries RSASSA-PSS-params instead
// of NULL or nothing.
constexpr const char* kRsassaPss = "1.2.840.113549.1.1.10";
// The only mask generation function ParsePssParameters accepts in field [1].
constexpr const char* kMgf1 = "1.2.840.113549.1.1.8";

// NULL must be primitive; a constructed item with the NULL tag does not count as NULL parameters.
bool IsNull(const AsnItem* item) {
    return item->IsUniversal(AsnTag::kNull) && !item->IsConstructed();
}

// AlgorithmIdentifier ::= SEQUENCE { algorithm OID, parameters ANY OPTIONAL }: the OID item and
// the parameters (null when absent).
bool SplitAlgorithm(const AsnItem* item, const AsnItem*& oid, const AsnItem*& parameters) {
    // Only one or two children are accepted: an OID alone, or an OID and one parameters item. Zero
    // children, or three or more, fail.
    if (item == nullptr || !item->IsUniversal(AsnTag::kSequence) || !item->IsConstructed() ||
        item->ChildCount() < 1 || item->ChildCount() > 2) {
        return false;
    }
    oid = item->Child(0);
    parameters = item->ChildCount() == 2 ? item->Child(1) : nullptr;
    // oid and parameters are written even when this returns false, so callers may use them only
    // after a true result.
    return oid->IsUniversal(AsnTag::kObjectIdentifier) && !oid->IsConstructed();
}

// A hash AlgorithmIdentifier: its parameters, when present, are NULL.
bool ReadHash(const AsnItem* item, HashAlgorithm& out) {
    const AsnItem* oid = nullptr;
    const AsnItem* parameters = nullptr;
    // Parameters may be absent or NULL. Any other value, or a hash OID that HashAlgorithmFromOid
    // does not know, fails and leaves `out` unchanged.
    return SplitAlgorithm(item, oid, parameters) && (parameters == nullptr || IsNull(parameters)) &&
           HashAlgorithmFromOid(oid->OidText().GetString(), out);
}

// The explicitly tagged field [tag] of a SEQUENCE, or null.
const AsnItem* TaggedField(const AsnItem& sequence, uint32_t tag) {
    // The first child with the matching context-specific tag wins, and later duplicates are never
    // examined. The wrapper must be constructed around exactly one item. Otherwise null is
    // returned even though HasTaggedField reports the field, so the caller's reader then fails.
    for (uint32_t i = 0; i < sequence.ChildCount(); ++i) {
        const AsnItem* child = sequence.Child(i);
        if (child->TagClass() == AsnClass::kContextSpecific && child->Tag() == tag) {
            return child->IsConstructed() && child->ChildCount() == 1 ? child->Child(0) : nullptr;
        }
    }
    return nullptr;
}

// Separates an absent field, which keeps its default, from a present but malformed one, for which
// TaggedField also returns null.
bool HasTaggedField(const AsnItem& sequence, uint32_t tag) {
    for (uint32_t i = 0; i < sequence.ChildCount(); ++i) {
        const AsnItem* child = sequence.Child(i);
        if (child->TagClass() == AsnClass::kContextSpecific && child->Tag() == tag) {
            return true;
        }
    }
    return false;
}

// A small non-negative INTEGER.
bool ReadSmallInteger(const AsnItem* item, int& out) {
    if (item == nullptr || !item->IsUniversal(AsnTag::kInteger) || item->IsConstructed()) {
        return false;
    }
    const DataBuffer& bytes = item->Bytes();
    // One or two content bytes with the top bit clear, so values run from 0 to 32767; an empty
    // encoding and negative numbers fail.
    if (bytes.GetSize() == 0 || bytes.GetSize() > 2 || (bytes.GetData()[0] & 0x80) != 0) {
        return false;
    }
    int value = 0;
    // Read big-endian: bytes 0x01 0x00 give 1*256 + 0 = 256, and the single byte 0x14 gives 20.
    for (uint32_t i = 0; i < bytes.GetSize(); ++i) {
        value = value * 256 + bytes.GetData()[i];
    }
    out = value;
    return true;
}

}  // namespace

bool HashAlgorithmFromOid(const char* oid, HashAlgorithm& out) {
    const std::pair<const char*, HashAlgorithm> kHashes[] = {
        {"1.3.14.3.2.26", HashAlgorithm::Sha1},
        {"2.16.840.1.101.3.4.2.1", HashAlgorithm::Sha256},
        {"2.16.840.1.101.3.4.2.2", HashAlgorithm::Sha384},
        {"2.16.840.1.101.3.4.2.3", HashAlgorithm::Sha512},
    };
    // Compares the exact text, so any extra character makes no match and leaves `out` unchanged.
    for (const auto& [text, hash] : kHashes) {
        if (std::strcmp(oid, text) == 0) {
            out = hash;
            return true;
        }
    }
    return false;
}

bool ParsePssParameters(const AsnItem* parameters, RsaPssParameters& out, LogBase& log) {
    // Starts from the defaults in RsaPssParameters, so every absent field keeps its default.
    RsaPssParameters read;
    if (parameters == nullptr) {
        out = read;
        return true;
    }
    bool ok = parameters->IsUniversal(AsnTag::kSequence) && parameters->IsConstructed();
    // Each field is read only while every earlier one succeeded; children tagged other than 0 to 3
    // are ignored.
    if (ok && HasTaggedField(*parameters, 0)) {
        ok = ReadHash(TaggedField(*parameters, 0), read.hash);
    }
    if (ok && HasTaggedField(*parameters, 1)) {
        const AsnItem* oid = nullptr;
        const AsnItem* mgfParameters = nullptr;
        // The MGF must be MGF1, and its own parameters must be a hash AlgorithmIdentifier. MGF1
        // with no parameters fails, because ReadHash rejects a null item.
        ok = SplitAlgorithm(TaggedField(*parameters, 1), oid, mgfParameters) &&
             oid->OidText().Equals(kMgf1) && ReadHash(mgfParameters, read.mgfHash);
    }
    if (ok && HasTaggedField(*parameters, 2)) {
        ok = ReadSmallInteger(TaggedField(*parameters, 2), read.saltLength);
    }
    if (ok && HasTaggedField(*parameters, 3)) {
        int trailer = 0;
        // The trailer is only checked, not stored; any value other than 1 fails.
        ok = ReadSmallInteger(TaggedField(*parameters, 3), trailer) && trailer == 1;
    }
    // On any failure `out` keeps its old value, since only `read` was written.
    if (!ok) {
        log.AddError("Invalid PSS parameters");
        return false;
    }
    out = read;
    return true;
}

bool ParseSignatureAlgorithm(const AsnItem& algorithmIdentifier, SignatureAlgorithm& out,
                             LogBase& log) {
    const AsnItem* oid = nullptr;
    const AsnItem* parameters = nullptr;
    // A malformed identifier logs the same text as an unknown OID, but without the oid data.
    if (!SplitAlgorithm(&algorithmIdentifier, oid, parameters)) {
        log.AddError("Unsupported signature algorithm");
        return false;
    }
    const StringBuffer& text = oid->OidText();
    if (text.Equals(kRsassaPss)) {
        SignatureAlgorithm read;
        read.scheme = SignatureScheme::RsaPss;
        if (!ParsePssParameters(parameters, read.pss, log)) {
            return false;
        }
        // For PSS, the signature's hash is the one the parameters name, which is SHA-1 when [0] is
        // absent.
        read.hash = read.pss.hash;
        out = read;
        return true;
    }
    for (const OidName& known : kSignatureOids) {
        if (text.Equals(known.oid)) {
            // RSA takes NULL (or nothing); ECDSA takes nothing.
            const bool parametersFit =
                parameters == nullptr ||
                (known.scheme == SignatureScheme::RsaPkcs1 && IsNull(parameters));
            // For a known OID whose parameters do not fit, the search stops and the OID is
            // reported as unsupported. For example, ECDSA with a NULL parameters item fails here.
            if (!parametersFit) {
                break;
            }
            // pss stays at its defaults for PKCS #1 and ECDSA.
            SignatureAlgorithm read;
            read.scheme = known.scheme;
            read.hash = known.hash;
            out = read;
            return true;
        }
    }
    // Reached both for unknown OIDs and for known ones with unfitting parameters; the dotted text
    // is logged in both cases.
    log.AddError("Unsupported signature algorithm");
    log.AddData("oid", text.GetString());
    return false;
}

bool SignatureAlgorithmFromTls(uint16_t code, SignatureAlgorithm& out) {
    struct TlsScheme {
        uint16_t code;
        SignatureScheme scheme;
        HashAlgorithm hash;
    };
    // Each code maps to one scheme and hash. The PSS hash, MGF1 hash and salt are filled for every
    // entry, although only RsaPss reads them.
    static const TlsScheme kSchemes[] = {
        {0x0201, SignatureScheme::RsaPkcs1, HashAlgorithm::Sha1},
        {0x0401, SignatureScheme::RsaPkcs1, HashAlgorithm::Sha256},
        {0x0501, SignatureScheme::RsaPkcs1, HashAlgorithm::Sha384},
        {0x0601, SignatureScheme::RsaPkcs1, HashAlgorithm::Sha512},
        {0x0203, SignatureScheme::Ecdsa, HashAlgorithm::Sha1},
        {0x0403, SignatureScheme::Ecdsa, HashAlgorithm::Sha256},
        {0x0503, SignatureScheme::Ecdsa, HashAlgorithm::Sha384},
        {0x0603, SignatureScheme::Ecdsa, HashAlgorithm::Sha512},
        {0x0804, SignatureScheme::RsaPss, HashAlgorithm::Sha256},
        {0x0805, SignatureScheme::RsaPss, HashAlgorithm::Sha384},
        {0x0806, SignatureScheme::RsaPss, HashAlgorithm::Sha512},
        {0x0809, SignatureScheme::RsaPss, HashAlgorithm::Sha256},
        {0x080a, SignatureScheme::RsaPss, HashAlgorithm::Sha384},
        {0x080b, SignatureScheme::RsaPss, HashAlgorithm::Sha512},
    };
    // A linear search; an unknown code returns false and leaves `out` unchanged.
    for (const TlsScheme& known : kSchemes) {
        if (known.code == code) {
            SignatureAlgorithm read;
            read.scheme = known.scheme;
            read.hash = known.hash;
            read.pss.hash = known.hash;
            read.pss.mgfHash = known.hash;
            // The salt length equals the digest size, for example 32 bytes for SHA-256 and 64 for
            // SHA-512.
            read.pss.saltLength = static_cast<int>(HashDigestSize(known.hash));
            out = read;
            return true;
        }
    }
    return false;
}
