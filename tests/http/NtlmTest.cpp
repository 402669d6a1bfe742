// The library's own NTLM messages: the NTLMv2 computation against the worked example of the
// NTLM protocol documentation (user "User", domain "Domain", password "Password", server
// challenge 0123456789abcdef, client challenge aa..aa, time 0), the exact type 1 bytes, the
// type 3 layout, and the defensive reading of type 2 messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/LogBase.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "http/NtlmClient.h"
#include "http/NtlmMessages.h"
#include "http/NtlmV2Response.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}
std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A field of a message as its header describes it.
Bytes Field(const Bytes& message, size_t headerAt) {
    const size_t length = message[headerAt] | (message[headerAt + 1] << 8);
    const size_t offset = Le32(message, headerAt + 4);
    EXPECT_LE(offset + length, message.size());
    return Bytes(message.begin() + offset, message.begin() + offset + length);
}

// The example's target information: NetBIOS domain "Domain", NetBIOS computer "Server", end.
const char* const kTargetInfo =
    "02000c0044006f006d00610069006e00"
    "01000c00530065007200760065007200"
    "00000000";

// The example's CHALLENGE message: target name "Server", flags e28a8233, the server challenge,
// the target information above and a version field.
const char* const kChallenge =
    "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef"
    "00000000000000002400240044000000060070170000000f530065007200760065007200"
    "02000c0044006f006d00610069006e0001000c0053006500720076006500720000000000";

