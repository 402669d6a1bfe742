#pragma once
// Tls13CertificateVerify (type 15): the server's signature over the handshake so far, proving
// that it holds the key of its certificate.
//
// Body: the signature scheme (2), then the signature with a 16-bit length. What is signed:
// 64 spaces, "TLS 1.3, server CertificateVerify", a zero byte, the transcript hash up to (not
// including) this message.
//
// Verify accepts only a scheme the modern hello offered that TLS 1.3 allows (RSA-PSS, ECDSA;
// not PKCS #1 v1.5), that fits the certificate's key (rsae codes an rsaEncryption key, pss codes
// an RSASSA-PSS key, ECDSA P-256 with SHA-256 and P-384 with SHA-384 keys of that curve).
// Refusals log "Invalid CertificateVerify message.", "Signature scheme not offered",
// "Certificate key does not fit the signature scheme", or the signature check's text.

#include <cstddef>
#include <cstdint>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class LogBase;

class Tls13CertificateVerify : public TlsHandshakeMessage {
public:
    Tls13CertificateVerify();

    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);
    bool Verify(const DataBuffer& certificateDer, const unsigned char* transcriptHash,
                size_t hashSize, LogBase& log) const;

    uint16_t signatureScheme = 0;
    DataBuffer signature;
};
