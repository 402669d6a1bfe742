#pragma once
// TlsClientHello (type 1): version, 32-byte random, session id (0 to 32 bytes), cipher suites
// (2 bytes each) and compression methods (1 byte each). This client sends one without
// extensions; Unmarshal reads one (a server's view, also used for the SSL 2.0 form).
//
// Body: major, minor, random (32), session id length (1) and id, cipher-suite list length (2)
// and suites, compression count (1) and methods. Anything after the methods (extensions) is
// not read.

#include <cstdint>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class LogBase;

class TlsClientHello : public TlsHandshakeMessage {
public:
    TlsClientHello();

    bool Marshal(DataBuffer& out) const;
    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);
    // Reads the body of an SSL 2.0 CLIENT-HELLO (message type 1, version, the lengths of the
    // cipher specs, the session id and the challenge, then those three) into this hello: the
    // 3-byte specs whose first byte is 0 become suites, the challenge is the random
    // (right-aligned), the null compression method is the only one.
    bool FromSsl2Hello(const unsigned char* body, uint32_t length, LogBase& log);

    uint8_t major = 3;
    uint8_t minor = 1;
    unsigned char random[32] = {};
    DataBuffer sessionId;
    DataBuffer cipherSuites;
    DataBuffer compressionMethods;
};
