#pragma once
// NtlmClient: the client side of one NTLM exchange with the library's own messages
// (NtlmMessages.h) and NTLMv2 responses (NtlmV2Response.h). It knows nothing of what carries
// the messages: the HTTP authentication layer puts them into Authorization lines, a proxy
// tunnel into its CONNECT requests.
//
//   NtlmClient ntlm;
//   ntlm.SetCredentials(domain, user, password);  // UTF-8; the password is kept only as its hash
//   ntlm.SetWorkstation(platform::ComputerName().c_str());
//   StringBuffer type1;  ntlm.Type1Base64(type1);             // send, read the challenge
//   StringBuffer type3;  ok = ntlm.Type3Base64(challenge, type3, log);
//
// The client challenge is 8 random bytes and the time stamp the current time, unless the server
// sent its own time stamp (then that one is used, as servers that send one check it). Secrets
// (the password hash and the keys derived from it) are wiped when the object dies or gets new
// credentials.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LogBase;
class StringBuffer;

class NtlmClient {
public:
    NtlmClient() = default;
    ~NtlmClient();
    NtlmClient(const NtlmClient&) = delete;
    NtlmClient& operator=(const NtlmClient&) = delete;

    void SetCredentials(const char* domainUtf8, const char* userUtf8, const char* passwordUtf8);
    void SetWorkstation(const char* nameUtf8);
    // Replaces the random client challenge and the clock (tests with published results).
    void FixChallengeAndTime(const uint8_t clientChallenge[8], uint64_t fileTime);

    // The type 1 message.
    std::vector<uint8_t> NegotiateMessage() const;
    // The type 3 message answering the server's type 2 message; false (logged) when the
    // challenge is refused or no random bytes could be had.
    bool AuthenticateMessage(const uint8_t* challenge, size_t size, std::vector<uint8_t>& out,
                             LogBase& log);

    // The same in Base64, as HTTP lines carry them. Type3Base64 takes the Base64 challenge.
    void Type1Base64(StringBuffer& out) const;
    bool Type3Base64(const char* challengeBase64, StringBuffer& out, LogBase& log);

private:
    std::string domain_;
    std::string user_;
    std::string workstation_;
    uint8_t ntHash_[16] = {};
    bool fixed_ = false;
    uint8_t fixedChallenge_[8] = {};
    uint64_t fixedTime_ = 0;
};
