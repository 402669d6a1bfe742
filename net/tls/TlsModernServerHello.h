#pragma once
// TlsModernServerHello (type 2): a server's answer to the modern hello, read with its
// extensions. The TLS 1.0 handshake keeps TlsServerHello, which reads no extensions.
//
// Body: legacy version (2), random (32), session id (0 to 32), the suite (2), the compression
// method (1), then (optionally) extensions, each type (2), length (2) and data, none twice.
// What is read from them:
//   supported_versions      the version chosen (TLS 1.3 writes it here; else the legacy one)
//   extended_master_secret  present (empty)
//   renegotiation_info      the verify data the server echoes (one length byte, then the data)
//   key_share               TLS 1.3: the server's share (group, key); in a HelloRetryRequest
//                           only the group the server wants
//   cookie                  a HelloRetryRequest's cookie, for the second hello to echo
// Other extensions are kept by type only. A malformed body logs "Invalid ServerHello message."

#include <cstdint>
#include <vector>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class LogBase;

class TlsModernServerHello : public TlsHandshakeMessage {
public:
    TlsModernServerHello();

    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);
    // A HelloRetryRequest is a ServerHello whose random is a fixed value.
    bool IsHelloRetryRequest() const { return helloRetryRequest; }
    bool HasExtension(uint16_t type) const;

    uint16_t legacyVersion = 0;
    uint16_t selectedVersion = 0;
    unsigned char random[32] = {};
    DataBuffer sessionId;
    uint16_t cipherSuite = 0;
    uint8_t compressionMethod = 0;
    bool helloRetryRequest = false;
    bool extendedMasterSecret = false;
    bool hasRenegotiationInfo = false;
    DataBuffer renegotiationInfo;
    uint16_t keyShareGroup = 0;
    DataBuffer keyShare;
    DataBuffer cookie;
    std::vector<uint16_t> extensionTypes;

private:
    bool ReadExtension(uint16_t type, const unsigned char* data, uint32_t length);
};
