/*
 * Decodes a DER certificate and loads its subjectPublicKeyInfo into a PublicKeyInfo, finding it by
 * its position in the to-be-signed sequence.
 */
#include "net/tls/TlsCertificateKey.h"

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/PublicKeyInfo.h"

bool CertificatePublicKey(const DataBuffer& der, PublicKeyInfo& key, LogBase& log) {
    ExtPtrArray items;
    items.SetOwnsItems(true);
    if (!Asn1::DecodeDer(der.GetData(), der.GetSize(), log, false, items) || items.Count() == 0) {
        log.AddError("Failed to read the server certificate.");
        return false;
    }
    const AsnItem* certificate = items.ItemAs<AsnItem>(0);
    // A certificate must be a three-part SEQUENCE (to-be-signed part, algorithm, signature); any
    // other shape is refused.
    const AsnItem* tbs = certificate->ChildCount() == 3 ? certificate->Child(0) : nullptr;
    if (!tbs || tbs->ChildCount() < 6) {
        log.AddError("Failed to read the server certificate.");
        return false;
    }
    const AsnItem* first = tbs->Child(0);
    // Without a version the fields run serial, signature, issuer, validity, subject, key, so the
    // key is index 5; the [0] version moves it to 6.
    const uint32_t index = first->IsUniversal(2) ? 5 : 6;  // INTEGER first: no version field
    if (tbs->ChildCount() <= index || !key.LoadItem(*tbs->Child(index), log)) {
        log.AddError("Failed to read the server certificate's key.");
        return false;
    }
    return true;
}
