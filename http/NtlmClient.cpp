/*
 * Runs the client side of one NTLM exchange: SetCredentials stores domain and user and reduces the
 * password to its NT hash, NegotiateMessage builds type 1, and AuthenticateMessage parses the
 * server's type 2 and builds type 3 from NTLMv2 responses. The Base64 forms wrap these for HTTP
 * lines, and Type3Base64 decodes the challenge first. Client challenge and time stamp come from
 * random bytes and the calendar clock, or from FixChallengeAndTime, and a time stamp sent by the
 * server overrides either.
 */
#include "http/NtlmClient.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "core/StringBuffer.h"
#include "encoding/Base64.h"
#include "encoding/XString.h"
#include "http/NtlmMessages.h"
#include "http/NtlmV2Response.h"
#include "net/crypto/QuorvelRand.h"
#include "platform/Clock.h"

namespace {

// The bytes of a text field of the type 3 message: UTF-16LE when the server chose Unicode,
// else the ANSI code page.
std::vector<uint8_t> FieldText(const std::string& utf8, bool unicode) {
    if (unicode) {
        return ntlm::Utf16LeBytes(utf8, false);
    }
    XString text;
    text.SetFromUtf8N(utf8.data(), static_cast<uint32_t>(utf8.size()));
    // The ANSI bytes end at the first zero byte; no terminator goes into the field.
    const char* ansi = text.GetAnsi();
    return std::vector<uint8_t>(ansi, ansi + std::strlen(ansi));
}

}  // namespace

NtlmClient::~NtlmClient() {
    SecureWipeObject(ntHash_);
}

void NtlmClient::SetCredentials(const char* domainUtf8, const char* userUtf8,
                                const char* passwordUtf8) {
    domain_ = domainUtf8 ? domainUtf8 : "";
    user_ = userUtf8 ? userUtf8 : "";
    // Only the hash is kept, overwriting any earlier one; a null password is hashed as the empty
    // one.
    ntlm::NtHash(passwordUtf8 ? passwordUtf8 : "", ntHash_);
}

void NtlmClient::SetWorkstation(const char* nameUtf8) {
    workstation_ = nameUtf8 ? nameUtf8 : "";
}

void NtlmClient::FixChallengeAndTime(const uint8_t clientChallenge[8], uint64_t fileTime) {
    // Once fixed, every later AuthenticateMessage uses the same challenge and time.
    fixed_ = true;
    std::memcpy(fixedChallenge_, clientChallenge, sizeof(fixedChallenge_));
    fixedTime_ = fileTime;
}

std::vector<uint8_t> NtlmClient::NegotiateMessage() const {
    return ntlm::BuildNtlmNegotiate();
}

bool NtlmClient::AuthenticateMessage(const uint8_t* challengeBytes, size_t size,
                                     std::vector<uint8_t>& out, LogBase& log) {
    ntlm::NtlmChallenge challenge;
    // A non-null problem text refuses the whole challenge, and it is logged as the reason.
    if (const char* problem = ntlm::ParseNtlmChallenge(challengeBytes, size, challenge)) {
        log.AddError("Invalid NTLM challenge (type 2) message.");
        log.AddData("reason", problem);
        return false;
    }

    ntlm::NtlmV2Input input;
    std::memcpy(input.serverChallenge, challenge.serverChallenge, 8);
    input.targetInfo = challenge.targetInfo;
    input.serverSentTimestamp = challenge.hasTimestamp;
    if (fixed_) {
        std::memcpy(input.clientChallenge, fixedChallenge_, 8);
        input.timestamp = fixedTime_;
    } else {
        DataBuffer random;
        // Getting fewer than 8 bytes counts as failure too; no message is built then.
        if (!QuorvelRand::RandomBytes(8, random) || random.GetSize() != 8) {
            log.AddError("No random bytes for the NTLM client challenge.");
            return false;
        }
        std::memcpy(input.clientChallenge, random.GetData(), 8);
        input.timestamp = ntlm::FileTimeFromUnixSeconds(platform::CalendarSeconds());
    }
    // The server's stamp replaces even a fixed time: with fixed time T and a challenge carrying
    // stamp S, S is used.
    if (challenge.hasTimestamp) {
        input.timestamp = challenge.timestamp;
    }

    uint8_t responseKey[16];
    // The key from hash, user and domain exists only for the response computation and is wiped
    // right after it.
    ntlm::NtlmV2ResponseKey(ntHash_, user_, domain_, responseKey);
    ntlm::NtlmV2Responses responses;
    ntlm::ComputeNtlmV2Responses(responseKey, input, responses);
    SecureWipeObject(responseKey);

    const bool unicode = (challenge.flags & ntlm::kNegotiateUnicode) != 0;
    ntlm::NtlmAuthenticateFields fields;
    // Keeps only the flags the client asks for plus target info; if the server sets both Unicode
    // and OEM, Unicode stays and OEM is cleared, and without Unicode the OEM bit stays as the
    // server sent it.
    fields.flags = challenge.flags & (ntlm::kClientFlags | ntlm::kNegotiateTargetInfo);
    fields.flags &= unicode ? ~ntlm::kNegotiateOem : ~ntlm::kNegotiateUnicode;
    fields.lmResponse = std::move(responses.lmResponse);
    fields.ntResponse = std::move(responses.ntResponse);
    fields.domain = FieldText(domain_, unicode);
    fields.user = FieldText(user_, unicode);
    fields.workstation = FieldText(workstation_, unicode);
    // Fails only when a field exceeds 65535 bytes, which the log puts down to the target
    // information carried inside the NT response.
    if (!ntlm::BuildNtlmAuthenticate(fields, out)) {
        log.AddError("The NTLM challenge's target information is too long to be answered.");
        return false;
    }
    return true;
}

void NtlmClient::Type1Base64(StringBuffer& out) const {
    const std::vector<uint8_t> message = NegotiateMessage();
    EncodeBase64(message.data(), message.size(), out);
}

bool NtlmClient::Type3Base64(const char* challengeBase64, StringBuffer& out, LogBase& log) {
    StringBuffer text(challengeBase64);
    // Whitespace around the value is trimmed before decoding.
    text.Trim();
    DataBuffer challenge;
    if (!DecodeBase64(text.GetString(), text.GetSize(), challenge)) {
        log.AddError("The NTLM challenge is not Base64.");
        return false;
    }
    std::vector<uint8_t> message;
    if (!AuthenticateMessage(challenge.GetData(), challenge.GetSize(), message, log)) {
        return false;
    }
    EncodeBase64(message.data(), message.size(), out);
    return true;
}
