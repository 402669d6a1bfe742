/*
 * Parses a ServerHello body into the public fields. The fixed part is read first; then, if any
 * bytes remain, an extension block must fill the rest exactly. Each extension is recorded by type
 * in extensionTypes, refused if seen twice, and handed to ReadExtension, which fills the fields of
 * the types it knows and accepts the others unread. Any malformed part logs one error through
 * Invalid and returns false.
 */
#include "net/tls/TlsModernServerHello.h"

#include <algorithm>
#include <cstring>

#include "core/LogBase.h"
#include "net/tls/TlsByteReader.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsExtensionTypes.h"

namespace {

constexpr uint32_t kMaxSessionId = 32;

// The random of a HelloRetryRequest: SHA-256 of "HelloRetryRequest".
constexpr unsigned char kHelloRetryRandom[32] = {
    0xcf, 0x21, 0xad, 0x74, 0xe5, 0x9a, 0x61, 0x11, 0xbe, 0x1d, 0x8c, 0x02, 0x1e, 0x65, 0xb8, 0x91,
    0xc2, 0xa2, 0x11, 0x16, 0x7a, 0xbb, 0x8c, 0x5e, 0x07, 0x9e, 0x09, 0xe2, 0xc8, 0xa8, 0x33, 0x9c};

bool Invalid(LogBase& log) {
    log.AddError("Invalid ServerHello message.");
    return false;
}

}  // namespace

TlsModernServerHello::TlsModernServerHello() : TlsHandshakeMessage(tls::kServerHello) {}

bool TlsModernServerHello::HasExtension(uint16_t type) const {
    return std::find(extensionTypes.begin(), extensionTypes.end(), type) != extensionTypes.end();
}

bool TlsModernServerHello::Unmarshal(const unsigned char* body, uint32_t length, LogBase& log) {
    TlsByteReader in(body, length);
    uint32_t version = 0;
    uint32_t suite = 0;
    uint8_t idLength = 0;
    const unsigned char* helloRandom = nullptr;
    const unsigned char* id = nullptr;
    // Each read must succeed in turn; a session id length over 32 is refused before any of its
    // bytes are taken.
    if (!in.ReadU16(version) || !in.ReadBytes(32, helloRandom) || !in.ReadU8(idLength) ||
        idLength > kMaxSessionId || !in.ReadBytes(idLength, id) || !in.ReadU16(suite) ||
        !in.ReadU8(compressionMethod)) {
        return Invalid(log);
    }
    legacyVersion = static_cast<uint16_t>(version);
    // Until a supported_versions extension says otherwise, the chosen version is the legacy one.
    selectedVersion = legacyVersion;
    std::memcpy(random, helloRandom, sizeof random);
    // Must be set before the extensions are read, because key_share is parsed differently for a
    // HelloRetryRequest.
    helloRetryRequest = std::memcmp(random, kHelloRetryRandom, sizeof random) == 0;
    cipherSuite = static_cast<uint16_t>(suite);
    sessionId.Clear();
    if (!sessionId.Append(id, idLength)) {
        return false;
    }
    // Extensions are optional: a body that ends after the compression method is complete.
    if (in.Empty()) {
        return true;
    }
    uint32_t extensionsLength = 0;
    const unsigned char* extensions = nullptr;
    // The block's declared length must cover every remaining byte; anything after it is refused.
    if (!in.ReadU16(extensionsLength) || !in.ReadBytes(extensionsLength, extensions) ||
        !in.Empty()) {
        return Invalid(log);
    }
    TlsByteReader list(extensions, extensionsLength);
    while (!list.Empty()) {
        uint32_t type = 0;
        uint32_t dataLength = 0;
        const unsigned char* data = nullptr;
        // Each entry is type, length, then exactly that many bytes; a type already seen in this
        // hello is refused.
        if (!list.ReadU16(type) || !list.ReadU16(dataLength) || !list.ReadBytes(dataLength, data) ||
            HasExtension(static_cast<uint16_t>(type))) {
            return Invalid(log);
        }
        // The type is recorded before its data is read, so it counts for later duplicate checks; a
        // failing type is logged by number.
        extensionTypes.push_back(static_cast<uint16_t>(type));
        if (!ReadExtension(static_cast<uint16_t>(type), data, dataLength)) {
            log.AddDataInt("extension", static_cast<int32_t>(type));
            return Invalid(log);
        }
    }
    return true;
}

bool TlsModernServerHello::ReadExtension(uint16_t type, const unsigned char* data,
                                         uint32_t length) {
    TlsByteReader in(data, length);
    switch (type) {
        case tls::kExtSupportedVersions: {
            uint32_t version = 0;
            // Only the two-byte version, with nothing after it, is accepted.
            if (!in.ReadU16(version) || !in.Empty()) {
                return false;
            }
            selectedVersion = static_cast<uint16_t>(version);
            return true;
        }
        case tls::kExtExtendedMasterSecret:
            extendedMasterSecret = true;
            // The flag is set first, but the extension must carry no data.
            return in.Empty();
        case tls::kExtRenegotiationInfo: {
            uint8_t infoLength = 0;
            const unsigned char* info = nullptr;
            // Presence is kept apart from the data because an empty renegotiation_info (length
            // byte 0) is valid and leaves renegotiationInfo empty.
            hasRenegotiationInfo = true;
            renegotiationInfo.Clear();
            return in.ReadU8(infoLength) && in.ReadBytes(infoLength, info) && in.Empty() &&
                   renegotiationInfo.Append(info, infoLength);
        }
        case tls::kExtKeyShare: {
            uint32_t group = 0;
            uint32_t keyLength = 0;
            const unsigned char* key = nullptr;
            if (!in.ReadU16(group)) {
                return false;
            }
            keyShareGroup = static_cast<uint16_t>(group);
            keyShare.Clear();
            // A HelloRetryRequest carries only the group; any bytes after it make the extension
            // malformed.
            if (helloRetryRequest) {
                return in.Empty();
            }
            // A real share needs a non-empty key that fills the rest of the data exactly.
            return in.ReadU16(keyLength) && keyLength != 0 && in.ReadBytes(keyLength, key) &&
                   in.Empty() && keyShare.Append(key, keyLength);
        }
        case tls::kExtCookie: {
            uint32_t cookieLength = 0;
            const unsigned char* bytes = nullptr;
            cookie.Clear();
            // A zero-length cookie is refused.
            return in.ReadU16(cookieLength) && cookieLength != 0 &&
                   in.ReadBytes(cookieLength, bytes) && in.Empty() &&
                   cookie.Append(bytes, cookieLength);
        }
        default:
            // Unknown types are accepted without looking at their data.
            return true;
    }
}
