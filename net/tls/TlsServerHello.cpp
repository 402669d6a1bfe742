/*
 * Parses a ServerHello body: the 2-byte version and 32-byte random at fixed offsets, then a
 * length-prefixed session id, the two suite bytes and the compression method. Each field is read
 * only after a length check, so a body that ends early is refused before any byte past its end is
 * touched.
 */
#include "net/tls/TlsServerHello.h"

#include <cstdio>
#include <cstring>

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "net/tls/TlsCipherSuite.h"
#include "net/tls/TlsConstants.h"

namespace {

// Version (2), random (32).
constexpr uint32_t kFixedPart = 34;

}  // namespace

TlsServerHello::TlsServerHello() : TlsHandshakeMessage(tls::kServerHello) {}

bool TlsServerHello::Unmarshal(const unsigned char* body, uint32_t length, LogBase& log) {
    LogContext context(log, "ServerHello");
    if (length == 0) {
        log.AddError("Zero-length ServerHello");
        return false;
    }
    if (length < kFixedPart) {
        log.AddError("ServerHello too short (1).");
        return false;
    }
    if (length == kFixedPart) {
        log.AddError("ServerHello too short (2).");
        return false;
    }
    major = body[0];
    minor = body[1];
    log.AddDataInt("MajorVersion", major);
    log.AddDataInt("MinorVersion", minor);
    std::memcpy(random, body + 2, sizeof random);
    // The session id length sits at offset 34; e.g. a 38-byte body with length 0 leaves exactly 3
    // bytes for suite and method.
    const uint32_t idLength = body[kFixedPart];
    uint32_t offset = kFixedPart + 1;
    // length is at least 35 here, after the checks above, so length - offset cannot wrap.
    if (idLength > length - offset) {
        log.AddError("ServerHello too short (3).");
        return false;
    }
    sessionId.Clear();
    if (!sessionId.Append(body + offset, idLength)) {
        return false;
    }
    offset += idLength;
    if (length - offset < 3) {
        log.AddError("ServerHello too short (4).");
        return false;
    }
    cipherSuite[0] = body[offset];
    cipherSuite[1] = body[offset + 1];
    compressionMethod = body[offset + 2];
    offset += 3;

    StringBuffer name;
    CipherSuiteName(cipherSuite[0], cipherSuite[1], name);
    log.AddData("CipherSuite", name.GetString());
    char code[8];
    std::snprintf(code, sizeof code, "%02x,%02x", cipherSuite[0], cipherSuite[1]);
    log.AddData("CipherSuite", code);
    log.AddDataInt("CompressionMethod", compressionMethod);
    // Any byte after the compression method, such as an extensions block, gets the message
    // refused.
    if (offset != length) {
        log.AddError("ServerHello too long.");
        return false;
    }
    return true;
}
