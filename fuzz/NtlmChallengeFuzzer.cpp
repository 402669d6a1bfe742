// Drives the reader of NTLM challenge (type 2) messages with arbitrary bytes, and answers every
// challenge it accepts. What it accepts must lie inside the input; the answer must be a
// well-formed type 3 message whose fields lie inside it and whose NT response carries the
// challenge's target information.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/LogBase.h"
#include "fuzz/FuzzSupport.h"
#include "http/NtlmClient.h"
#include "http/NtlmMessages.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

size_t FieldLength(const std::vector<uint8_t>& message, size_t headerAt) {
    const size_t length = message[headerAt] | (message[headerAt + 1] << 8);
    Require(Le32(message, headerAt + 4) + length <= message.size());
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the input is a read past an allocation.
    const std::vector<uint8_t> input(data, data + size);
    ntlm::NtlmChallenge challenge;
    const char* problem = ntlm::ParseNtlmChallenge(input.data(), input.size(), challenge);
    if (problem) {
        Require(*problem != '\0');
        return 0;
    }
    Require(size >= ntlm::kChallengeMinimumSize);
    Require(challenge.targetName.size() <= size && challenge.targetInfo.size() <= size);

    NtlmClient client;
    client.SetCredentials("DOMAIN", "user", "password");
    client.SetWorkstation("HOST");
    const uint8_t clientChallenge[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    client.FixChallengeAndTime(clientChallenge, 0);
    std::vector<uint8_t> type3;
    LogNull log;
    if (!client.AuthenticateMessage(input.data(), input.size(), type3, log)) {
        // Only a target information list too long for the NT response field is refused.
        Require(challenge.targetInfo.size() + 48 > 0xFFFF);
        return 0;
    }
    Require(type3.size() >= ntlm::kAuthenticateHeaderSize);
    Require(std::memcmp(type3.data(), "NTLMSSP\0\3\0\0\0", 12) == 0);
    for (size_t header : {12, 20, 28, 36, 44, 52}) {
        FieldLength(type3, header);
    }
    Require(FieldLength(type3, 20) == 48 + challenge.targetInfo.size());
    Require(FieldLength(type3, 12) == 24);
    return 0;
}
