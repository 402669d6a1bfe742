// The modern ClientHello: its fields and each extension's bytes (written out from the wire
// format), the choice of server_name, the padding that keeps it out of the sizes that stall
// some servers, the fields it refuses, and OpenSSL's server answering it with a ServerHello of
// the version it offers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/crypto/X25519KeyPair.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsEndpoint.h"
#include "net/tls/TlsExtensionTypes.h"
#include "net/tls/TlsModernClientHello.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"
#include "tests/net/tls/TlsPeerKit.h"
#include "tests/net/tls/WireBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Turns the expected extension data, written as hex text, into bytes to compare with the parsed
// extensions.
Bytes Hex(const std::string& text) {
    return tlstest::ByteVector(text);
}

// A hello read back with its own lengths checked; `ok` is false at the first inconsistency.
struct ReadHello {
    bool ok = false;
    uint32_t messageLength = 0;  // with the 4-byte header
    uint32_t version = 0;
    Bytes random;
    Bytes sessionId;
    std::vector<uint32_t> suites;
    Bytes compression;
    // Extension types in wire order, so tests can check their sequence as well as their contents.
    std::vector<uint16_t> order;
    // Each extension's data by type; Read refuses a second extension of the same type, so there is
    // one entry per type.
    std::map<uint16_t, Bytes> extensions;
};

// Parses a ClientHello strictly: u8, u16 and bytes read at `at` only when enough bytes remain, and
// any short read or mismatch returns early with ok still false. The 24-bit length must equal the
// size minus the 4-byte header (a 512-byte message carries 508), the suite list must have even
// length, and the extension block must end exactly at the message's end.
ReadHello Read(const DataBuffer& message) {
    ReadHello hello;
    const unsigned char* p = message.GetData();
    const size_t size = message.GetSize();
    size_t at = 0;
    auto u8 = [&](uint32_t& v) { return at + 1 <= size ? (v = p[at++], true) : false; };
    auto u16 = [&](uint32_t& v) {
        return at + 2 <= size ? (v = (p[at] << 8) | p[at + 1], at += 2, true) : false;
    };
    auto bytes = [&](uint32_t n, Bytes& out) {
        return at + n <= size ? (out.assign(p + at, p + at + n), at += n, true) : false;
    };
    uint32_t type = 0, lengthHigh = 0, length = 0, idLength = 0, suitesLength = 0;
    uint32_t methods = 0, extensionsLength = 0;
    if (!u8(type) || type != tls::kClientHello || !u8(lengthHigh) || !u16(length) ||
        (lengthHigh << 16 | length) + 4 != size || !u16(hello.version) ||
        !bytes(32, hello.random) || !u8(idLength) || !bytes(idLength, hello.sessionId) ||
        !u16(suitesLength) || suitesLength % 2 != 0) {
        return hello;
    }
    for (uint32_t i = 0, suite = 0; i < suitesLength / 2; ++i) {
        if (!u16(suite)) {
            return hello;
        }
        hello.suites.push_back(suite);
    }
    if (!u8(methods) || !bytes(methods, hello.compression) || !u16(extensionsLength) ||
        at + extensionsLength != size) {
        return hello;
    }
    // Extensions run to the end of the message; a duplicate type fails the parse instead of
    // overwriting the first one.
    while (at < size) {
        uint32_t extension = 0, dataLength = 0;
        Bytes data;
        if (!u16(extension) || !u16(dataLength) || !bytes(dataLength, data) ||
            hello.extensions.count(static_cast<uint16_t>(extension)) != 0) {
            return hello;
        }
        hello.order.push_back(static_cast<uint16_t>(extension));
        hello.extensions[static_cast<uint16_t>(extension)] = data;
    }
    // messageLength and ok are set only after every byte has been accounted for.
    hello.messageLength = static_cast<uint32_t>(size);
    hello.ok = true;
    return hello;
}

// A valid hello that most tests start from: random bytes 0..31 make their order visible
// (random[31] is 31), with a 32-byte session id of 0xab, three suites and two key shares of 32 and
// 65 bytes.
TlsModernClientHello SampleHello() {
    TlsModernClientHello hello;
    for (unsigned char i = 0; i < 32; ++i) {
        hello.random[i] = i;
    }
    hello.sessionId.AppendByteN(0xab, 32);
    hello.serverName = "feeds.example.org";
    hello.cipherSuites = {0x1301, 0xc02b, 0x009c};
    hello.keyShares.push_back({tls::kGroupX25519, Bytes(32, 0x11)});
    hello.keyShares.push_back({tls::kGroupSecp256r1, Bytes(65, 0x22)});
    return hello;
}

