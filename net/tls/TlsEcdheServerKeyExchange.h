#pragma once
// TlsEcdheServerKeyExchange (type 12): the server's ephemeral elliptic-curve key in a TLS 1.2
// ECDHE handshake, signed with the key of its certificate.
//
// Body: curve type (1, always 3: a named curve), the group (2), the public point with a 1-byte
// length, then the signature scheme (2) and the signature with a 2-byte length. Nothing may
// follow. The signature covers client random || server random || the parameters (curve type,
// group and point as sent): `signedParameters` keeps those bytes.
// A malformed body logs "Invalid ServerKeyExchange message."

#include <cstdint>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class LogBase;

class TlsEcdheServerKeyExchange : public TlsHandshakeMessage {
public:
    TlsEcdheServerKeyExchange();

    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);

    uint16_t group = 0;
    DataBuffer publicKey;
    uint16_t signatureScheme = 0;
    DataBuffer signature;
    DataBuffer signedParameters;
};
