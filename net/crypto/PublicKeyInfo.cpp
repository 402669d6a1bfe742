/*
 * Reads a DER SubjectPublicKeyInfo into the object. LoadDer decodes the bytes into a single top
 * item and hands it to LoadItem, which checks the outer shape, branches on the algorithm OID, and
 * passes the BIT STRING to LoadRsa or LoadEc. Every load starts with Clear, and LoadItem clears
 * again on any failure, so kind_ stays None unless a whole key was accepted. KeyBits then reports
 * the size from kind_.
 */
#include "net/crypto/PublicKeyInfo.h"

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/NistCurve.h"
#include "net/crypto/RsaKeyDer.h"

namespace {

constexpr const char* kRsaEncryption = "1.2.840.113549.1.1.1";
constexpr const char* kRsassaPss = "1.2.840.113549.1.1.10";
constexpr const char* kEcPublicKey = "1.2.840.10045.2.1";
constexpr const char* kPrime256v1 = "1.2.840.10045.3.1.7";
constexpr const char* kSecp384r1 = "1.3.132.0.34";

// A null item gives false, so optional or missing children can be passed straight in.
bool IsPrimitive(const AsnItem* item, uint32_t tag) {
    return item != nullptr && item->IsUniversal(tag) && !item->IsConstructed();
}

// The first byte of an INTEGER's content: a set top bit means a negative number.
bool IsPositiveInteger(const AsnItem* item) {
    // Empty content is rejected, as is a first byte with the top bit set: content 80 01 is
    // negative and fails, while 00 80 is positive and passes.
    return IsPrimitive(item, AsnTag::kInteger) && item->Bytes().GetSize() > 0 &&
           (item->Bytes().GetData()[0] & 0x80) == 0;
}

}  // namespace

void PublicKeyInfo::Clear() {
    kind_ = PublicKeyKind::None;
    rsa_.Clear();
    hasPssRestriction_ = false;
    pss_ = RsaPssParameters();
    curve_ = EcCurve::P256;
    ecPoint_.Clear();
}

bool PublicKeyInfo::LoadDer(const unsigned char* der, uint32_t length, LogBase& log) {
    Clear();
    ExtPtrArray items;
    items.SetOwnsItems(true);
    // Exactly one top-level item is required, so bytes after the SEQUENCE that decode as a second
    // item make the load fail.
    if (!Asn1::DecodeDer(der, length, log, false, items) || items.Count() != 1) {
        log.AddError("Invalid SubjectPublicKeyInfo");
        return false;
    }
    return LoadItem(*items.ItemAs<AsnItem>(0), log);
}

bool PublicKeyInfo::LoadItem(const AsnItem& spki, LogBase& log) {
    LogContext context(log, "PublicKeyInfo");
    Clear();
    // Both pointers are null unless there are exactly two children; the check below then fails on
    // algorithm == nullptr or IsPrimitive(bits).
    const AsnItem* algorithm = spki.ChildCount() == 2 ? spki.Child(0) : nullptr;
    const AsnItem* bits = spki.ChildCount() == 2 ? spki.Child(1) : nullptr;
    // The BIT STRING must hold whole bytes, because its content is read below either as DER or as
    // the point's bytes.
    if (!spki.IsUniversal(AsnTag::kSequence) || !spki.IsConstructed() || algorithm == nullptr ||
        !algorithm->IsUniversal(AsnTag::kSequence) || !algorithm->IsConstructed() ||
        algorithm->ChildCount() < 1 || algorithm->ChildCount() > 2 ||
        !IsPrimitive(algorithm->Child(0), AsnTag::kObjectIdentifier) ||
        !IsPrimitive(bits, AsnTag::kBitString) || bits->BitCount() % 8 != 0) {
        log.AddError("Invalid SubjectPublicKeyInfo");
        return false;
    }
    const StringBuffer& oid = algorithm->Child(0)->OidText();
    const AsnItem* parameters = algorithm->ChildCount() == 2 ? algorithm->Child(1) : nullptr;
    bool loaded = false;
    if (oid.Equals(kRsaEncryption)) {
        // Parameters must be absent or a primitive NULL; anything else is rejected before the key
        // is read.
        if (parameters != nullptr && !IsPrimitive(parameters, AsnTag::kNull)) {
            log.AddError("Invalid SubjectPublicKeyInfo");
            return false;
        }
        loaded = LoadRsa(*bits, log);
        kind_ = loaded ? PublicKeyKind::Rsa : PublicKeyKind::None;
    } else if (oid.Equals(kRsassaPss)) {
        // This is set before parsing; if a later step fails, the Clear below resets it.
        hasPssRestriction_ = parameters != nullptr;
        loaded = ParsePssParameters(parameters, pss_, log) && LoadRsa(*bits, log);
        kind_ = loaded ? PublicKeyKind::RsaPss : PublicKeyKind::None;
    } else if (oid.Equals(kEcPublicKey)) {
        loaded = LoadEc(parameters, *bits, log);
        kind_ = loaded ? PublicKeyKind::Ec : PublicKeyKind::None;
    } else {
        log.AddError("Unsupported public key algorithm");
        log.AddData("oid", oid.GetString());
    }
    // Clearing resets any partly filled rsa_, pss_, curve_ or PSS flag, so a failed load leaves
    // nothing from this attempt.
    if (!loaded) {
        Clear();
    }
    return loaded;
}

