/*
 * Builds and parses the ClientHello body. Marshal writes the handshake header and then each field
 * in wire order. Unmarshal reads a TLS body through TlsByteReader, and FromSsl2Hello turns an SSL
 * 2.0 CLIENT-HELLO into the same fields. Both parsers finish every read and check before they
 * clear and refill sessionId, cipherSuites and compressionMethods, so one object can be parsed
 * into again.
 */
#include "net/tls/TlsClientHello.h"

#include <cstring>

#include "core/LogBase.h"
#include "net/tls/TlsByteReader.h"
#include "net/tls/TlsConstants.h"

namespace {

// Both parsers refuse a session id longer than 32 bytes.
constexpr uint32_t kMaxSessionId = 32;

// Writes value big-endian in two bytes, so 8 becomes 00 08. Marshal uses it for the cipher-suite
// list length.
bool AppendU16(uint32_t value, DataBuffer& out) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value)};
    return out.Append(bytes, 2);
}

}  // namespace

TlsClientHello::TlsClientHello() : TlsHandshakeMessage(tls::kClientHello) {}

bool TlsClientHello::Marshal(DataBuffer& out) const {
    // Adds the version (2), the random (32), the three length fields (1, 2, 1) and the three
    // lists. With no session id, four suites (8 bytes) and one method the body is 2+32+1+0+2+8+1+1
    // = 47. The session id and the method list must stay under 256 bytes, because each of their
    // lengths goes out in one byte.
    const uint32_t bodyLength = 2 + 32 + 1 + sessionId.GetSize() + 2 + cipherSuites.GetSize() + 1 +
                                compressionMethods.GetSize();
    return AppendHeader(bodyLength, out) && out.AppendByte(major) && out.AppendByte(minor) &&
           out.Append(random, sizeof random) &&
           out.AppendByte(static_cast<unsigned char>(sessionId.GetSize())) &&
           out.Append(sessionId) && AppendU16(cipherSuites.GetSize(), out) &&
           out.Append(cipherSuites) &&
           out.AppendByte(static_cast<unsigned char>(compressionMethods.GetSize())) &&
           out.Append(compressionMethods);
}

bool TlsClientHello::Unmarshal(const unsigned char* body, uint32_t length, LogBase& log) {
    TlsByteReader in(body, length);
    const unsigned char* helloRandom = nullptr;
    const unsigned char* id = nullptr;
    const unsigned char* suites = nullptr;
    const unsigned char* methods = nullptr;
    uint8_t idLength = 0;
    uint8_t methodCount = 0;
    uint32_t suitesLength = 0;
    // The reads run in wire order and stop at the first failure. ReadBytes requires the declared
    // count to still be left in the body, so a truncated field, an oversized id or an odd suite
    // length returns before any buffer changes.
    if (!in.ReadU8(major) || !in.ReadU8(minor) || !in.ReadBytes(32, helloRandom) ||
        !in.ReadU8(idLength) || idLength > kMaxSessionId || !in.ReadBytes(idLength, id) ||
        !in.ReadU16(suitesLength) || suitesLength % 2 != 0 || !in.ReadBytes(suitesLength, suites) ||
        !in.ReadU8(methodCount) || !in.ReadBytes(methodCount, methods)) {
        log.AddError("Invalid ClientHello message.");
        return false;
    }
    // The pointers from ReadBytes point into body, so each field is copied into the members
    // instead of being kept.
    std::memcpy(random, helloRandom, sizeof random);
    sessionId.Clear();
    cipherSuites.Clear();
    compressionMethods.Clear();
    return sessionId.Append(id, idLength) && cipherSuites.Append(suites, suitesLength) &&
           compressionMethods.Append(methods, methodCount);
}

bool TlsClientHello::FromSsl2Hello(const unsigned char* body, uint32_t length, LogBase& log) {
    TlsByteReader in(body, length);
    uint8_t messageType = 0;
    uint32_t specsLength = 0;
    uint32_t idLength = 0;
    uint32_t challengeLength = 0;
    const unsigned char* specs = nullptr;
    const unsigned char* id = nullptr;
    const unsigned char* challenge = nullptr;
    // All three lengths are checked against their limits before any of the three bodies is read. A
    // challenge of at most 32 bytes keeps the right-aligned copy inside random.
    if (!in.ReadU8(messageType) || messageType != 1 || !in.ReadU8(major) || !in.ReadU8(minor) ||
        !in.ReadU16(specsLength) || !in.ReadU16(idLength) || !in.ReadU16(challengeLength) ||
        specsLength % 3 != 0 || idLength > kMaxSessionId || challengeLength > sizeof random ||
        !in.ReadBytes(specsLength, specs) || !in.ReadBytes(idLength, id) ||
        !in.ReadBytes(challengeLength, challenge)) {
        log.AddError("Invalid SSL 2.0 ClientHello.");
        return false;
    }
    std::memset(random, 0, sizeof random);
    // A 16-byte challenge leaves random[0..15] zero and fills random[16..31].
    std::memcpy(random + sizeof random - challengeLength, challenge, challengeLength);
    sessionId.Clear();
    cipherSuites.Clear();
    compressionMethods.Clear();
    for (uint32_t i = 0; i < specsLength; i += 3) {
        // The spec 00 00 2F becomes suite 00 2F. A spec whose first byte is not zero is skipped.
        if (specs[i] == 0 && !cipherSuites.Append(specs + i + 1, 2)) {
            return false;
        }
    }
    return sessionId.Append(id, idLength) && compressionMethods.AppendByte(0);
}
