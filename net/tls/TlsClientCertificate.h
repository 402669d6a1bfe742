#pragma once
// TlsClientCertificate: what a client presents when a server asks for a certificate: its chain
// of DER certificates (its own first) and the private key of the first, as a PKCS #1
// RSAPrivateKey DER. The key signs the CertificateVerify; it is wiped when the object goes.

#include <vector>

#include "core/DataBuffer.h"

struct TlsClientCertificate {
    TlsClientCertificate() = default;
    TlsClientCertificate(const TlsClientCertificate&) = default;
    TlsClientCertificate& operator=(const TlsClientCertificate&) = default;
    ~TlsClientCertificate() { privateKeyDer.SecureClear(); }

    std::vector<DataBuffer> chain;
    DataBuffer privateKeyDer;
};
