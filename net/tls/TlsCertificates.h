#pragma once
// TlsCertificates (type 11): a list of DER certificates in the order sent (the first is the
// sender's own). Unmarshal reads the server's list and parses each certificate for the log;
// Marshal writes the client's list (which may be empty, when a server asks for a certificate
// the client does not have).
//
// Body: a 24-bit list length, then for each certificate a 24-bit length and its DER.
// Unmarshal logs in a context "ProcessCertificates", and for each certificate in a context
// "Certificate": "derSize", "certSubjectCN", "certSerial", "certIssuerCN" (empty when the
// certificate cannot be read that far), then "NumServerCertificates". Refusals: "Zero-length
// Certificate message" (a body of 2 bytes or less), "Total certificate message length is
// incorrect.", "Certificate message too short (1)" (under 3 bytes for an entry's length),
// "Certificate message too short (2)" (an entry longer than the rest).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class LogBase;
class QuorvelX509;

class TlsCertificates : public TlsHandshakeMessage {
public:
    TlsCertificates();
    ~TlsCertificates() override;

    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);
    bool Marshal(DataBuffer& out) const;

    std::vector<DataBuffer> ders;
    // The parsed certificates, one for each DER (Unmarshal only).
    std::vector<std::shared_ptr<QuorvelX509>> certificates;
};
