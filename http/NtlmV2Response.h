#pragma once
// The NTLMv2 responses of an AUTHENTICATE message, computed from the password:
//
//   NT hash          = MD4(UTF-16LE password)
//   response key     = HMAC-MD5(NT hash, UTF-16LE(upper-case user + domain))        (NTOWFv2)
//   client blob      = 01 01 00*6, time stamp (8), client challenge (8), 00*4, target info, 00*4
//   NT proof         = HMAC-MD5(response key, server challenge + client blob)
//   NT response      = NT proof + client blob
//   LM response      = HMAC-MD5(response key, server challenge + client challenge)
//                      + client challenge, or 24 zero bytes when the server sent a time stamp
//   session base key = HMAC-MD5(response key, NT proof)
//
// The user name is upper-cased, the domain is not. Keys are wiped when the objects holding them
// are released.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ntlm {

// UTF-16LE bytes of UTF-8 text (invalid sequences become U+FFFD); with upperCase, letters are
// upper-cased first (ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic).
std::vector<uint8_t> Utf16LeBytes(const std::string& utf8, bool upperCase);

// The NT hash of a password (UTF-8 in, 16 bytes out).
void NtHash(const std::string& passwordUtf8, uint8_t hash[16]);

// NTOWFv2 from an NT hash, the user name and the domain (both UTF-8).
void NtlmV2ResponseKey(const uint8_t ntHash[16], const std::string& userUtf8,
                       const std::string& domainUtf8, uint8_t key[16]);

struct NtlmV2Input {
    uint8_t serverChallenge[8] = {};
    uint8_t clientChallenge[8] = {};
    uint64_t timestamp = 0;  // Windows file time: 100 ns units since 1601
    bool serverSentTimestamp = false;
    std::vector<uint8_t> targetInfo;
};

struct NtlmV2Responses {
    std::vector<uint8_t> ntResponse;
    std::vector<uint8_t> lmResponse;
    uint8_t sessionBaseKey[16] = {};
    NtlmV2Responses() = default;
    ~NtlmV2Responses();
    NtlmV2Responses(const NtlmV2Responses&) = delete;
    NtlmV2Responses& operator=(const NtlmV2Responses&) = delete;
};

void ComputeNtlmV2Responses(const uint8_t responseKey[16], const NtlmV2Input& input,
                            NtlmV2Responses& out);

// Windows file time of a calendar time in seconds since 1970.
uint64_t FileTimeFromUnixSeconds(int64_t seconds);

}  // namespace ntlm