TEST(ModernClientHello, WritesTheFieldsAndEveryExtensionsBytes) {
    DataBuffer message;
    ASSERT_TRUE(SampleHello().Marshal(message));
    const ReadHello hello = Read(message);
    ASSERT_TRUE(hello.ok);
    EXPECT_EQ(hello.version, 0x0303u);
    EXPECT_EQ(hello.random[31], 31);
    EXPECT_EQ(hello.sessionId, Bytes(32, 0xab));
    EXPECT_EQ(hello.suites, (std::vector<uint32_t>{0x1301, 0xc02b, 0x009c}));
    EXPECT_EQ(hello.compression, Bytes{0});

    // The 64 hex digits of '1' are the 32 share bytes of 0x11 set in SampleHello, and the loop
    // below writes the 65 bytes of 0x22 the same way.
    const std::string x25519Share = "001d0020" + std::string(64, '1');
    std::string p256Share = "00170041";
    for (int i = 0; i < 65; ++i) {
        p256Share += "22";
    }
    const struct {
        uint16_t type;
        std::string data;
    } expected[] = {
        {0,
         "00140000116665656473"
         "2e6578616d706c652e6f7267"},  // host_name "feeds.example.org"
        {10, "0004001d0017"},
        {11, "0100"},
        {13,
         "0016"
         "0403"
         "0503"
         "0804"
         "0805"
         "0806"
         "0809"
         "080a"
         "080b"
         "0401"
         "0501"
         "0601"},
        {23, ""},
        {0xff01, "00"},
        {43, "0403040303"},
        {51, "0069" + x25519Share + p256Share},
    };
    // The expected order is the table's order followed by padding, so the test fails if Marshal
    // reorders extensions as well as if any of their bytes differ.
    std::vector<uint16_t> order;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.type);
        order.push_back(e.type);
        ASSERT_EQ(hello.extensions.count(e.type), 1u);
        EXPECT_EQ(hello.extensions.at(e.type), Hex(e.data));
    }
    // 282 bytes unpadded: the padding extension comes last and makes it 512.
    order.push_back(tls::kExtPadding);
    EXPECT_EQ(hello.order, order);
    EXPECT_EQ(hello.messageLength, 512u);
}

// Turning off TLS 1.3 and clearing the key shares and host name must drop supported_versions,
// key_share and server_name, and renegotiation_info must carry the 12 verify bytes after their
// one-byte length.
TEST(ModernClientHello, ATls12HelloHasNoVersionListNorKeyShareAndCarriesTheVerifyData) {
    TlsModernClientHello modern = SampleHello();
    modern.offerTls13 = false;
    modern.keyShares.clear();
    modern.renegotiationVerifyData.Append("0123456789ab", 12);
    modern.serverName.clear();
    DataBuffer message;
    ASSERT_TRUE(modern.Marshal(message));
    const ReadHello hello = Read(message);
    ASSERT_TRUE(hello.ok);
    EXPECT_EQ(hello.order,
              (std::vector<uint16_t>{10, 11, 13, 23, 0xff01}));  // 148 bytes: no padding either
    EXPECT_EQ(hello.extensions.at(0xff01), Hex("0c303132333435363738396162"));
}

TEST(ModernClientHello, IsNeverBetween256And511BytesLong) {
    TlsModernClientHello modern = SampleHello();
    modern.keyShares.pop_back();  // 32-byte share only: host names of 1..255 cross the range
    bool padded = false;
    bool unpaddedBelow = false;
    // Sweeps every host length Marshal accepts; each result must be under 256 or at least 512, and
    // the two flags prove that both the unpadded short case and the padded case occur.
    for (size_t hostLength = 1; hostLength <= 255; ++hostLength) {
        modern.serverName.assign(hostLength, 'h');
        DataBuffer message;
        ASSERT_TRUE(modern.Marshal(message));
        const ReadHello hello = Read(message);
        ASSERT_TRUE(hello.ok) << hostLength;
        EXPECT_TRUE(hello.messageLength < 256 || hello.messageLength >= 512) << hostLength;
        const bool hasPadding = hello.extensions.count(tls::kExtPadding) != 0;
        padded |= hasPadding;
        unpaddedBelow |= !hasPadding && hello.messageLength < 256;
        // Padding content must be all zero bytes, whatever its length.
        if (hasPadding) {
            EXPECT_EQ(hello.extensions.at(tls::kExtPadding),
                      Bytes(hello.extensions.at(tls::kExtPadding).size(), 0));
        }
    }
    EXPECT_TRUE(padded);
    EXPECT_TRUE(unpaddedBelow);
}

// Each case spoils one field of the valid sample, and Marshal must then refuse; the 256-byte host
// name sits just past the 255 that the padding test writes successfully.
TEST(ModernClientHello, RefusesFieldsItCannotWrite) {
    const struct {
        const char* label;
        void (*spoil)(TlsModernClientHello&);
    } cases[] = {
        {"no suites", [](TlsModernClientHello& h) { h.cipherSuites.clear(); }},
        {"TLS 1.3 without a key share", [](TlsModernClientHello& h) { h.keyShares.clear(); }},
        {"an empty key share", [](TlsModernClientHello& h) { h.keyShares[0].publicKey.clear(); }},
        {"a 33-byte session id", [](TlsModernClientHello& h) { h.sessionId.AppendByte(1); }},
        {"a 256-byte host name", [](TlsModernClientHello& h) { h.serverName.assign(256, 'a'); }},
    };
    for (const auto& c : cases) {
        TlsModernClientHello hello = SampleHello();
        c.spoil(hello);
        DataBuffer message;
        EXPECT_FALSE(hello.Marshal(message)) << c.label;
    }
}