bool PublicKeyInfo::LoadRsa(const AsnItem& bitString, LogBase& log) {
    // Check the shape first: ParsePublicKeyDer reads the INTEGERs as unsigned numbers.
    ExtPtrArray items;
    items.SetOwnsItems(true);
    const DataBuffer& der = bitString.Bytes();
    // Decode first so that the shape and sign checks run before ParsePublicKeyDer, which would
    // read a negative INTEGER as unsigned.
    const bool whole = Asn1::DecodeDer(der.GetData(), der.GetSize(), log, false, items);
    const AsnItem* key = items.Count() == 1 ? items.ItemAs<AsnItem>(0) : nullptr;
    if (!whole || key == nullptr || !key->IsUniversal(AsnTag::kSequence) ||
        key->ChildCount() != 2 || !IsPositiveInteger(key->Child(0)) ||
        !IsPositiveInteger(key->Child(1)) || !ParsePublicKeyDer(der, rsa_, log)) {
        log.AddError("Invalid RSA public key");
        return false;
    }
    const uint32_t modulusBits = rsa_.N().BitCount();
    const uint32_t exponentBits = rsa_.E().BitCount();
    const bool oddModulus = mp_isodd(rsa_.N().Get());
    const bool oddExponent = mp_isodd(rsa_.E().Get());
    // An exponent of 1 has one bit and fails; 3 has two bits and passes. A zero or even exponent
    // already fails the oddness test.
    if (modulusBits < 512 || modulusBits > 16384 || !oddModulus || !oddExponent ||
        exponentBits < 2 || exponentBits > modulusBits) {
        log.AddError("Invalid RSA public key");
        rsa_.Clear();
        return false;
    }
    return true;
}

bool PublicKeyInfo::LoadEc(const AsnItem* parameters, const AsnItem& bitString, LogBase& log) {
    // A null or non-OID parameter, including the absent case, is reported as an unsupported curve.
    if (!IsPrimitive(parameters, AsnTag::kObjectIdentifier)) {
        log.AddError("Unsupported elliptic curve");
        return false;
    }
    const StringBuffer& curveOid = parameters->OidText();
    bool onCurve = false;
    const DataBuffer& point = bitString.Bytes();
    if (curveOid.Equals(kPrime256v1)) {
        curve_ = EcCurve::P256;
        // The decoded point is discarded: only whether it decodes matters, and ecPoint_ keeps the
        // original bytes.
        P256Curve::Point decoded;
        onCurve = P256().DecodePoint(point.GetData(), point.GetSize(), decoded);
    } else if (curveOid.Equals(kSecp384r1)) {
        curve_ = EcCurve::P384;
        P384Curve::Point decoded;
        onCurve = P384().DecodePoint(point.GetData(), point.GetSize(), decoded);
    } else {
        log.AddError("Unsupported elliptic curve");
        log.AddData("oid", curveOid.GetString());
        return false;
    }
    // A failed Append is reported the same way as a point that is not on the curve.
    if (!onCurve || !ecPoint_.Append(point)) {
        log.AddError("Invalid EC public key");
        return false;
    }
    return true;
}

uint32_t PublicKeyInfo::KeyBits() const {
    switch (kind_) {
        case PublicKeyKind::Rsa:
        case PublicKeyKind::RsaPss:
            return rsa_.N().BitCount();
        case PublicKeyKind::Ec:
            return curve_ == EcCurve::P256 ? 256 : 384;
        case PublicKeyKind::None:
            break;
    }
    return 0;
}
