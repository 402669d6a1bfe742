/*
 * Reads and writes the Certificate handshake message. Unmarshal splits the server's list into raw
 * DER copies in `ders` and parsed QuorvelX509 objects in `certificates`, index for index, and logs
 * each certificate's names. Marshal writes `ders` out again, each with a 24-bit length, after a
 * 24-bit total.
 */
#include "net/tls/TlsCertificates.h"

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/TlsByteReader.h"
#include "net/tls/TlsConstants.h"

namespace {

// Writes the low 24 bits big-endian, so 0x012345 becomes the bytes 01 23 45; any higher bits are
// dropped.
bool AppendU24(uint32_t value, DataBuffer& out) {
    const unsigned char bytes[3] = {static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value)};
    return out.Append(bytes, 3);
}

// The certificate's names and serial for the log; a part that cannot be read logs empty.
void LogCertificate(QuorvelX509& certificate, uint32_t derSize, LogBase& log) {
    LogContext context(log, "Certificate");
    log.AddDataInt("derSize", static_cast<int32_t>(derSize));
    // The accessors log to a LogNull, so a certificate that fails to parse produces empty fields
    // and no error lines.
    LogNull quiet;
    StringBuffer subject;
    StringBuffer serial;
    StringBuffer issuer;
    certificate.GetSubjectCN(subject, quiet);
    certificate.GetSerialHex(serial, quiet);
    certificate.GetIssuerCN(issuer, quiet);
    log.AddData("certSubjectCN", subject.GetString());
    log.AddData("certSerial", serial.GetString());
    log.AddData("certIssuerCN", issuer.GetString());
}

}  // namespace

TlsCertificates::TlsCertificates() : TlsHandshakeMessage(tls::kCertificate) {}

TlsCertificates::~TlsCertificates() = default;

bool TlsCertificates::Unmarshal(const unsigned char* body, uint32_t length, LogBase& log) {
    LogContext context(log, "ProcessCertificates");
    if (length <= 2) {
        log.AddError("Zero-length Certificate message");
        return false;
    }
    TlsByteReader in(body, length);
    uint32_t listLength = 0;
    // The 24-bit list length must match the rest of the body exactly, so trailing bytes are
    // refused as well as a short list.
    if (!in.ReadU24(listLength) || listLength != in.Left()) {
        log.AddError("Total certificate message length is incorrect.");
        return false;
    }
    while (!in.Empty()) {
        uint32_t derLength = 0;
        const unsigned char* der = nullptr;
        if (!in.ReadU24(derLength)) {
            log.AddError("Certificate message too short (1)");
            return false;
        }
        if (!in.ReadBytes(derLength, der)) {
            log.AddError("Certificate message too short (2)");
            return false;
        }
        DataBuffer copy;
        auto certificate = std::make_shared<QuorvelX509>();
        if (!copy.Append(der, derLength)) {
            return false;
        }
        LogNull quiet;
        // The parse result is not tested: a certificate that cannot be read is still kept, with
        // its object, so ders and certificates keep the same length.
        certificate->LoadDer(der, derLength, quiet);
        LogCertificate(*certificate, derLength, log);
        ders.push_back(std::move(copy));
        certificates.push_back(std::move(certificate));
    }
    log.AddDataInt("NumServerCertificates", static_cast<int32_t>(ders.size()));
    if (ders.empty()) {
        log.AddInfo("Warning, no server certificates were received!");
    }
    return true;
}

bool TlsCertificates::Marshal(DataBuffer& out) const {
    uint32_t listLength = 0;
    for (const DataBuffer& der : ders) {
        // Each entry takes 3 length bytes plus its DER; certificates of 1000 and 800 bytes give a
        // list of 1806 and a body of 1809.
        listLength += 3 + der.GetSize();
    }
    if (!AppendHeader(3 + listLength, out) || !AppendU24(listLength, out)) {
        return false;
    }
    for (const DataBuffer& der : ders) {
        if (!AppendU24(der.GetSize(), out) || !out.Append(der)) {
            return false;
        }
    }
    return true;
}
