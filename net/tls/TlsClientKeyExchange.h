#pragma once
// TlsClientKeyExchange (type 16): the pre-master secret encrypted to the server's RSA key.
// SSL 3.0 sends the encrypted block alone; TLS puts its 16-bit length in front.

#include <cstdint>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class TlsClientKeyExchange : public TlsHandshakeMessage {
public:
    TlsClientKeyExchange();

    bool Marshal(uint8_t minorVersion, DataBuffer& out) const;

    DataBuffer encryptedPreMaster;
};
