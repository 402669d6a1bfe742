#include "http/NtlmMessages.h"

#include <cstring>

namespace ntlm {
namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint32_t kTypeNegotiate = 1;
constexpr uint32_t kTypeChallenge = 2;
constexpr uint32_t kTypeAuthenticate = 3;
// Version field: no product version, NTLM revision 15 (the current one).
constexpr uint8_t kVersion[8] = {0, 0, 0, 0, 0, 0, 0, 0x0F};

uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Load64(const uint8_t* p) {
    return static_cast<uint64_t>(Load32(p)) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

// The fixed start of every message: signature and type.
std::vector<uint8_t> MessageStart(size_t fixedSize, uint32_t type) {
    std::vector<uint8_t> out(fixedSize, 0);
    std::memcpy(out.data(), kSignature, sizeof(kSignature));
    Put32(out, 8, type);
    return out;
}

// Writes the field header at `headerAt` and appends the bytes to the payload.
void AppendField(std::vector<uint8_t>& message, size_t headerAt,
                 const std::vector<uint8_t>& bytes) {
    const uint32_t length = static_cast<uint32_t>(bytes.size() > 0xFFFF ? 0xFFFF : bytes.size());
    Put16(message, headerAt, length);
    Put16(message, headerAt + 2, length);
    Put32(message, headerAt + 4, static_cast<uint32_t>(message.size()));
    message.insert(message.end(), bytes.begin(), bytes.begin() + length);
}

// Reads the field whose header is at `headerAt`; false when it reaches outside the message.
// An empty field is fine wherever its offset points: no byte of it is read.
bool ReadField(const uint8_t* bytes, size_t size, size_t headerAt, std::vector<uint8_t>& out) {
    const uint64_t length = Load16(bytes + headerAt);
    if (length == 0) {
        out.clear();
        return true;
    }
    const uint64_t offset = Load32(bytes + headerAt + 4);
    if (offset + length > size) {
        return false;
    }
    out.assign(bytes + offset, bytes + offset + length);
    return true;
}

// Walks the AV pair list: each pair is an id (2 bytes), a length (2) and that many bytes; the
// list ends with the pair (0, 0). Notes the time stamp. False when a pair runs past the list or
// the end marker is missing.
bool ReadTargetInfo(NtlmChallenge& challenge) {
    const std::vector<uint8_t>& list = challenge.targetInfo;
    size_t at = 0;
    while (at + 4 <= list.size()) {
        const uint16_t id = Load16(list.data() + at);
        const size_t length = Load16(list.data() + at + 2);
        if (at + 4 + length > list.size()) {
            return false;
        }
        if (id == kAvEndOfList) {
            return true;
        }
        if (id == kAvTimestamp && length == 8) {
            challenge.hasTimestamp = true;
            challenge.timestamp = Load64(list.data() + at + 4);
        }
        at += 4 + length;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> BuildNtlmNegotiate() {
    std::vector<uint8_t> out = MessageStart(kNegotiateSize, kTypeNegotiate);
    Put32(out, 12, kClientFlags);
    // Domain (16) and workstation (24) are not supplied: length 0, offset at the end.
    Put32(out, 20, kNegotiateSize);
    Put32(out, 28, kNegotiateSize);
    std::memcpy(out.data() + 32, kVersion, sizeof(kVersion));
    return out;
}

const char* ParseNtlmChallenge(const uint8_t* bytes, size_t size, NtlmChallenge& challenge) {
    challenge = NtlmChallenge();
    if (!bytes || size < kChallengeMinimumSize) {
        return "the message is too short";
    }
    if (std::memcmp(bytes, kSignature, sizeof(kSignature)) != 0) {
        return "the message does not begin with the NTLM signature";
    }
    if (Load32(bytes + 8) != kTypeChallenge) {
        return "the message is not a challenge (type 2)";
    }
    // The target name is only shown, never used in an answer: one whose field points outside
    // the message (some servers leave the offset unset) counts as none.
    if (!ReadField(bytes, size, 12, challenge.targetName)) {
        challenge.targetName.clear();
    }
    challenge.flags = Load32(bytes + 20);
    std::memcpy(challenge.serverChallenge, bytes + 24, sizeof(challenge.serverChallenge));
    // Servers of the oldest kind end the message after the reserved bytes at 32. The target
    // information is there only when its flag says so: without it, the bytes at 40 may already
    // be the payload.
    if (size >= 48 && (challenge.flags & kNegotiateTargetInfo) != 0) {
        if (!ReadField(bytes, size, 40, challenge.targetInfo)) {
            return "the target information lies outside the message";
        }
        if (!challenge.targetInfo.empty() && !ReadTargetInfo(challenge)) {
            return "the target information is not a complete attribute list";
        }
    }
    return nullptr;
}

bool BuildNtlmAuthenticate(const NtlmAuthenticateFields& fields, std::vector<uint8_t>& out) {
    out.clear();
    for (const std::vector<uint8_t>* field : {&fields.lmResponse, &fields.ntResponse,
                                              &fields.domain, &fields.user, &fields.workstation}) {
        if (field->size() > 0xFFFF) {
            return false;
        }
    }
    out = MessageStart(kAuthenticateHeaderSize, kTypeAuthenticate);
    AppendField(out, 12, fields.lmResponse);
    AppendField(out, 20, fields.ntResponse);
    AppendField(out, 28, fields.domain);
    AppendField(out, 36, fields.user);
    AppendField(out, 44, fields.workstation);
    AppendField(out, 52, {});  // no encrypted session key
    Put32(out, 60, fields.flags);
    std::memcpy(out.data() + 64, kVersion, sizeof(kVersion));
    return true;
}

}  // namespace ntlm
