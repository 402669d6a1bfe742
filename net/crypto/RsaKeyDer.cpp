/*
 * Reads PKCS #1 RSA keys by decoding the DER into an owning item list, checking that the top item
 * is a SEQUENCE and reading its INTEGER children in order into the key's components. Both parsers
 * clear the key first and clear it again if any component fails. Only a full read prepares the
 * Montgomery constants, and the private parser then also marks the key private.
 */
#include "net/crypto/RsaKeyDer.h"

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/RsaKey.h"

namespace {

// The decoded items of a key, wiped and freed when it goes (AsnItem wipes its bytes).
struct DecodedKey {
    ExtPtrArray items;

    DecodedKey(const DataBuffer& der, LogBase& log) {
        // Owning the items makes the array free them when the DecodedKey goes out of scope.
        items.SetOwnsItems(true);
        Asn1::DecodeDer(der.GetData(), der.GetSize(), log, false, items);
    }
    // The top element when it is a SEQUENCE.
    const AsnItem* Sequence() const {
        // A missing top item, or one that is not a constructed universal SEQUENCE, gives null.
        const AsnItem* top = items.ItemAs<AsnItem>(0);
        return top && top->IsUniversal(AsnTag::kSequence) && top->IsConstructed() ? top : nullptr;
    }
};

bool ReadInteger(const AsnItem* item, BigInt& into) {
    // A null item, a constructed item or any other tag is refused before its content bytes are
    // read.
    if (!item || !item->IsUniversal(AsnTag::kInteger) || item->IsConstructed()) {
        return false;
    }
    return into.FromBytes(item->Bytes().GetData(), item->Bytes().GetSize());
}

}  // namespace

bool ParsePublicKeyDer(const DataBuffer& der, RsaKey& key, LogBase& log) {
    key.Clear();
    DecodedKey decoded(der, log);
    const AsnItem* sequence = decoded.Sequence();
    if (!sequence) {
        log.AddError("Invalid ASN.1 for RSA Public Key");
        return false;
    }
    if (sequence->ChildCount() == 0) {
        log.AddError("Invalid ASN.1 for RSA Public Key.");
        return false;
    }
    if (sequence->ChildCount() < 2) {
        log.AddError("Invalid ASN.1 for RSA Public Key..");
        return false;
    }
    bool ok = true;
    // Both components are tried even after the first one fails, so the log names every bad one.
    if (!ReadInteger(sequence->Child(0), key.N())) {
        log.AddError("Failed to get RSA modulus from ASN.1");
        ok = false;
    }
    if (!ReadInteger(sequence->Child(1), key.E())) {
        log.AddError("Failed to get RSA exponent from ASN.1");
        ok = false;
    }
    if (!ok) {
        key.Clear();
        return false;
    }
    key.PrepareMontgomery();
    return true;
}

bool ParsePrivateKeyDer(const DataBuffer& der, RsaKey& key, LogBase& log) {
    key.Clear();
    DecodedKey decoded(der, log);
    const AsnItem* sequence = decoded.Sequence();
    if (!sequence) {
        log.AddError("Invalid ASN.1 for RSA Private Key");
        return false;
    }
    if (sequence->ChildCount() == 0) {
        log.AddError("Invalid ASN.1 for RSA Private Key.");
        return false;
    }
    // The version plus the eight components need at least 9 children; any children after the
    // coefficient are ignored.
    if (sequence->ChildCount() <= 8) {
        log.AddError("Invalid ASN.1 for RSA Private Key (2)");
        return false;
    }
    const struct {
        BigInt& into;
        const char* failure;
    } kComponents[] = {
        {key.N(), "Failed to get RSA modulus from ASN.1"},
        {key.E(), "Failed to get RSA exponent from ASN.1"},
        {key.D(), "Failed to get RSA D from ASN.1"},
        {key.P(), "Failed to get RSA P from ASN.1"},
        {key.Q(), "Failed to get RSA Q from ASN.1"},
        {key.DP(), "Failed to get RSA DP from ASN.1"},
        {key.DQ(), "Failed to get RSA DQ from ASN.1"},
        {key.QInv(), "Failed to get RSA InverseQ from ASN.1"},
    };
    bool ok = true;
    // Starts at 1 to skip the version INTEGER, which is never read or checked.
    uint32_t child = 1;
    for (const auto& component : kComponents) {
        if (!ReadInteger(sequence->Child(child++), component.into)) {
            log.AddError(component.failure);
            ok = false;
        }
    }
    if (!ok) {
        key.Clear();
        return false;
    }
    // Reached only when all eight components were read; PrepareMontgomery then works from the new
    // n.
    key.SetPrivate(true);
    key.PrepareMontgomery();
    return true;
}
