/*
 * Checks a server's TLS 1.3 EncryptedExtensions and turns its Certificate message into the TLS 1.2
 * certificate list that TlsCertificates::Unmarshal reads, dropping each entry's extensions. Both
 * functions parse through TlsByteReader and log an error when a body is malformed.
 */
#include "net/tls/Tls13ServerMessages.h"

#include <algorithm>
#include <vector>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/tls/TlsByteReader.h"
#include "net/tls/TlsCertificates.h"
#include "net/tls/TlsExtensionTypes.h"

namespace {

// These four extension types are refused in EncryptedExtensions, and any other type passes.
bool AllowedInEncryptedExtensions(uint32_t type) {
    return type != tls::kExtSupportedVersions && type != tls::kExtKeyShare &&
           type != tls::kExtExtendedMasterSecret && type != tls::kExtRenegotiationInfo;
}

bool AppendU24(uint32_t value, DataBuffer& out) {
    const unsigned char bytes[3] = {static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value)};
    return out.Append(bytes, 3);
}

bool InvalidCertificate(LogBase& log) {
    log.AddError("Invalid TLS 1.3 Certificate message.");
    return false;
}

}  // namespace

bool CheckEncryptedExtensions(const unsigned char* body, uint32_t length, LogBase& log) {
    TlsByteReader in(body, length);
    uint32_t listLength = 0;
    // The two-byte list length must equal the rest of the body exactly. An empty list (00 00) is
    // valid, and a type seen before is refused, so each type appears at most once.
    bool valid = in.ReadU16(listLength) && listLength == in.Left();
    std::vector<uint32_t> seen;
    while (valid && !in.Empty()) {
        uint32_t type = 0;
        uint32_t dataLength = 0;
        const unsigned char* data = nullptr;
        valid = in.ReadU16(type) && in.ReadU16(dataLength) && in.ReadBytes(dataLength, data) &&
                AllowedInEncryptedExtensions(type) &&
                std::find(seen.begin(), seen.end(), type) == seen.end();
        seen.push_back(type);
    }
    if (!valid) {
        log.AddError("Invalid EncryptedExtensions message.");
    }
    return valid;
}

bool ReadTls13Certificate(const unsigned char* body, uint32_t length, TlsCertificates& out,
                          LogBase& log) {
    TlsByteReader in(body, length);
    uint8_t contextLength = 0;
    uint32_t listLength = 0;
    // The request context must be empty, and the 24-bit list length must cover exactly the rest of
    // the body.
    if (!in.ReadU8(contextLength) || contextLength != 0 || !in.ReadU24(listLength) ||
        listLength != in.Left()) {
        return InvalidCertificate(log);
    }
    // The same list without the per-certificate extensions: the TLS 1.2 form.
    DataBuffer entries;
    while (!in.Empty()) {
        uint32_t derLength = 0;
        uint32_t extensionsLength = 0;
        const unsigned char* der = nullptr;
        const unsigned char* extensions = nullptr;
        // An empty certificate is refused, while the extensions are only skipped and their
        // contents never read.
        if (!in.ReadU24(derLength) || derLength == 0 || !in.ReadBytes(derLength, der) ||
            !in.ReadU16(extensionsLength) || !in.ReadBytes(extensionsLength, extensions)) {
            return InvalidCertificate(log);
        }
        if (!AppendU24(derLength, entries) || !entries.Append(der, derLength)) {
            return false;
        }
    }
    DataBuffer plain;
    // For example, two certificates of 1000 and 500 bytes make 1506 bytes of entries, which are
    // wrapped here in a 3-byte length for 1509 bytes in all.
    if (!AppendU24(entries.GetSize(), plain) || !plain.Append(entries)) {
        return false;
    }
    return out.Unmarshal(plain.GetData(), plain.GetSize(), log);
}
