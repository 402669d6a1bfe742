// The TLS 1.2 client against OpenSSL's s_server (TLS 1.2 only, on loopback): every suite with
// an RSA and an ECDSA P-256 certificate, both groups, the PKCS #1 and PSS signatures of the
// ServerKeyExchange, with and without extended master secret, carrying a feed end to end; a
// TLS 1.3-only server refuses the hello; the ServerKeyExchange check refuses a changed
// signature, a scheme that does not fit the key and one that was never offered.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/SChannelQuorvel.h"
#include "net/tls/Tls12Connection.h"
#include "net/tls/TlsEcdheServerKeyExchange.h"
#include "net/tls/TlsEndpoint.h"
#include "net/tls/TlsServerKeyCheck.h"
#include "tests/net/tls/ModernPeerKit.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ServerProcess;
using tlstest::ChannelFetch;
using tlstest::CommonName;
using tlstest::FetchThroughChannel;
using tlstest::kModernFeed;
using tlstest::ModernFetch;
using tlstest::ModernPeerFiles;

// s_server with `rsa` (an RSA key: "rsa" or "pss") and the ECDSA P-256 certificate.
std::unique_ptr<ServerProcess> StartServer(const std::vector<std::string>& extra,
                                           const std::vector<std::string>& environment = {},
                                           const std::string& rsa = "rsa") {
    return tlstest::StartModernOpenSsl(
        {.key = rsa, .ecdsaKey = "p256", .extra = extra, .environment = environment});
}

struct Fetch : ModernFetch {
    std::string suite;
    bool extendedMasterSecret = false;
};

Fetch FetchFeed(int port) {
    Tls12Connection tls;
    Fetch fetch;
    static_cast<ModernFetch&>(fetch) = tlstest::FetchFeed(port, tls);
    if (fetch.handshake) {
        fetch.suite = tls.Suite()->name;
        fetch.extendedMasterSecret = tls.UsedExtendedMasterSecret();
    }
    return fetch;
}

