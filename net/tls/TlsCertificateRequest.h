#pragma once
// TlsCertificateRequest (type 13): the server asks for a client certificate. It names up to 4
// certificate types (1 RSA sign, 2 DSS sign, 3 RSA fixed DH, 4 DSS fixed DH) and the
// certificate authorities it accepts, as distinguished names (kept as text, see
// TlsDistinguishedName.h).
//
// Body: a count and that many type bytes, a 16-bit length of the names, then names, each a
// 16-bit length and its DER. Logged in a context "CertificateRequest": "NumCertificateTypes",
// each type ("Certificate Type: RSA Sign", ... or "OtherCertificateType"), "totalLen", each
// "DistinguishedName", "NumDistinguishedNames", "CertificateRequest message is OK.".
// Refusals: "Invalid CertificateRequest message" (2 bytes or less), "CertificateRequest message
// too short" (the names' length is not the rest, or the body ends inside a part), "Invalid
// DistinguishedName DER".

#include <cstdint>
#include <vector>

#include "core/StringBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class LogBase;

class TlsCertificateRequest : public TlsHandshakeMessage {
public:
    static constexpr uint32_t kMaxTypes = 4;

    TlsCertificateRequest();

    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);

    uint8_t certificateTypes[kMaxTypes] = {};
    uint32_t numCertificateTypes = 0;  // how many of them were stored
    std::vector<StringBuffer> authorityNames;
};
