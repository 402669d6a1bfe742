#pragma once
// TlsServerHello (type 2): the server's version, random, session id, chosen cipher suite and
// compression method. Unmarshal refuses a body that is too short in any part and one that goes
// on after the compression method (so a ServerHello with extensions is refused: this client
// offers none). Version, suite and method are taken as sent; the handshake judges them.
//
// Logged in a context "ServerHello": "MajorVersion", "MinorVersion", "CipherSuite" (the suite's
// name, then its two code bytes), "CompressionMethod". Refusals: "Zero-length ServerHello",
// "ServerHello too short (1)." (under 34 bytes), "(2)." (exactly 34: nothing after the session
// id length), "(3)." (a session id longer than the rest), "(4)." (under 3 bytes after it),
// "ServerHello too long.".

#include <cstdint>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class LogBase;

class TlsServerHello : public TlsHandshakeMessage {
public:
    TlsServerHello();

    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);

    uint8_t major = 0;
    uint8_t minor = 0;
    unsigned char random[32] = {};
    DataBuffer sessionId;
    uint8_t cipherSuite[2] = {};
    uint8_t compressionMethod = 0;
};