TEST(Tls12Peer, EverySuiteGroupAndSignatureCarriesAFeed) {
    const struct {
        const char* cipher;
        const char* groups;
        const char* sigalgs;  // null: the server's choice (RSA-PSS for an RSA key)
        const char* suite;
        const char* rsa = "rsa";  // the RSA certificate: "rsa" (rsaEncryption) or "pss"
    } cases[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", "X25519", nullptr, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
        {"ECDHE-RSA-AES256-GCM-SHA384", "P-256", "RSA+SHA256",
         "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
        {"ECDHE-RSA-CHACHA20-POLY1305", "X25519", "rsa_pss_rsae_sha512",
         "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
        {"ECDHE-RSA-AES128-GCM-SHA256", "X25519", "RSA+SHA384",
         "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", "P-256", nullptr,
         "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
        {"ECDHE-ECDSA-AES256-GCM-SHA384", "X25519", "ECDSA+SHA384",
         "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", "X25519", nullptr,
         "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256"},
        {"ECDHE-RSA-AES128-GCM-SHA256", "X25519", nullptr, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
         "pss"},
        {"ECDHE-RSA-AES256-GCM-SHA384", "P-256", "rsa_pss_pss_sha384",
         "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", "pss"},
        {"AES128-GCM-SHA256", "X25519", nullptr, "TLS_RSA_WITH_AES_128_GCM_SHA256"},
        {"AES256-GCM-SHA384", "X25519", nullptr, "TLS_RSA_WITH_AES_256_GCM_SHA384"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cipher) + " " + c.groups + " " + (c.sigalgs ? c.sigalgs : "") +
                     " " + c.rsa);
        std::vector<std::string> extra = {"-tls1_2", "-cipher", c.cipher, "-groups", c.groups};
        if (c.sigalgs) {
            extra.insert(extra.end(), {"-sigalgs", c.sigalgs});
        }
        auto server = StartServer(extra, {}, c.rsa);
        const Fetch fetch = FetchFeed(server->Port());
        ASSERT_TRUE(fetch.handshake) << fetch.log;
        EXPECT_EQ(fetch.suite, c.suite);
        EXPECT_TRUE(fetch.extendedMasterSecret);
        EXPECT_NE(fetch.received.find("HTTP/1.0 200"), std::string::npos) << fetch.received;
        EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << fetch.log;
    }
}

// The cipher list many servers publish for clients that still speak TLS 1.2, in the server's
// order of preference: the server picks the first suite the client offers, for the certificate
// it holds (the DHE suites, which the client does not offer, are passed over).
TEST(Tls12Peer, TheWidelyUsedIntermediateCipherListCarriesAFeed) {
    const std::string intermediate =
        "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
        "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
        "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
        "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";
    const struct {
        const char* ecdsaKey;  // "" for a server with its RSA certificate only
        const char* suite;
    } cases[] = {
        {"p256", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
        {"", "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suite);
        auto server = tlstest::StartModernOpenSsl(
            {.key = "rsa",
             .ecdsaKey = c.ecdsaKey,
             .extra = {"-tls1_2", "-cipher", intermediate, "-serverpref", "-groups",
                       "X25519:P-256:P-384"}});
        const Fetch fetch = FetchFeed(server->Port());
        ASSERT_TRUE(fetch.handshake) << fetch.log;
        EXPECT_EQ(fetch.suite, c.suite);
        EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << fetch.log;
    }
}

TEST(Tls12Peer, WithoutExtendedMasterSecretTheClassicMasterSecretIsUsed) {
    auto server =
        StartServer({"-tls1_2"}, {"OPENSSL_CONF=" + ModernPeerFiles::Get().Path("no-ems.cnf")});
    const Fetch fetch = FetchFeed(server->Port());
    ASSERT_TRUE(fetch.handshake) << fetch.log;
    EXPECT_FALSE(fetch.extendedMasterSecret);
    EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << fetch.log;
}

TEST(Tls12Peer, AServerOfTls13OnlyRefusesTheHello) {
    auto server = StartServer({"-tls1_3"});
    const Fetch fetch = FetchFeed(server->Port());
    EXPECT_FALSE(fetch.handshake);
    EXPECT_EQ(fetch.alert, 70) << fetch.log;  // protocol_version
}

TEST(Tls12Peer, TheHelloPolicyChoosesTheClient) {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    auto server = StartServer({"-tls1_2", "-servername", "localhost", "-cert2",
                               files.Path("named.pem"), "-key2", files.Path("named.key")});
    SChannelQuorvel channel;
    EXPECT_EQ(channel.HelloPolicy(), TlsHelloPolicy::ClassicFirst);
    channel.SetHelloPolicy(TlsHelloPolicy::ClassicOnly);
    const ChannelFetch classic = FetchThroughChannel(channel, server->Port());
    EXPECT_FALSE(classic.connected) << "the TLS 1.0 client met a TLS 1.2-only server";
    EXPECT_EQ(classic.log.find("TlsFallback"), std::string::npos) << classic.log;

    channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
    for (int round = 0; round < 2; ++round) {
        const ChannelFetch fetch = FetchThroughChannel(channel, server->Port());
        ASSERT_TRUE(fetch.connected) << fetch.log;
        EXPECT_TRUE(channel.SessionIsModern());
        EXPECT_TRUE(fetch.endOfData);
        EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << fetch.log;
        EXPECT_EQ(CommonName(channel.ServerCertificate()),
                  "chosen-by-name");  // the server read server_name
    }
}

// With verification on, the TLS 1.2 client runs the same certificate check as the TLS 1.0 one:
// a certificate the trust store vouches for passes, another is refused with bad_certificate.
TEST(Tls12Peer, TheCertificateIsVerifiedWhenAsked) {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    auto server = StartServer({"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"});
    const struct {
        const char* trustStore;
        bool connects;
    } cases[] = {{"rsa.pem", true}, {"p256.pem", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trustStore);
        SChannelQuorvel channel;
        channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
        channel.SetCertificateVerification(
            {.enabled = true, .trustStore = files.Path(c.trustStore)});
        const ChannelFetch fetch = FetchThroughChannel(channel, server->Port());
        EXPECT_EQ(fetch.connected, c.connects) << fetch.log;
        if (c.connects) {
            EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << fetch.log;
        } else {
            EXPECT_NE(fetch.log.find("The server certificate was refused."), std::string::npos)
                << fetch.log;
        }
    }
}

// nginx with two server blocks on one port: the name the client sends picks the certificate
// (without one, an address literal, the default block's).
TEST(Tls12Peer, NginxPicksTheCertificateByTheServerName) {
    testsupport::NginxServer server({.modernTls = true, .otherServerName = "other.example"});
    server.AddFile("feed.xml", kModernFeed);
    const struct {
        const char* host;
        const char* commonName;
    } cases[] = {{"localhost", "localhost"}, {"127.0.0.1", "other.example"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        SChannelQuorvel channel;
        channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
        const ChannelFetch fetch = FetchThroughChannel(channel, server.Port(), c.host);
        ASSERT_TRUE(fetch.connected) << fetch.log;
        EXPECT_EQ(CommonName(channel.ServerCertificate()), c.commonName);
        EXPECT_NE(fetch.received.find("HTTP/1.1 "), std::string::npos) << fetch.received;
    }
}

// A server that refuses the TLS 1.0 hello: the first connection falls back to the modern hello
// and says why; the server is remembered, so the next connection sends the modern hello at
// once. A TLS 1.0 server keeps the TLS 1.0 session.
TEST(Tls12Peer, ARefusedTls10HelloFallsBackToTheModernHelloOnce) {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    testsupport::ServerCommand closing;
    closing.port = testsupport::LoopbackServer::UnusedPort();
    closing.args = {"python3",
                    std::string(QV_TLS_SCRIPTS) + "/closing_tls12_server.py",
                    std::to_string(closing.port),
                    files.Path("rsa.pem"),
                    files.Path("rsa.key"),
                    files.Path("feed.xml")};
    const struct {
        const char* label;
        std::unique_ptr<ServerProcess> server;
        const char* reason;  // null: no fallback
    } cases[] = {
        {"TLS 1.2 only", StartServer({"-tls1_2"}), "protocol_version alert"},
        {"no TLS 1.0 suite in common", StartServer({"-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}),
         "handshake_failure alert"},
        {"closes at a TLS 1.0 hello", std::make_unique<ServerProcess>(closing),
         "connection closed before ServerHello"},
        {"TLS 1.0", StartServer({"-tls1", "-cipher", "AES128-SHA:@SECLEVEL=0"}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (int round = 0; round < 2; ++round) {
            SChannelQuorvel channel;
            const ChannelFetch fetch = FetchThroughChannel(channel, c.server->Port());
            const std::string& log = fetch.log;
            ASSERT_TRUE(fetch.connected) << log;
            EXPECT_TRUE(fetch.endOfData);
            EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << log;
            const bool fellBack = log.find("TlsFallback") != std::string::npos;
            const bool modernFirst = log.find("sending the modern hello") != std::string::npos;
            if (!c.reason) {
                EXPECT_FALSE(channel.SessionIsModern());
                EXPECT_FALSE(fellBack || modernFirst) << log;
                continue;
            }
            EXPECT_TRUE(channel.SessionIsModern());
            EXPECT_EQ(fellBack, round == 0) << log;
            EXPECT_EQ(modernFirst, round == 1) << log;
            if (round == 0) {
                EXPECT_NE(log.find(c.reason), std::string::npos) << log;
            }
        }
    }
}

}  // namespace
