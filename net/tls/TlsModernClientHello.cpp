/*
 * Builds the bytes of the modern ClientHello. Marshal checks the fields, writes the body, adds the
 * extensions in a fixed order, pads a hello of a stalling size to at least 512 bytes and puts the
 * header in front. The helpers write big-endian 16-bit values and length-prefixed lists; the TLS
 * 1.3 extensions are added only when offerTls13 is set, and the cookie only when there is one.
 */
#include "net/tls/TlsModernClientHello.h"

#include <algorithm>
#include <iterator>

#include "net/tls/TlsConstants.h"
#include "net/tls/TlsExtensionTypes.h"

namespace {

constexpr uint32_t kMaxSessionId = 32;
constexpr uint32_t kMaxHostName = 255;
// Hellos of these sizes (the handshake message with its header) stall some servers.
constexpr uint32_t kStallingSizeLow = 256;
constexpr uint32_t kStallingSizeHigh = 511;

constexpr uint16_t kSignatureSchemes[] = {
    tls::kSigEcdsaSecp256r1Sha256, tls::kSigEcdsaSecp384r1Sha384, tls::kSigRsaPssRsaeSha256,
    tls::kSigRsaPssRsaeSha384,     tls::kSigRsaPssRsaeSha512,     tls::kSigRsaPssPssSha256,
    tls::kSigRsaPssPssSha384,      tls::kSigRsaPssPssSha512,      tls::kSigRsaPkcs1Sha256,
    tls::kSigRsaPkcs1Sha384,       tls::kSigRsaPkcs1Sha512};
constexpr uint16_t kGroups[] = {tls::kGroupX25519, tls::kGroupSecp256r1};

// Writes the low 16 bits big-endian; any higher bits are dropped without an error.
bool AppendU16(uint32_t value, DataBuffer& out) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value)};
    return out.Append(bytes, 2);
}

// The prefix counts bytes, not entries: two codes give a prefix of 4.
bool AppendU16List(const uint16_t* values, size_t count, DataBuffer& out) {
    if (!AppendU16(static_cast<uint32_t>(count * 2), out)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!AppendU16(values[i], out)) {
            return false;
        }
    }
    return true;
}

bool AppendExtension(uint16_t type, const DataBuffer& data, DataBuffer& out) {
    return AppendU16(type, out) && AppendU16(data.GetSize(), out) && out.Append(data);
}

// For "example.org" (11 bytes) the list length is 14, then the type byte 0, then 00 0b and the
// name.
bool ServerNameData(const std::string& name, DataBuffer& data) {
    // server_name_list (2), one entry: name type 0 (host_name), then the name with its length.
    const uint32_t length = static_cast<uint32_t>(name.size());
    return AppendU16(1 + 2 + length, data) && data.AppendByte(0) && AppendU16(length, data) &&
           data.Append(name.data(), length);
}

// The leading 4 is the byte length of the two 2-byte versions, TLS 1.3 first.
bool SupportedVersionsData(DataBuffer& data) {
    return data.AppendByte(4) && AppendU16(tls::kVersionTls13, data) &&
           AppendU16(tls::kVersionTls12, data);
}

// The list length is summed first because it precedes the entries; each entry adds 4 bytes for its
// group and key length, and one empty or over-long key refuses the whole list.
bool KeyShareData(const std::vector<TlsModernClientHello::KeyShare>& shares, DataBuffer& data) {
    uint32_t listLength = 0;
    for (const auto& share : shares) {
        if (share.publicKey.empty() || share.publicKey.size() > 0xffff) {
            return false;
        }
        listLength += 4 + static_cast<uint32_t>(share.publicKey.size());
    }
    if (!AppendU16(listLength, data)) {
        return false;
    }
    for (const auto& share : shares) {
        if (!AppendU16(share.group, data) ||
            !AppendU16(static_cast<uint32_t>(share.publicKey.size()), data) ||
            !data.Append(share.publicKey.data(), static_cast<uint32_t>(share.publicKey.size()))) {
            return false;
        }
    }
    return true;
}

