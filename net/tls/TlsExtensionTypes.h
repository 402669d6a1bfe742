#pragma once
// The numbers of the modern hello: extension types, named groups, signature schemes and the
// version codes carried in supported_versions. Only the modern handshake uses them; the
// TLS 1.0 hello carries no extensions.

#include <cstdint>

namespace tls {

// Extension types.
constexpr uint16_t kExtServerName = 0;
constexpr uint16_t kExtSupportedGroups = 10;
constexpr uint16_t kExtEcPointFormats = 11;
constexpr uint16_t kExtSignatureAlgorithms = 13;
constexpr uint16_t kExtPadding = 21;
constexpr uint16_t kExtExtendedMasterSecret = 23;
constexpr uint16_t kExtSupportedVersions = 43;
constexpr uint16_t kExtCookie = 44;
constexpr uint16_t kExtKeyShare = 51;
constexpr uint16_t kExtRenegotiationInfo = 0xff01;

// Named groups (key exchange).
constexpr uint16_t kGroupSecp256r1 = 23;
constexpr uint16_t kGroupX25519 = 29;

// Signature schemes.
constexpr uint16_t kSigRsaPkcs1Sha256 = 0x0401;
constexpr uint16_t kSigRsaPkcs1Sha384 = 0x0501;
constexpr uint16_t kSigRsaPkcs1Sha512 = 0x0601;
constexpr uint16_t kSigEcdsaSecp256r1Sha256 = 0x0403;
constexpr uint16_t kSigEcdsaSecp384r1Sha384 = 0x0503;
constexpr uint16_t kSigRsaPssRsaeSha256 = 0x0804;
constexpr uint16_t kSigRsaPssRsaeSha384 = 0x0805;
constexpr uint16_t kSigRsaPssRsaeSha512 = 0x0806;
constexpr uint16_t kSigRsaPssPssSha256 = 0x0809;
constexpr uint16_t kSigRsaPssPssSha384 = 0x080a;
constexpr uint16_t kSigRsaPssPssSha512 = 0x080b;

// Versions as the modern messages write them (major then minor).
constexpr uint16_t kVersionTls12 = 0x0303;
constexpr uint16_t kVersionTls13 = 0x0304;

// The only point format this client reads: uncompressed.
constexpr uint8_t kPointFormatUncompressed = 0;

}  // namespace tls