TEST(NtlmV2, MatchesThePublishedWorkedExample) {
    uint8_t ntHash[16];
    ntlm::NtHash("Password", ntHash);
    EXPECT_EQ(ToHex(ntHash, 16), "a4f49c406510bdcab6824ee7c30fd852");

    uint8_t key[16];
    ntlm::NtlmV2ResponseKey(ntHash, "User", "Domain", key);
    EXPECT_EQ(ToHex(key, 16), "0c868a403bfd7a93a3001ef22ef02e3f");

    ntlm::NtlmV2Input input;
    const Bytes serverChallenge = FromHex("0123456789abcdef");
    std::copy(serverChallenge.begin(), serverChallenge.end(), input.serverChallenge);
    std::fill(std::begin(input.clientChallenge), std::end(input.clientChallenge), 0xaa);
    input.timestamp = 0;
    input.targetInfo = FromHex(kTargetInfo);
    ntlm::NtlmV2Responses out;
    ntlm::ComputeNtlmV2Responses(key, input, out);

    const std::string blob =
        "0101000000000000"
        "0000000000000000"
        "aaaaaaaaaaaaaaaa"
        "00000000" +
        std::string(kTargetInfo) + "00000000";
    EXPECT_EQ(ToHex(out.ntResponse), "68cd0ab851e51c96aabc927bebef6a1c" + blob);
    EXPECT_EQ(ToHex(out.lmResponse), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    EXPECT_EQ(ToHex(out.sessionBaseKey, 16), "8de40ccadbc14a82f15cb0ad0de95ca3");
}

TEST(NtlmV2, UpperCasesTheUserButNotTheDomain) {
    uint8_t ntHash[16];
    ntlm::NtHash("Password", ntHash);
    uint8_t lower[16], upper[16], otherDomain[16];
    ntlm::NtlmV2ResponseKey(ntHash, "user", "Domain", lower);
    ntlm::NtlmV2ResponseKey(ntHash, "USER", "Domain", upper);
    ntlm::NtlmV2ResponseKey(ntHash, "User", "DOMAIN", otherDomain);
    EXPECT_EQ(ToHex(lower, 16), "0c868a403bfd7a93a3001ef22ef02e3f");
    EXPECT_EQ(ToHex(upper, 16), "0c868a403bfd7a93a3001ef22ef02e3f");
    EXPECT_NE(ToHex(otherDomain, 16), "0c868a403bfd7a93a3001ef22ef02e3f");
    // Letters beyond ASCII are upper-cased too; the password is taken as UTF-16LE.
    EXPECT_EQ(ToHex(ntlm::Utf16LeBytes("\xc3\xa9t\xc3\xa9", true)), "c9005400c900");
}

TEST(NtlmMessages, TheNegotiateMessageIs40BytesWithItsVersionField) {
    const Bytes type1 = ntlm::BuildNtlmNegotiate();
    EXPECT_EQ(ToHex(type1),
              "4e544c4d5353500001000000078208a2"  // signature, type 1, flags a2088207
              "0000000028000000"                  // no domain
              "0000000028000000"                  // no workstation
              "000000000000000f");                // version: NTLM revision 15
}

TEST(NtlmMessages, ReadsThePublishedChallenge) {
    const Bytes message = FromHex(kChallenge);
    ntlm::NtlmChallenge challenge;
    EXPECT_EQ(ntlm::ParseNtlmChallenge(message.data(), message.size(), challenge), nullptr);
    EXPECT_EQ(challenge.flags, 0xe28a8233u);
    EXPECT_EQ(ToHex(challenge.serverChallenge, 8), "0123456789abcdef");
    EXPECT_EQ(ToHex(challenge.targetName), "530065007200760065007200");  // "Server"
    EXPECT_EQ(ToHex(challenge.targetInfo), kTargetInfo);
    EXPECT_FALSE(challenge.hasTimestamp);
}

// A challenge built field by field, to be broken in one place at a time.
Bytes ChallengeWith(const std::string& targetInfoHex, uint32_t targetInfoOffset = 48) {
    Bytes info = FromHex(targetInfoHex);
    Bytes m = FromHex(
        "4e544c4d5353500002000000"
        "0000000030000000"
        "02828a00"  // flags a8202 and the target information flag
        "1122334455667788"
        "0000000000000000");
    m.push_back(static_cast<uint8_t>(info.size()));
    m.push_back(static_cast<uint8_t>(info.size() >> 8));
    m.push_back(static_cast<uint8_t>(info.size()));
    m.push_back(static_cast<uint8_t>(info.size() >> 8));
    for (int i = 0; i < 4; ++i) {
        m.push_back(static_cast<uint8_t>(targetInfoOffset >> (8 * i)));
    }
    m.insert(m.end(), info.begin(), info.end());
    return m;
}

TEST(NtlmMessages, RefusesBrokenChallengesWithoutReadingBeyondThem) {
    const Bytes good = ChallengeWith(
        "0700080001020304050607080000"
        "0000");
    struct Case {
        const char* name;
        Bytes message;
        bool accepted;
    };
    Bytes wrongSignature = good;
    wrongSignature[0] = 'X';
    Bytes wrongType = good;
    wrongType[8] = 3;
    Bytes nameOutside = good;
    nameOutside[12] = 0x11;  // 17 bytes at offset 48 of a 64-byte message
    Bytes nameOffsetHuge = good;
    nameOffsetHuge[12] = 1;
    nameOffsetHuge[19] = 0xFF;  // offset 0xFF000030
    const Case cases[] = {
        {"the published challenge", FromHex(kChallenge), true},
        {"a time stamp in the target information", good, true},
        {"the old 32-byte form", Bytes(good.begin(), good.begin() + 32), true},
        {"empty", {}, false},
        {"shorter than 32 bytes", Bytes(good.begin(), good.begin() + 31), false},
        {"another signature", wrongSignature, false},
        {"an authenticate message", wrongType, false},
        // The target name is never used: a broken one counts as none.
        {"a target name reaching past the end", nameOutside, true},
        {"a target name far away", nameOffsetHuge, true},
        // squid's ntlm_fake_auth: the name's offset unset, the name where the target
        // information's field would be, and no target information flag.
        {"a fake helper's challenge",
         FromHex("4e544c4d5353500002000000"
                 "09000900aeaaaaaa"
                 "078208a2"
                 "11439ed27e7c2ce6"
                 "0000000000003a00"
                 "574f524b47524f5550"),
         true},
        {"target information past the end", ChallengeWith("00000000", 60), false},
        {"a list without its end marker", ChallengeWith("02000200aaaa"), false},
        {"a pair longer than the list", ChallengeWith("0200ff00aaaa00000000"), false},
        {"a list cut inside a pair header", ChallengeWith("0200"), false},
    };
    for (const Case& c : cases) {
        // A copy of exactly the message's size, so that a read past it is caught by the
        // sanitizers.
        std::vector<uint8_t> exact(c.message);
        ntlm::NtlmChallenge challenge;
        const char* problem = ntlm::ParseNtlmChallenge(exact.data(), exact.size(), challenge);
        EXPECT_EQ(problem == nullptr, c.accepted) << c.name << ": " << (problem ? problem : "");
    }
    ntlm::NtlmChallenge stamped;
    ASSERT_EQ(ntlm::ParseNtlmChallenge(good.data(), good.size(), stamped), nullptr);
    EXPECT_TRUE(stamped.hasTimestamp);
    EXPECT_EQ(stamped.timestamp, 0x0807060504030201u);
}

TEST(NtlmClient, AnswersTheChallengeWithAnAuthenticateMessage) {
    NtlmClient client;
    client.SetCredentials("Domain", "User", "Password");
    client.SetWorkstation("COMPUTER");
    const uint8_t clientChallenge[8] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
    client.FixChallengeAndTime(clientChallenge, 0);

    const Bytes challenge = FromHex(kChallenge);
    Bytes type3;
    LogNull log;
    ASSERT_TRUE(client.AuthenticateMessage(challenge.data(), challenge.size(), type3, log));

    EXPECT_EQ(ToHex(Bytes(type3.begin(), type3.begin() + 12)), "4e544c4d5353500003000000");
    EXPECT_EQ(ToHex(Field(type3, 12)), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    EXPECT_EQ(ToHex(Field(type3, 20)).substr(0, 32), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(ToHex(Field(type3, 28)), "44006f006d00610069006e00");          // "Domain"
    EXPECT_EQ(ToHex(Field(type3, 36)), "5500730065007200");                  // "User"
    EXPECT_EQ(ToHex(Field(type3, 44)), "43004f004d0050005500540045005200");  // "COMPUTER"
    EXPECT_TRUE(Field(type3, 52).empty());
    // The flags the server offered that this client asked for, Unicode rather than OEM.
    EXPECT_EQ(Le32(type3, 60), 0xe28a8233u & (ntlm::kClientFlags | ntlm::kNegotiateTargetInfo) &
                                   ~ntlm::kNegotiateOem);
    // The payload begins right after the 72-byte fixed part.
    EXPECT_EQ(Le32(type3, 16), 72u);
}

TEST(NtlmClient, UsesTheServersTimeAndZeroLmResponseWhenTheServerSendsItsTime) {
    NtlmClient client;
    client.SetCredentials("", "user", "pw");
    const Bytes challenge = ChallengeWith(
        "0700080001020304050607080000"
        "0000");
    Bytes type3;
    LogNull log;
    ASSERT_TRUE(client.AuthenticateMessage(challenge.data(), challenge.size(), type3, log));
    EXPECT_EQ(ToHex(Field(type3, 12)), std::string(48, '0'));
    // Blob: 16-byte proof, 01 01 00*6, then the time stamp.
    EXPECT_EQ(ToHex(Field(type3, 20)).substr(48, 16), "0102030405060708");
    // Without the Unicode flag, the texts travel in the ANSI code page.
    EXPECT_EQ(ToHex(Field(type3, 36)), "75736572");
}

TEST(NtlmClient, RefusesATargetInformationTooLongForItsAnswer) {
    // One attribute of 65,480 bytes: the NT response would be 48 bytes longer, beyond the 16-bit
    // length of its field.
    const std::string attribute = "0100c8ff" + std::string(2 * 65480, 'a') + "00000000";
    const Bytes challenge = ChallengeWith(attribute);
    ntlm::NtlmChallenge parsed;
    ASSERT_EQ(ntlm::ParseNtlmChallenge(challenge.data(), challenge.size(), parsed), nullptr);
    NtlmClient client;
    client.SetCredentials("", "user", "pw");
    Bytes type3;
    LogNull log;
    EXPECT_FALSE(client.AuthenticateMessage(challenge.data(), challenge.size(), type3, log));
    EXPECT_TRUE(type3.empty());
}

TEST(NtlmClient, RefusesAChallengeThatIsNotBase64OrNotAChallenge) {
    NtlmClient client;
    client.SetCredentials("", "user", "pw");
    for (const char* text : {"***", "TlRMTVNTUAABAAAA", ""}) {
        Logger log;
        StringBuffer type3;
        EXPECT_FALSE(client.Type3Base64(text, type3, log)) << text;
        EXPECT_TRUE(type3.IsEmpty());
    }
}

}  // namespace
