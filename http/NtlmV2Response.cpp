/*
 * Computes the NTLMv2 values from a UTF-8 password, user and domain. Text becomes little-endian
 * UTF-16, with the user also upper-cased unit by unit. The password's bytes go through MD4 to give
 * the NT hash, and HMAC-MD5 keyed by that hash over user then domain gives the response key.
 * ComputeNtlmV2Responses takes that key with the challenges, time stamp and target info and fills
 * an NtlmV2Responses. Password bytes and the NT proof are wiped as soon as they have been used.
 */
#include "http/NtlmV2Response.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "encoding/XString.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Md4.h"

namespace ntlm {
namespace {

// Upper case of one UTF-16 unit, for the scripts whose cases sit in simple ranges: ASCII,
// Latin-1, Latin Extended-A, basic Greek and Cyrillic. Other units stay as they are.
char16_t UpperCaseUnit(char16_t u) {
    // ASCII changes only a to z. Worked: 0x61 minus 0x20 gives 0x41.
    if (u < 0x80) {
        return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 0x20) : u;
    }
    if ((u >= 0xE0 && u <= 0xFE && u != 0xF7) || (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) ||
        (u >= 0x430 && u <= 0x44F)) {
        return static_cast<char16_t>(u - 0x20);
    }
    // This block steps down by 0x50 rather than 0x20, so 0x450 to 0x45F become 0x400 to 0x40F.
    if (u >= 0x450 && u <= 0x45F) {
        return static_cast<char16_t>(u - 0x50);
    }
    const bool pairedEvenOdd = (u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177);
    const bool pairedOddEven = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    // In these ranges the capital and small forms alternate, so the small one is one above its
    // pair. Worked: 0x101 is odd in an even-odd range and becomes 0x100, and 0x13A is even in an
    // odd-even range and becomes 0x139. Surrogates, and any unit outside every range, fall through
    // unchanged.
    if ((pairedEvenOdd && u % 2 == 1) || (pairedOddEven && u % 2 == 0)) {
        return static_cast<char16_t>(u - 1);
    }
    return u == 0xFF ? char16_t{0x178} : u;
}

void Append(std::vector<uint8_t>& out, const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + count);
}

void AppendLe64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void Wipe(std::vector<uint8_t>& bytes) {
    SecureWipe(bytes.data(), bytes.size());
    bytes.clear();
}

}  // namespace

std::vector<uint8_t> Utf16LeBytes(const std::string& utf8, bool upperCase) {
    XString text;
    text.SetFromUtf8N(utf8.data(), static_cast<uint32_t>(utf8.size()));
    const char16_t* units = text.GetUtf16();
    // The size is halved to a count of units, since the loop reads that many char16_t values.
    const uint32_t count = text.GetSizeUtf16() / 2;
    std::vector<uint8_t> out;
    out.reserve(2 * static_cast<size_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t unit = upperCase ? UpperCaseUnit(units[i]) : units[i];
        // Low byte first, so 0x41 becomes the bytes 41 00.
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    text.SecureClear();  // it may have held a password
    return out;
}

void NtHash(const std::string& passwordUtf8, uint8_t hash[16]) {
    std::vector<uint8_t> password = Utf16LeBytes(passwordUtf8, false);
    Md4::Digest(password.data(), password.size(), hash);
    // Wipe zeroes the bytes before clearing, so the UTF-16 password does not stay in freed memory.
    Wipe(password);
}

void NtlmV2ResponseKey(const uint8_t ntHash[16], const std::string& userUtf8,
                       const std::string& domainUtf8, uint8_t key[16]) {
    std::vector<uint8_t> identity = Utf16LeBytes(userUtf8, true);
    const std::vector<uint8_t> domain = Utf16LeBytes(domainUtf8, false);
    // The user's bytes come first, then the domain's. An empty domain leaves only the upper-cased
    // user.
    identity.insert(identity.end(), domain.begin(), domain.end());
    HmacMd5(ntHash, 16, identity.data(), identity.size(), key);
}

NtlmV2Responses::~NtlmV2Responses() {
    SecureWipeObject(sessionBaseKey);
}

void ComputeNtlmV2Responses(const uint8_t responseKey[16], const NtlmV2Input& input,
                            NtlmV2Responses& out) {
    // The blob is 32 bytes plus the target info. With 100 bytes of target info it is 132 bytes,
    // and the NT response, which puts 16 bytes of proof in front, is 148.
    std::vector<uint8_t> blob = {0x01, 0x01, 0, 0, 0, 0, 0, 0};
    AppendLe64(blob, input.timestamp);
    Append(blob, input.clientChallenge, 8);
    blob.insert(blob.end(), 4, 0);
    blob.insert(blob.end(), input.targetInfo.begin(), input.targetInfo.end());
    blob.insert(blob.end(), 4, 0);

    // One keyed mac object serves all three MACs below, and each Final ends one message under the
    // same response key.
    Hmac<Md5> mac(responseKey, 16);
    uint8_t ntProof[16];
    mac.Update(input.serverChallenge, 8);
    mac.Update(blob.data(), blob.size());
    mac.Final(ntProof);
    out.ntResponse.assign(ntProof, ntProof + 16);
    out.ntResponse.insert(out.ntResponse.end(), blob.begin(), blob.end());

    if (input.serverSentTimestamp) {
        // A server that sends its time checks the NT response only; the LM response is zeros.
        out.lmResponse.assign(24, 0);
    } else {
        uint8_t lmProof[16];
        mac.Update(input.serverChallenge, 8);
        mac.Update(input.clientChallenge, 8);
        mac.Final(lmProof);
        out.lmResponse.assign(lmProof, lmProof + 16);
        Append(out.lmResponse, input.clientChallenge, 8);
    }

    // The session base key is derived from the NT proof, so it has to be computed before ntProof
    // is wiped.
    mac.Update(ntProof, sizeof(ntProof));
    mac.Final(out.sessionBaseKey);
    SecureWipeObject(ntProof);
}

uint64_t FileTimeFromUnixSeconds(int64_t seconds) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    constexpr uint64_t kUnitsPerSecond = 10000000;
    // Worked: 0 seconds gives 11644473600 times 10000000, which is 116444736000000000.
    return static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kUnitsPerSecond;
}

}  // namespace ntlm
