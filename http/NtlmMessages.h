#pragma once
// The three NTLM messages on the wire, apart from any transport: the client's NEGOTIATE
// (type 1), the server's CHALLENGE (type 2) and the client's AUTHENTICATE (type 3). Bytes in,
// bytes out; what travels them (an HTTP Authorization line, a proxy's CONNECT) and where the
// responses come from (NtlmV2Response.h) is the caller's business.
//
//   std::vector<uint8_t> type1 = BuildNtlmNegotiate();
//   NtlmChallenge challenge;
//   if (const char* problem = ParseNtlmChallenge(bytes, size, challenge)) { ... refused ... }
//   std::vector<uint8_t> type3;  BuildNtlmAuthenticate(fields, type3);
//
// Every multi-byte number is little-endian. A variable field is described by a header of
// length (2 bytes), maximum length (2) and offset from the start of the message (4); the bytes
// it describes lie in the payload behind the fixed part.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ntlm {

// Negotiate flags used by this client.
constexpr uint32_t kNegotiateUnicode = 0x00000001;
constexpr uint32_t kNegotiateOem = 0x00000002;
constexpr uint32_t kRequestTarget = 0x00000004;
constexpr uint32_t kNegotiateNtlm = 0x00000200;
constexpr uint32_t kNegotiateAlwaysSign = 0x00008000;
constexpr uint32_t kNegotiateExtendedSessionSecurity = 0x00080000;
constexpr uint32_t kNegotiateTargetInfo = 0x00800000;
constexpr uint32_t kNegotiateVersion = 0x02000000;
constexpr uint32_t kNegotiate128 = 0x20000000;
constexpr uint32_t kNegotiate56 = 0x80000000;

// What the client asks for in its NEGOTIATE message: Unicode (or OEM) text, the server's
// target, NTLM with extended session security, and the version field. It asks for no signing
// or sealing: HTTP authentication only proves who the client is.
constexpr uint32_t kClientFlags =
    kNegotiateUnicode | kNegotiateOem | kRequestTarget | kNegotiateNtlm | kNegotiateAlwaysSign |
    kNegotiateExtendedSessionSecurity | kNegotiateVersion | kNegotiate128 | kNegotiate56;

// Sizes of the fixed parts (the version field included).
constexpr size_t kNegotiateSize = 40;
constexpr size_t kChallengeMinimumSize = 32;  // without target info and version (old servers)
constexpr size_t kAuthenticateHeaderSize = 72;

// Attribute ids of the target information list (AV pairs).
constexpr uint16_t kAvEndOfList = 0;
constexpr uint16_t kAvTimestamp = 7;

// The type 1 message: signature, type, kClientFlags, empty domain and workstation fields, and
// the 8-byte version field; 40 bytes. Strict servers refuse the older 32-byte form without the
// version field.
std::vector<uint8_t> BuildNtlmNegotiate();

// A parsed type 2 message.
struct NtlmChallenge {
    uint32_t flags = 0;
    uint8_t serverChallenge[8] = {};
    std::vector<uint8_t> targetName;  // as sent (UTF-16LE with the Unicode flag)
    std::vector<uint8_t> targetInfo;  // the AV pair list as sent, its end marker included
    // The server's time stamp from the target information (Windows file time), when it sent one.
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
};

// Reads a type 2 message. Null on success, otherwise what is wrong with it (the message is
// then refused as a whole): too short, a wrong signature or type, target information that lies
// outside the message or a list of it that does not end properly. The target information is
// read only when its flag (kNegotiateTargetInfo) is set; a target name that lies outside the
// message is taken as none (it is never used in an answer). Nothing outside
// [bytes, bytes + size) is ever read.
const char* ParseNtlmChallenge(const uint8_t* bytes, size_t size, NtlmChallenge& challenge);

// The contents of a type 3 message; the texts are already in the message's encoding
// (UTF-16LE with the Unicode flag, else the OEM form).
struct NtlmAuthenticateFields {
    uint32_t flags = 0;
    std::vector<uint8_t> lmResponse;
    std::vector<uint8_t> ntResponse;
    std::vector<uint8_t> domain;
    std::vector<uint8_t> user;
    std::vector<uint8_t> workstation;
};

// The type 3 message: the 72-byte fixed part (with the version field, without a message
// integrity code) and its payload in the order LM response, NT response, domain, user,
// workstation. The session key field is empty (no key exchange is negotiated). False when a
// field does not fit the 16-bit length of its header (the message is then not built).
bool BuildNtlmAuthenticate(const NtlmAuthenticateFields& fields, std::vector<uint8_t>& message);

}  // namespace ntlm
