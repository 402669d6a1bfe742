/*
 * Parses a server's CertificateRequest body into the certificate types it accepts and the
 * authority names, kept as text, and logs each part as it goes. Unmarshal walks the body with a
 * TlsByteReader, so every length is checked against what remains before it is used.
 */
#include "net/tls/TlsCertificateRequest.h"

#include "core/LogBase.h"
#include "net/tls/TlsByteReader.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsDistinguishedName.h"

namespace {

void LogCertificateType(uint8_t type, LogBase& log) {
    switch (type) {
        case 1:
            log.AddInfo("Certificate Type: RSA Sign");
            break;
        case 2:
            log.AddInfo("Certificate Type: DSS Sign");
            break;
        case 3:
            log.AddInfo("Certificate Type: RSA Fixed DH");
            break;
        case 4:
            log.AddInfo("Certificate Type: DSS Fixed DH");
            break;
        default:
            log.AddDataInt("OtherCertificateType", type);
            break;
    }
}

bool TooShort(LogBase& log) {
    log.AddError("CertificateRequest message too short");
    return false;
}

}  // namespace

TlsCertificateRequest::TlsCertificateRequest() : TlsHandshakeMessage(tls::kCertificateRequest) {}

bool TlsCertificateRequest::Unmarshal(const unsigned char* body, uint32_t length, LogBase& log) {
    LogContext context(log, "CertificateRequest");
    // With more than 2 bytes the count byte is surely present, so the ReadU8 below always
    // succeeds.
    if (length <= 2) {
        log.AddError("Invalid CertificateRequest message");
        return false;
    }
    TlsByteReader in(body, length);
    uint8_t typeCount = 0;
    const unsigned char* types = nullptr;
    in.ReadU8(typeCount);
    log.AddDataInt("NumCertificateTypes", typeCount);
    if (!in.ReadBytes(typeCount, types)) {
        return TooShort(log);
    }
    numCertificateTypes = 0;
    // Every type is logged, but only the first kMaxTypes are stored; with 6 types, 6 lines are
    // logged and numCertificateTypes stops at 4.
    for (uint32_t i = 0; i < typeCount; ++i) {
        LogCertificateType(types[i], log);
        if (numCertificateTypes < kMaxTypes) {
            certificateTypes[numCertificateTypes++] = types[i];
        }
    }
    uint32_t totalLength = 0;
    if (!in.ReadU16(totalLength)) {
        return TooShort(log);
    }
    log.AddDataInt("totalLen", static_cast<int32_t>(totalLength));
    // The names' length must equal exactly what is left, so a body with extra bytes after the
    // names is refused as well as a short one.
    if (totalLength != in.Left()) {
        return TooShort(log);
    }
    while (!in.Empty()) {
        uint32_t nameLength = 0;
        const unsigned char* der = nullptr;
        // Each name is a 16-bit length followed by its DER; a length that runs past the end of the
        // body stops the parse.
        if (!in.ReadU16(nameLength) || !in.ReadBytes(nameLength, der)) {
            return TooShort(log);
        }
        StringBuffer name;
        if (!DistinguishedNameText(der, nameLength, name)) {
            log.AddError("Invalid DistinguishedName DER");
            return false;
        }
        log.AddData("DistinguishedName", name.GetString());
        authorityNames.push_back(std::move(name));
    }
    log.AddDataInt("NumDistinguishedNames", static_cast<int32_t>(authorityNames.size()));
    log.AddInfo("CertificateRequest message is OK.");
    return true;
}