// Only DNS names are sent: a trailing dot is dropped and a leading digit still makes a name, while
// IPv4, IPv6 (bare, bracketed or with a zone), empty and a lone dot give false.
TEST(ModernClientHello, NamesOnlyHostNamesInServerName) {
    const struct {
        const char* host;
        const char* name;  // empty: no server_name
    } cases[] = {
        {"feeds.example.org", "feeds.example.org"},
        {"feeds.example.org.", "feeds.example.org"},
        {"localhost", "localhost"},
        {"1password.example", "1password.example"},
        {"127.0.0.1", ""},
        {"::1", ""},
        {"[::1]", ""},
        {"fe80::1%lo", ""},
        {"", ""},
        {".", ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty so the test also checks that a refusal leaves the name empty rather
        // than untouched.
        std::string name = "left over";
        EXPECT_EQ(TlsModernClientHello::ServerNameFor(c.host, name), *c.name != '\0') << c.host;
        EXPECT_EQ(name, c.name) << c.host;
    }
}

// Sends the hello in a handshake record to the server and reads the first record it answers.
TlsRawRecord SendHelloTo(int port, const DataBuffer& message, std::string& logText) {
    Logger log;
    TlsEndpoint endpoint;
    endpoint.Socket().SetIdleTimeoutMs(5000);
    TlsRecordLayer records;
    SocketReadParams params;
    TlsRawRecord answer;
    bool dnsFailed = false;
    // Connects to the loopback server and sends the message as one handshake record; if either
    // step fails, no record is read and the answer is returned as constructed, with the log text
    // for the caller's messages.
    if (endpoint.Socket().SocketConnect("127.0.0.1", port, 0, log, dnsFailed, nullptr) &&
        records.SendRecord(endpoint, tls::kHandshake, message.GetData(), message.GetSize(), params,
                           log)) {
        records.ReadRecord(endpoint, answer, params, log);
    }
    endpoint.Close(log);
    StringBuffer text;
    log.GetAsText(text);
    logText = text.GetString();
    return answer;
}

TEST(ModernClientHelloPeer, OpenSslAnswersWithAServerHelloOfTheVersionItSpeaks) {
    // One X25519 key pair serves both runs; its 32-byte public key becomes the only key share
    // offered.
    X25519KeyPair share;
    ASSERT_TRUE(share.Generate());
    for (const bool tls13 : {false, true}) {
        SCOPED_TRACE(tls13 ? "TLS 1.3" : "TLS 1.2");
        // The server is held to one version so the ServerHello shows which version it took.
        auto server = tlstest::StartOpenSsl({tls13 ? "-tls1_3" : "-tls1_2"});
        TlsModernClientHello modern = SampleHello();
        modern.serverName = "localhost";
        modern.cipherSuites = {0x1301, 0xc02f, 0xc030};  // the server's key is RSA
        modern.keyShares = {{tls::kGroupX25519, Bytes(share.PublicKey(), share.PublicKey() + 32)}};
        DataBuffer message;
        ASSERT_TRUE(modern.Marshal(message));
        std::string log;
        const TlsRawRecord answer = SendHelloTo(server->Port(), message, log);
        ASSERT_EQ(answer.contentType, tls::kHandshake) << log;
        const unsigned char* hello = answer.fragment.GetData();
        // The fragment starts with the 4-byte handshake header, then 2 version bytes and 32 random
        // bytes, so the session id length sits at index 38 and the suite starts at 39 plus that
        // length.
        ASSERT_GE(answer.fragment.GetSize(), 4 + 2 + 32 + 1u);
        EXPECT_EQ(hello[0], tls::kServerHello);
        // The legacy version field is 0303 in both runs; for TLS 1.3 the real version appears only
        // in supported_versions, checked below.
        EXPECT_EQ(Bytes(hello + 4, hello + 6), Hex("0303"));
        const uint32_t idLength = hello[38];
        ASSERT_GE(answer.fragment.GetSize(), 39 + idLength + 2);
        const Bytes suite(hello + 39 + idLength, hello + 41 + idLength);
        EXPECT_EQ(suite, tls13 ? Hex("1301") : Hex("c02f"));
        if (tls13) {
            // The session id comes back (the middlebox compatibility mode), and the answer
            // holds supported_versions naming TLS 1.3 (002b 0002 0304).
            EXPECT_EQ(Bytes(hello + 39, hello + 39 + idLength), Bytes(32, 0xab));
            const std::string fragment(answer.fragment.View());
            EXPECT_NE(fragment.find(std::string("\x00\x2b\x00\x02\x03\x04", 6)), std::string::npos);
        }
    }
}

}  // namespace