bool IsAddressLiteral(const std::string& host) {
    if (host.find(':') != std::string::npos || host.front() == '[') {
        return true;  // IPv6
    }
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

TlsModernClientHello::TlsModernClientHello() : TlsHandshakeMessage(tls::kClientHello) {}

bool TlsModernClientHello::ServerNameFor(const std::string& host, std::string& name) {
    name = host;
    // One trailing dot is removed, so "example.org." is sent as "example.org".
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    // On refusal `name` is left empty, so the hello carries no server_name.
    if (name.empty() || name.size() > kMaxHostName || IsAddressLiteral(name)) {
        name.clear();
        return false;
    }
    return true;
}

bool TlsModernClientHello::OffersSignatureScheme(uint16_t code) {
    return std::find(std::begin(kSignatureSchemes), std::end(kSignatureSchemes), code) !=
           std::end(kSignatureSchemes);
}

bool TlsModernClientHello::Marshal(DataBuffer& out) const {
    // Refuses fields that cannot be encoded: no suites, a session id, server name or renegotiation
    // data over its limit, or TLS 1.3 offered without a key share.
    if (cipherSuites.empty() || sessionId.GetSize() > kMaxSessionId ||
        serverName.size() > kMaxHostName || renegotiationVerifyData.GetSize() > 255 ||
        (offerTls13 && keyShares.empty())) {
        return false;
    }
    DataBuffer body;
    DataBuffer extensions;
    // Body order: legacy version TLS 1.2 (TLS 1.3 is offered only through supported_versions),
    // random, session id, suites, then a single compression method, null.
    if (!AppendU16(tls::kVersionTls12, body) || !body.Append(random, sizeof random) ||
        !body.AppendByte(static_cast<unsigned char>(sessionId.GetSize())) ||
        !body.Append(sessionId) || !AppendU16List(cipherSuites.data(), cipherSuites.size(), body) ||
        !body.AppendByte(1) || !body.AppendByte(0) || !AppendExtensions(extensions)) {
        return false;
    }
    // The padding extension (4 bytes at least) lifts a hello of a stalling size to 512 bytes.
    const uint32_t unpadded = tls::kHandshakeHeaderSize + body.GetSize() + 2 + extensions.GetSize();
    // Example: an unpadded hello of 300 bytes gets 208 zeros, which with the 4-byte extension
    // header makes 512; from 508 up the fill is 0 and the result is 512 to 515 bytes.
    if (unpadded >= kStallingSizeLow && unpadded <= kStallingSizeHigh) {
        const uint32_t fill = unpadded + 4 >= 512 ? 0 : 512 - unpadded - 4;
        DataBuffer zeros;
        if (!zeros.AppendByteN(0, fill) || !AppendExtension(tls::kExtPadding, zeros, extensions)) {
            return false;
        }
    }
    // The header's body length counts the extensions' 2-byte length prefix too.
    return AppendHeader(body.GetSize() + 2 + extensions.GetSize(), out) && out.Append(body) &&
           AppendU16(extensions.GetSize(), out) && out.Append(extensions);
}

bool TlsModernClientHello::AppendExtensions(DataBuffer& out) const {
    DataBuffer data;
    if (!serverName.empty()) {
        if (!ServerNameData(serverName, data) || !AppendExtension(tls::kExtServerName, data, out)) {
            return false;
        }
    }
    data.Clear();
    if (!AppendU16List(kGroups, std::size(kGroups), data) ||
        !AppendExtension(tls::kExtSupportedGroups, data, out)) {
        return false;
    }
    data.Clear();
    if (!data.AppendByte(1) || !data.AppendByte(tls::kPointFormatUncompressed) ||
        !AppendExtension(tls::kExtEcPointFormats, data, out)) {
        return false;
    }
    data.Clear();
    if (!AppendU16List(kSignatureSchemes, std::size(kSignatureSchemes), data) ||
        !AppendExtension(tls::kExtSignatureAlgorithms, data, out)) {
        return false;
    }
    data.Clear();
    if (!AppendExtension(tls::kExtExtendedMasterSecret, data, out)) {
        return false;
    }
    // `data` is still empty after the empty extended master secret extension, so this body is just
    // a length byte and the renegotiation data, a single 0 when there is none.
    if (!data.AppendByte(static_cast<unsigned char>(renegotiationVerifyData.GetSize())) ||
        !data.Append(renegotiationVerifyData) ||
        !AppendExtension(tls::kExtRenegotiationInfo, data, out)) {
        return false;
    }
    // A TLS 1.2-only hello stops here, without supported_versions, key share or cookie.
    if (!offerTls13) {
        return true;
    }
    data.Clear();
    if (!SupportedVersionsData(data) || !AppendExtension(tls::kExtSupportedVersions, data, out)) {
        return false;
    }
    data.Clear();
    if (!KeyShareData(keyShares, data) || !AppendExtension(tls::kExtKeyShare, data, out)) {
        return false;
    }
    if (cookie.GetSize() == 0) {
        return true;
    }
    data.Clear();
    // The cookie plus its 2-byte length must fit the extension's 16-bit length, hence 0xffff - 2;
    // a larger cookie fails the whole hello.
    return cookie.GetSize() <= 0xffff - 2 && AppendU16(cookie.GetSize(), data) &&
           data.Append(cookie) && AppendExtension(tls::kExtCookie, data, out);
}
