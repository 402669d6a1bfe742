#pragma once
// TlsCertificateVerify (type 15): the client's signature over the handshake so far, proving it
// holds the private key of the certificate it sent. Body: a 16-bit length and the signature.

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class TlsCertificateVerify : public TlsHandshakeMessage {
public:
    TlsCertificateVerify();

    bool Marshal(DataBuffer& out) const;

    DataBuffer signature;
};
